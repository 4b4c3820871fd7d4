#pragma once
// The NSF player: a music file's code run as a music box, INIT when a song starts and
// PLAY once per frame.

// From the frame loop at the start of vertical blank for NSF games, in place of the NMI.
void Nsf_FrameNmi(void);
