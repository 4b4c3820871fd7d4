#pragma once
// The services the console core asks of the front end. The core never talks to the
// user interface, sound, video capture or network itself: it calls these through the
// one `hostServices` table. The front end fills the table at start-up; until then (and
// in the tests and tools) it holds the headless implementation below, which opens
// files with fopen, captures messages and errors, and keeps the palette in memory.
//
// All services run on the caller's thread; none is called from inside another.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct HostServices {
    // Opens a file by name with a standard stream mode ("rb", "wb", "r+b"); null when
    // it cannot be opened. The caller reads, writes, seeks and closes it.
    FILE *(*Driver_OpenFile)(const char *path, const char *mode);
    // Appends the text to the message log unchanged (the core's texts carry their own
    // line ends).
    void (*MsgLog_Message)(const char *text);
    // Logs the text with a line end and shows it in a modal error box; returns when
    // the box has been closed.
    void (*MsgLog_Error)(const char *text);
    // Host palette entry 0-255; takes effect for every later presentation.
    void (*Display_SetPaletteEntry)(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
    void (*Display_GetPaletteEntry)(uint8_t index, uint8_t *r, uint8_t *g, uint8_t *b);
    // Speed kinds 0-4: slowest, down, normal, up, fastest; other kinds are ignored.
    void (*Main_SetSpeed)(int kind);
    // Volume step +1, -1, or 0 for normal; the host hands the result to Apu_SetVolume.
    void (*Snd_ChangeVolume)(int step);
    // Non-zero: draw the paused/recording/playing icon.
    int (*StatusIcon_IsShown)(void);
    // Hands an unpaused frame (256 x 240 palette indices, before the overlays) to the
    // video capture; does nothing while no capture runs and never changes the frame.
    void (*Avi_WriteVideoFrame)(const uint8_t *frameBuffer);
    // Refreshes an open PPU viewer; reads the core's maps and palette, changes nothing.
    void (*PpuView_Refresh)(int redraw);
    // Network play: close the connection (and then end network play in the core).
    void (*Net_Disconnect)(void);
    void (*Net_ShowText)(const char *text);
    // 1 when all bytes were sent in order, 0 on failure.
    int (*Net_Send)(const uint8_t *data, uint32_t length);
    // 1 when exactly length bytes arrived before the host's deadline, 0 on error, a
    // closed connection or a silent peer.
    int (*Net_Recv)(uint8_t *buffer, uint32_t length);
};

extern HostServices hostServices;

// Host variables the PPU frame loop reads every line: non-zero while a PPU viewer is
// open, and the line (0-239) at which to refresh it.
extern int ppuViewVisible;
extern int ppuViewRefreshLine;

// The headless implementation. Host_InstallHeadless puts it (back) into the table and
// clears what it captured.
void Host_InstallHeadless(void);

// What the headless services saw, for tests and tools.
struct HeadlessHostLog {
    std::string messages;                    // every MsgLog_Message text, concatenated
    std::vector<std::string> errors;         // every MsgLog_Error text, one entry each
    uint8_t palette[256][3];                 // host palette entries as last set
    int lastSpeedKind;                       // -1 until Main_SetSpeed is called
    int volumeSteps;                         // sum of the Snd_ChangeVolume steps
    int statusIconShown;                     // what StatusIcon_IsShown answers
    int videoFramesSeen;                     // Avi_WriteVideoFrame calls
    int echoToStderr;                        // non-zero: also print messages and errors
};
extern HeadlessHostLog headlessHost;
