#include "core/movie_info.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/files/bytes.h"
#include "core/movie.h"
#include "core/ppu/video.h"

// The header reader opens files with the runtime's own fopen, not through the host: it
// only looks, for the dialogs.

static const uint32_t MOVIE_INFO_V2_HEADER = 52;
static const uint32_t MOVIE_INFO_V1_HEADER = 32;
static const uint32_t MOVIE_INFO_V1_AUTHOR_UNITS = 511;

// Copies a zero-terminated text from the file, terminator included; at most size - 1
// characters fit. false when it does not fit, the buffer is absent or the file ends first.
static bool MovieInfo_CopyText(FILE *file, char *buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return false;
    for (int32_t i = 0; i < size; i++) {
        int c = std::fgetc(file);
        if (c == EOF) {
            buffer[i] = 0;
            return false;
        }
        buffer[i] = char(c);
        if (c == 0)
            return true;
    }
    buffer[size - 1] = 0;
    return false;
}

// UTF-16 little-endian units to UTF-8, pairs of surrogates combined and a lone one as
// U+FFFD; stops at a zero unit or before a character that would not fit in size - 1
// bytes, and terminates.
static void MovieInfo_Utf16ToUtf8(const uint8_t *units, uint32_t count, char *out, int32_t size)
{
    if (!out || size <= 0)
        return;
    int32_t at = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t code = units[2 * i] | uint32_t(units[2 * i + 1]) << 8;
        if (code == 0)
            break;
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count) {
            uint32_t low = units[2 * i + 2] | uint32_t(units[2 * i + 3]) << 8;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i++;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        uint8_t bytes[4];
        int length;
        if (code < 0x80) {
            bytes[0] = uint8_t(code);
            length = 1;
        } else if (code < 0x800) {
            bytes[0] = uint8_t(0xC0 | code >> 6);
            bytes[1] = uint8_t(0x80 | (code & 0x3F));
            length = 2;
        } else if (code < 0x10000) {
            bytes[0] = uint8_t(0xE0 | code >> 12);
            bytes[1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = uint8_t(0x80 | (code & 0x3F));
            length = 3;
        } else {
            bytes[0] = uint8_t(0xF0 | code >> 18);
            bytes[1] = uint8_t(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = uint8_t(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = uint8_t(0x80 | (code & 0x3F));
            length = 4;
        }
        if (at + length > size - 1)
            break;
        std::memcpy(out + at, bytes, size_t(length));
        at += length;
    }
    out[at] = 0;
}

int Movie_GetInfo(const char *path, MovieInfo *info)
{
    if (!path || !info)
        return 0;
    // The movie being recorded: its counts as they stand, from the file it is written to.
    Movie_RefreshHeader();
    const char *recording = Movie_RecordingFileFor(path);
    const char *name = recording ? recording : path;
    FILE *file = std::fopen(name, "rb");
    if (!file)
        return 0;
    uint8_t head[MOVIE_INFO_V2_HEADER];
    size_t got = std::fread(head, 1, sizeof head, file);
    int result = 0;
    uint32_t version = got >= 8 ? Mem_ReadLe32(head + 4) : 0;
    if (got < MOVIE_INFO_V1_HEADER || std::memcmp(head, "QXM\x1A", 4) != 0 ||
        (version != 1 && version != 2)) {
        std::fclose(file);
        return 0;
    }
    info->version = int32_t(version);
    info->flags = head[8];
    info->frames = Mem_ReadLe32(head + 12);
    info->rerecords = Mem_ReadLe32(head + 16);
    info->readOnly = access(name, W_OK) != 0;
    if (version == 2) {
        if (got == MOVIE_INFO_V2_HEADER) {
            std::memcpy(info->romMd5, head + 32, 16);
            info->md5Valid = 1;
            info->emulatorVersion = Mem_ReadLe32(head + 48);
            if (info->romName && info->romNameSize > 0)
                info->romName[0] = 0;
            if (info->author && info->authorSize > 0)
                info->author[0] = 0;
            result = MovieInfo_CopyText(file, info->romName, info->romNameSize) &&
                     MovieInfo_CopyText(file, info->author, info->authorSize) &&
                     std::fgetc(file) != EOF;
        }
    } else {
        info->emulatorVersion = 0;
        info->md5Valid = 0;
        if (info->romName && info->romNameSize > 0)
            info->romName[0] = 0;
        if (info->author && info->authorSize > 0) {
            info->author[0] = 0;
            // The author runs from offset 32 to the state; an offset outside the file
            // leaves it empty.
            uint32_t stateOffset = Mem_ReadLe32(head + 24);
            long fileSize = -1;
            if (std::fseek(file, 0, SEEK_END) == 0)
                fileSize = std::ftell(file);
            if (stateOffset >= MOVIE_INFO_V1_HEADER && fileSize >= 0 &&
                stateOffset <= uint64_t(fileSize) &&
                std::fseek(file, MOVIE_INFO_V1_HEADER, SEEK_SET) == 0) {
                uint32_t units = (stateOffset - MOVIE_INFO_V1_HEADER) / 2;
                if (units > MOVIE_INFO_V1_AUTHOR_UNITS)
                    units = MOVIE_INFO_V1_AUTHOR_UNITS;
                uint8_t text[2 * MOVIE_INFO_V1_AUTHOR_UNITS];
                units = uint32_t(std::fread(text, 2, units, file));
                MovieInfo_Utf16ToUtf8(text, units, info->author, info->authorSize);
            }
        }
        result = 1;
    }
    std::fclose(file);
    return result;
}

// ---- The frame counter and the input display ------------------------------------------

int32_t movieFrameDisplay;
int32_t movieInputDisplay;
static uint32_t movieInputWord;
static int64_t movieShownFrame = -1;
static int64_t movieShownInput = -1;

void Movie_NoteInput(const uint8_t pads[4])
{
    movieInputWord = pads[0] | uint32_t(pads[1]) << 8 | uint32_t(pads[2]) << 16 |
                     uint32_t(pads[3]) << 24;
}

void Movie_FormatInput(uint32_t padWord, char *out)
{
    // clang-format off
    static const struct { char symbol; uint8_t bit; } Buttons[8] = {
        { '<', 6 }, { '^', 4 }, { '>', 7 }, { 'v', 5 },   // Left Up Right Down
        { 'A', 0 }, { 'B', 1 }, { 'S', 3 }, { 's', 2 },   // A B Start Select
    };
    // clang-format on
    int at = 0;
    for (int pad = 0; pad < 2; pad++) {
        uint8_t bits = uint8_t(padWord >> (8 * pad));
        if (pad == 1) {
            if (!bits)
                break;
            out[at++] = ' ';
        }
        for (const auto &button : Buttons)
            out[at++] = (bits >> button.bit) & 1 ? button.symbol : ' ';
    }
    out[at] = 0;
}

void Movie_DrawOverlay(uint8_t *frame)
{
    int mode = Movie_GetMode();
    uint32_t count = Movie_GetFrameCount();
    char input[20];
    Movie_FormatInput(movieInputWord, input);
    bool shown = false;
    if (mode != 0 && movieFrameDisplay && int64_t(count) != movieShownFrame) {
        const char *what = mode < 0 ? "Playing" : "Recording";
        if (movieInputDisplay)
            Video_ShowMessage("%s %u %s", what, count, input);
        else
            Video_ShowMessage("%s frame %u", what, count);
        shown = true;
    } else if (movieInputDisplay && int64_t(movieInputWord) != movieShownInput) {
        Video_ShowMessage("Input: %s", input);
        shown = true;
    } else if (movieSlotBarTimer > 0) {
        if (frame)
            Video_DrawSlotBar(frame, MovieSlotExists, movieCurrentSlot);
        movieSlotBarTimer--;
    }
    if (shown) {
        movieShownFrame = count;
        movieShownInput = movieInputWord;
    }
}

// After a toggle: show at the next frame what is now on, or clear the message.
static void Movie_AfterDisplayToggle(void)
{
    if ((Movie_GetMode() != 0 && movieFrameDisplay) || movieInputDisplay) {
        movieShownFrame = -1;
        movieShownInput = -1;
    } else {
        Video_ClearMessage();
    }
}

void Movie_ToggleFrameDisplay(void)
{
    movieFrameDisplay = !movieFrameDisplay;
    Movie_AfterDisplayToggle();
}

void Movie_ToggleInputDisplay(void)
{
    movieInputDisplay = !movieInputDisplay;
    Movie_AfterDisplayToggle();
}
