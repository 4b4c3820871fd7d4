// The two cursors of the pointing devices: the light guns' crosshair and the arrow of the
// expansion light gun and the drawing tablet, drawn into the frame buffer.

#include "core/input/devices.h"
#include "core/ppu/video.h"

// clang-format off
// '.' transparent, 'a' and 'b' the two colours, 'x' inverted.
static const char *const CursorCrosshair[13] = {
    "......a......",
    "......b......",
    "......a......",
    "......b......",
    ".............",
    "......x......",
    "abab.xxx.baba",
    "......x......",
    ".............",
    "......b......",
    "......a......",
    "......b......",
    "......a......",
};

static const char *const CursorPointer[19] = {
    "a..........",
    "aa.........",
    "aba........",
    "abba.......",
    "abbba......",
    "abbbba.....",
    "abbbbba....",
    "abbbbbba...",
    "abbbbbbba..",
    "abbbbbbbba.",
    "abbbbbaaaaa",
    "abbabba....",
    "aba.abba...",
    "aa..abba...",
    "a....abba..",
    ".....abba..",
    "......abba.",
    "......abba.",
    ".......aa..",
};
// clang-format on

static void Cursor_Draw(uint8_t *frame, const char *const *rows, int width, int height,
                        int32_t left, int32_t top, uint8_t colourA, uint8_t colourB)
{
    Video_FrameWillChange(frame);
    for (int row = 0; row < height; row++) {
        int32_t y = top + row;
        if (y < 0 || y > 239)
            continue;
        for (int column = 0; column < width; column++) {
            int32_t x = left + column;
            if (x < 0 || x > 255)
                continue;
            uint8_t &pixel = frame[y * 256 + x];
            switch (rows[row][column]) {
            case 'a':
                pixel = colourA;
                break;
            case 'b':
                pixel = colourB;
                break;
            case 'x':
                pixel = uint8_t(0xBF - (pixel & 0x3F));  // the complementary console colour
                break;
            default:
                break;
            }
        }
    }
}

void Cursor_DrawCrosshair(uint8_t *frame, int32_t x, int32_t y)
{
    Cursor_Draw(frame, CursorCrosshair, 13, 13, x - 7, y - 7, 0x00, 0x01);
}

void Cursor_DrawPointer(uint8_t *frame, int32_t x, int32_t y)
{
    if (x > 255 || y > 239)
        return;
    Cursor_Draw(frame, CursorPointer, 11, 19, x, y, 0x80, 0x81);
}
