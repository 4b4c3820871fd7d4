/*
 * Fills the service table with functions that need no front end and record what the core asks for.
 * Calls made through hostServices land in the one headlessHost record, which callers can inspect
 * afterwards; status icon and palette queries are answered from it too. Host_InstallHeadless sets
 * the table entries and then resets the record, and an initialiser at the end of the code runs it
 * once at start-up. A front end that replaces the entries later simply takes over from there.
 */
#include "core/host.h"

#include <cstring>

HostServices hostServices;
int ppuViewVisible;
int ppuViewRefreshLine;
// Must stay defined above the start-up initialiser at the end: objects in one source file are
// initialised in order, and that initialiser already clears the strings and the vector in here.
HeadlessHostLog headlessHost;

static FILE *Headless_OpenFile(const char *path, const char *mode)
{
    // A null name or mode counts as a failed open, because fopen accepts neither.
    if (!path || !mode)
        return nullptr;
    return std::fopen(path, mode);
}

static void Headless_Message(const char *text)
{
    headlessHost.messages += text;
    if (headlessHost.echoToStderr)
        std::fputs(text, stderr);
}

static void Headless_Error(const char *text)
{
    // The entry is stored without a line end, but the copy in messages gets one, so that the next
    // text starts on its own line.
    headlessHost.errors.emplace_back(text);
    headlessHost.messages += text;
    headlessHost.messages += '\n';
    if (headlessHost.echoToStderr)
        std::fprintf(stderr, "error: %s\n", text);
}

static void Headless_SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    // No range check is needed: an 8-bit index cannot pass the 256 palette rows.
    headlessHost.palette[index][0] = r;
    headlessHost.palette[index][1] = g;
    headlessHost.palette[index][2] = b;
}

static void Headless_GetPaletteEntry(uint8_t index, uint8_t *r, uint8_t *g, uint8_t *b)
{
    *r = headlessHost.palette[index][0];
    *g = headlessHost.palette[index][1];
    *b = headlessHost.palette[index][2];
}

static void Headless_SetSpeed(int kind)
{
    if (kind >= 0 && kind <= 4)
        headlessHost.lastSpeedKind = kind;
}

static void Headless_ChangeVolume(int step)
{
    // A step of 0 adds nothing, so a request for normal volume leaves the sum as it was.
    headlessHost.volumeSteps += step;
}

static int Headless_StatusIconShown(void)
{
    return headlessHost.statusIconShown;
}

static void Headless_WriteVideoFrame(const uint8_t *frameBuffer)
{
    (void)frameBuffer;
    headlessHost.videoFramesSeen++;
}

static void Headless_PpuViewRefresh(int redraw)
{
    (void)redraw;
}

static void Headless_NetDisconnect(void) {}

static void Headless_NetShowText(const char *text)
{
    Headless_Message(text);
}

// No connection exists headless: sends and receives fail, which ends network play.
static int Headless_NetSend(const uint8_t *data, uint32_t length)
{
    (void)data;
    (void)length;
    return 0;
}

static int Headless_NetRecv(uint8_t *buffer, uint32_t length)
{
    (void)buffer;
    (void)length;
    return 0;
}

void Host_InstallHeadless(void)
{
    hostServices.Driver_OpenFile = Headless_OpenFile;
    hostServices.MsgLog_Message = Headless_Message;
    hostServices.MsgLog_Error = Headless_Error;
    hostServices.Display_SetPaletteEntry = Headless_SetPaletteEntry;
    hostServices.Display_GetPaletteEntry = Headless_GetPaletteEntry;
    hostServices.Main_SetSpeed = Headless_SetSpeed;
    hostServices.Snd_ChangeVolume = Headless_ChangeVolume;
    hostServices.StatusIcon_IsShown = Headless_StatusIconShown;
    hostServices.Avi_WriteVideoFrame = Headless_WriteVideoFrame;
    hostServices.PpuView_Refresh = Headless_PpuViewRefresh;
    hostServices.Net_Disconnect = Headless_NetDisconnect;
    hostServices.Net_ShowText = Headless_NetShowText;
    hostServices.Net_Send = Headless_NetSend;
    hostServices.Net_Recv = Headless_NetRecv;

    // The echo setting is chosen by the user of the log rather than captured, so it survives a
    // reinstall.
    int echo = headlessHost.echoToStderr;
    headlessHost.messages.clear();
    headlessHost.errors.clear();
    std::memset(headlessHost.palette, 0, sizeof headlessHost.palette);
    // Kind 0 is a valid speed, so -1 marks that none was set.
    headlessHost.lastSpeedKind = -1;
    headlessHost.volumeSteps = 0;
    headlessHost.statusIconShown = 0;
    headlessHost.videoFramesSeen = 0;
    headlessHost.echoToStderr = echo;
}

// The table is usable before anyone installs a host: static initialisation puts the
// headless services in place.
[[maybe_unused]] static const int hostDefaultsInstalled = (Host_InstallHeadless(), 1);
