#pragma once
// The Scale2x and Scale3x pixel-art magnifiers on 8-bit pixels (palette indices). Each
// source pixel E with its neighbours B (up), D (left), F (right), H (down) and, for
// Scale3x, the corners A, C, G, I becomes a 2 x 2 (3 x 3) block; an edge of the block
// takes a neighbour's colour only where two neighbours meeting at that corner agree
// and the other two differ. Pixels beyond the picture's edges are the edge pixels
// themselves, so a picture of one row or one column is read only inside its bounds.

#include <cstdint>

// width x height pixels from source (rows sourcePitch bytes apart) into a
// (2 x width) x (2 x height) picture at destination (rows destinationPitch apart).
void Scale2x_Scale(const uint8_t *source, int sourcePitch, uint8_t *destination,
                   int destinationPitch, int width, int height);
// The same, three times as wide and high.
void Scale3x_Scale(const uint8_t *source, int sourcePitch, uint8_t *destination,
                   int destinationPitch, int width, int height);
