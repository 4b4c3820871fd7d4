// The display on the platform layer's surfaces (platform/plat_gfx.h): windowed output
// through an offscreen surface blitted into the client area, or an exclusive full-screen
// mode from VIDEO_MODE_TABLE drawn directly, through a flip chain or through an
// offscreen surface that the blit magnifies.
#include "frontend/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/driver.h"
#include "core/host.h"
#include "frontend/app.h"
#include "frontend/host_input.h"
#include "frontend/pacing.h"
#include "frontend/settings.h"
#include "frontend/dialogs/settings_dialogs.h"
#include "frontend/sound.h"
#include "frontend/window.h"
#include "platform/plat_gfx.h"
#include "platform/plat_menu.h"
#include "platform/plat_sys.h"

// The row order is a contract: vgamode and display.mode index this table, and VIDEO_MODE_NAMES
// runs parallel to it. It is not const because Display_CheckCustomMode rewrites row 0 from the
// settings. The rectangles of the other rows stay zero, since the frame code works out their
// placement as it draws.
VideoModeDesc VIDEO_MODE_TABLE[VIDEO_MODE_COUNT] = {
    //  w     h   bpp flags xs ys  srcL T R B     dstL T R B   filter
    {  320,  240, 8, 0, 1, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 0 Custom
    {  320,  240, 8, 0, 1, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 1 320x240 Full Screen
    {  512,  384, 8, 0, 1, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 2 512x384 Centered
    {  640,  480, 8, 0, 1, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 3 640x480 Centered
    {  640,  480, 8, 0, 1, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 4 640x480 Scanlines
    {  640,  480, 8, 0, 1, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 5 640x480 "4 per 1"
    {  640,  480, 8, 1, 2, 2,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 6 640x480 2x,2y
    { 1024,  768, 8, 1, 4, 3,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 7 1024x768 4x,3y
    { 1280, 1024, 8, 1, 5, 4,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 8 1280x1024 5x,4y
    { 1600, 1200, 8, 1, 6, 5,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 9 1600x1200 6x,5y
    {  800,  600, 8, 3, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0 },   // 10 800x600 Stretched
};

// Entry n names row n of VIDEO_MODE_TABLE, so a row added or moved there has to be added or moved
// here too.
const char *const VIDEO_MODE_NAMES[VIDEO_MODE_COUNT] = {
    "Custom",
    "320x240 Full Screen",
    "512x384 Centered",
    "640x480 Centered",
    "640x480 Scanlines",
    "640x480 \"4 per 1\"",
    "640x480 2x,2y",
    "1024x768 4x,3y",
    "1280x1024 5x,4y",
    "1600x1200 6x,5y",
    "800x600 Stretched",
};

// The two rows that draw their own 640 x 480 looks.
static constexpr int MODE_SCANLINES = 4;
// Like MODE_SCANLINES, this is a row number compared with display.mode, so reordering the table
// means changing both constants.
static constexpr int MODE_FOUR_PER_ONE = 5;
// Scales beyond this cannot fit any display and would overflow the size arithmetic.
static constexpr int SCALE_MAX = 32;

// The console's 256 colours. At 8 bits per pixel they are copied byte for byte into the display's
// palette; at greater depths they feed the blitter's colour table.
HostColor HostPalette[256];
// Starts at 1 so that the first frame loads the palette. A frame clears it only after the colours
// have gone through, so a failed palette call is tried again.
int paletteDirty = 1;
DisplayState display;
// Set once an exclusive mode has really been entered, which tells Display_Reset that the desktop
// mode has to be restored.
int displayModeChanged;
// Bit 0 asks the next frame to zero the surface it locks. Bit 1 is raised by the full-screen path
// when that surface was the offscreen one, so that the screen behind it is zeroed as well.
int surfaceClearFlags;
// Held at 1 from the start of the windowed set-up until it succeeds, so a set-up that returns
// early leaves windowed drawing off.
int windowedOutputOff;
// Takes two values: 0 while the cursor is shown and -1 while it is hidden.
int cursorHidden;

// ---- Settings as applied ------------------------------------------------------------------

static int Display_ClipSides(void)
{
    return (eoptions & EOPT_CLIP_SIDES) != 0;
}

// The picture's width in console pixels: 8 columns are left out on each side when
// clipping.
static int Display_PictureWidth(void)
{
    return Display_ClipSides() ? 240 : 256;
}

static int Display_Lines(void)
{
    // A count outside 1 to 240 means the full 240 lines, so callers can divide, centre and clear
    // with it unchecked.
    return drawnLineCount >= 1 && drawnLineCount <= 240 ? drawnLineCount : 240;
}

static int Display_FirstLine(void)
{
    int first = drawnFirstLine;
    // Keeps the drawn range inside the 240-line frame. With 224 lines, a first line of 8 stands (8
    // + 224 = 232), but 20 would end at 244 and becomes 240 - 224 = 16.
    if (first < 0 || first + Display_Lines() > 240)
        first = 240 - Display_Lines();
    return first;
}

static int Display_ValidFilter(int filter)
{
    return filter >= 0 && filter < FILTER_COUNT ? filter : FILTER_NONE;
}

// "vgamode" indexes the table; a row the table does not have becomes the custom row.
static int Display_ModeRow(void)
{
    if (vgamode < 0 || vgamode >= VIDEO_MODE_COUNT)
        vgamode = 0;
    return vgamode;
}

// Full screen has one method more than the window: 3 selects the flip chain, which only the
// full-screen set-up creates. An unknown value means 0, no waiting.
static int Display_SyncMethod(int fullScreen)
{
    if (fullScreen)
        return fssync988 >= 0 && fssync988 <= 3 ? fssync988 : 0;
    return winsync >= 0 && winsync <= 2 ? winsync : 0;
}

// Depends on display.fullScreen and display.mode, so Display_SetMode stores both before the set-up
// reaches Blit_Init.
int Display_ActiveFilter(void)
{
    if (!display.fullScreen)
        return Display_ValidFilter(winspecial);
    return Display_ValidFilter(VIDEO_MODE_TABLE[display.mode].filter);
}

// ---- Small services --------------------------------------------------------------------

void Display_ReportError(const char *text)
{
    char message[512];
    std::snprintf(message, sizeof message, "DirectDraw: %s", text);
    hostServices.MsgLog_Error(message);
}

void Display_ShowCursor(int show)
{
    // The platform call is made only when the state really changes, so repeated show or hide
    // requests do not pile up and each hide is matched by one show.
    if (show) {
        if (cursorHidden == -1) {
            PlatWin_ShowCursor(true);
            cursorHidden = 0;
        }
    } else if (cursorHidden == 0) {
        PlatWin_ShowCursor(false);
        cursorHidden = -1;
    }
}

void Display_SetPaletteEntry(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    HostPalette[index].r = r;
    HostPalette[index].g = g;
    HostPalette[index].b = b;
    // Changing an entry only marks the palette. The next drawn frame passes all 256 colours on
    // together, however many entries were changed in between.
    paletteDirty = 1;
}

void Display_GetPaletteEntry(uint8_t index, uint8_t *r, uint8_t *g, uint8_t *b)
{
    *r = HostPalette[index].r;
    *g = HostPalette[index].g;
    *b = HostPalette[index].b;
}

void Display_RebuildColorTable(void)
{
    Blit_SetPalette(HostPalette);
}

// A window multiplier the blit can use, else 1.
static double Display_Multiplier(double value)
{
    // Rejecting NaN, infinities and huge values here keeps the conversion to int in
    // Display_WindowClientSize defined. A multiplier of 64.0 is accepted, while 64.5 or 0 gives
    // 1.0.
    return std::isfinite(value) && value > 0.0 && value <= 64.0 ? value : 1.0;
}

void Display_WindowClientSize(int *w, int *h)
{
    *w = (int)(Display_Multiplier(winsizemulx) * Display_PictureWidth());
    *h = (int)(Display_Lines() * Display_Multiplier(winsizemuly));
}

int Display_GetClientScreenRect(PlatRect *rect)
{
    int x, y;
    // The windowed blit goes to the primary surface, which spans the desktop, so the rectangle
    // must be in screen coordinates. When the origin is not available the caller's rectangle is
    // left untouched.
    if (!PlatWin_ClientOriginOnScreen(&x, &y))
        return 0;
    int w, h;
    // A maximized window takes its size from the window itself; otherwise the multipliers decide,
    // for example 2.5 times 256 columns gives 640.
    if (ismaximized) {
        PlatWin_GetClientSize(&w, &h);
    } else {
        Display_WindowClientSize(&w, &h);
    }
    *rect = {x, y, x + w, y + h};
    return 1;
}

// ---- Set-up ------------------------------------------------------------------------------

void Display_Reset(void)
{
    // Takes down whatever a set-up reached, complete or not. The order matters: the blitter and
    // surfaces go first and the platform layer is closed last, because the surfaces belong to it.
    Display_ShowCursor(1);
    Blit_Shutdown();
    if (displayModeChanged) {
        PlatGfx_RestoreDesktopMode();
        displayModeChanged = 0;
    }
    display.palette = false;
    PlatSurf_Release(display.offscreen);
    PlatSurf_Release(display.primary);       // its back buffer goes with it
    // The drawing and restore code tests these pointers, so they must not outlive the released
    // surfaces.
    display.offscreen = display.primary = display.backBuffer = nullptr;
    display.clipper = false;
    if (display.open)
        PlatGfx_Close();
    display.open = false;
    display.ready = false;
}

int Display_ReadPixelFormat(void)
{
    PlatPixelFormat format;
    if (PlatSurf_Format(display.primary, &format) != PLAT_OK) {
        Display_ReportError("Error getting primary surface pixel format.");
        return 0;
    }
    // An 8-bit mode works through a palette and needs no masks. At other depths the blitter builds
    // pixels from the masks, so a format with all three empty is refused.
    if (format.bpp != 8 && !(format.rMask | format.gMask | format.bMask)) {
        Display_ReportError("RGB data not valid.");
        return 0;
    }
    // A 15-bit pixel still occupies two bytes, and later code uses depth / 8 as the byte count: 15
    // / 8 would give 1, while 16 / 8 gives 2. The masks keep the real bit layout.
    display.depth = format.bpp == 15 ? 16 : format.bpp;
    display.redMask = format.rMask;
    display.greenMask = format.gMask;
    display.blueMask = format.bMask;
    return 1;
}

int Display_ApplyPalette(int fullScreen)
{
    (void)fullScreen;
    // Needs the depth and masks from Display_ReadPixelFormat, so that call has to come first.
    if (display.depth > 15) {
        // A failure leaves the blitter empty: frames draw nothing until the next set-up.
        Blit_Init(display.depth / 8, display.redMask, display.greenMask, display.blueMask, 0,
                  Display_ActiveFilter());
        return 1;
    }
    if (display.depth == 8) {
        // The entries are copied with memcpy, which is only right while both structures have the
        // same size.
        static_assert(sizeof(PlatPaletteEntry) == sizeof(HostColor), "palette entry layout");
        PlatPaletteEntry entries[256];
        std::memcpy(entries, HostPalette, sizeof entries);
        if (PlatGfx_SetPalette(entries) != PLAT_OK) {
            Display_ReportError("Error creating palette object.");
            return 0;
        }
        display.palette = true;
    }
    return 1;
}

// The custom row from its settings, checked and completed; the corrections go back into
// the settings. 0 after reporting a mode that cannot work.
static int Display_CheckCustomMode(void)
{
    // Works directly on table row 0, and the corrected values are written back to the settings
    // even when the mode is refused. Width and height are not written back because nothing here
    // alters them.
    VideoModeDesc &m = VIDEO_MODE_TABLE[0];
    m.width = vmcx;
    m.height = vmcy;
    m.bitsPerPixel = vmcb;
    m.flags = vmcf & (VMODE_OFFSCREEN | VMODE_STRETCH);
    m.xScale = vmcxs >= 1 && vmcxs <= SCALE_MAX ? vmcxs : 1;
    m.yScale = vmcys >= 1 && vmcys <= SCALE_MAX ? vmcys : 1;
    m.filter = Display_ValidFilter(vmspecial);
    int lines = Display_Lines();
    int pictureWidth = Display_PictureWidth();
    int ok = 1;

    // The offscreen bit is derived afresh, whatever the setting held: stretching needs it, and so
    // does any scaling that the blitter cannot do by itself.
    m.flags &= ~VMODE_OFFSCREEN;
    if (m.flags & VMODE_STRETCH) {
        m.flags |= VMODE_OFFSCREEN;
    } else if (!(m.xScale == 1 && m.yScale == 1 && m.filter == FILTER_NONE)) {
        int factor = Blit_FilterFactor(m.filter);
        if (m.filter == FILTER_NONE) {
            m.flags |= VMODE_OFFSCREEN;
        } else {
            // A filter enlarges by its own factor, so the scales cannot be smaller. With factor 2,
            // scales 1 x 1 become 2 x 2 and are drawn directly; 4 x 2 stays and goes through the
            // offscreen surface, where the blit widens 512 pixels to 1024.
            if (m.xScale < factor)
                m.xScale = factor;
            if (m.yScale < factor)
                m.yScale = factor;
            if (!(m.xScale == factor && m.yScale == factor))
                m.flags |= VMODE_OFFSCREEN;
        }
        // Without a filter a scale that is too large can fall back to 1: 256 x 3 = 768 does not
        // fit a width of 640. With a filter there is no such way out, as 1 could lie below its
        // factor, so the mode is refused.
        if (pictureWidth * m.xScale > m.width) {
            if (m.filter != FILTER_NONE) {
                hostServices.MsgLog_Error("Scaled width is out of range.");
                ok = 0;
            } else {
                hostServices.MsgLog_Error(
                    "Scaled width is out of range.  Reverting to no horizontal scaling.");
                m.xScale = 1;
            }
        }
        if (ok && lines * m.yScale > m.height) {
            if (m.filter != FILTER_NONE) {
                hostServices.MsgLog_Error("Scaled height is out of range.");
                ok = 0;
            } else {
                hostServices.MsgLog_Error(
                    "Scaled height is out of range.  Reverting to no vertical scaling.");
                m.yScale = 1;
            }
        }
        if (ok) {
            int clip = Display_ClipSides() ? 8 : 0;
            m.srcLeft = clip;
            m.srcTop = Display_FirstLine();
            m.srcRight = 256 - clip;
            m.srcBottom = Display_FirstLine() + lines;
            // Centres the scaled picture. In 640 x 480 with 224 lines at 2 x 2, the height is 448,
            // so top is 16 and bottom 464; the width is 512, so left is 64 and right 576. A
            // filtered picture drawn directly starts at this corner.
            m.dstTop = (m.height - lines * m.yScale) / 2;
            m.dstBottom = m.dstTop + lines * m.yScale;
            int pw = pictureWidth * m.xScale;
            m.dstLeft = (m.width - pw) / 2;
            m.dstRight = m.dstLeft + pw;
        }
    }
    if (ok) {
        if ((m.filter == FILTER_HQ2X || m.filter == FILTER_HQ3X) && m.bitsPerPixel == 8)
            m.bitsPerPixel = 32;             // the hq filters draw true colour only
        // This also applies to stretched modes. Only the height test below exempts them, since the
        // stretching blit can squeeze the lines into fewer rows.
        if (m.width < pictureWidth) {
            hostServices.MsgLog_Error("Horizontal resolution is too low.");
            ok = 0;
        } else if (m.height < lines && !(m.flags & VMODE_STRETCH)) {
            hostServices.MsgLog_Error(
                "Vertical resolution must not be less than the total number of drawn "
                "scanlines.");
            ok = 0;
        }
    }
    // The check's corrections are what the configuration keeps.
    vmcb = m.bitsPerPixel;
    vmcf = m.flags;
    vmcxs = m.xScale;
    vmcys = m.yScale;
    vmspecial = m.filter;
    return ok;
}

static int Display_SetFullscreenMode(void)
{
    const VideoModeDesc &m = VIDEO_MODE_TABLE[display.mode];
    MainWindow_SetFullscreenStyle(1);
    if (PlatGfx_SetExclusiveMode(m.width, m.height, m.bitsPerPixel) != PLAT_OK) {
        Display_ReportError("Error setting display mode.");
        return 0;
    }
    // Recorded before any surface is created, so if a later step fails the next Display_Reset
    // still puts the desktop mode back.
    displayModeChanged = 1;
    if (m.flags & VMODE_OFFSCREEN) {
        int factor = Blit_FilterFactor(Display_ValidFilter(m.filter));
        // Sized for the whole 256 x 240 frame times the filter factor, whatever clipping or line
        // count is set, so a smaller picture always fits; factor 2 gives 512 x 480.
        display.offscreen = PlatGfx_CreateSurface(256 * factor, 240 * factor);
        if (!display.offscreen) {
            Display_ReportError("Error creating secondary surface.");
            return 0;
        }
    }
    bool flip = Display_SyncMethod(1) == 3;
    display.primary = PlatGfx_CreatePrimary(flip);
    if (!display.primary) {
        Display_ReportError("Error creating primary surface.");
        return 0;
    }
    if (flip) {
        display.backBuffer = PlatGfx_BackBuffer();
        if (!display.backBuffer) {
            Display_ReportError("Error getting attached surface.");
            return 0;
        }
    }
    if (!Display_ReadPixelFormat() || !Display_ApplyPalette(1))
        return 0;
    // The flip does the synchronising for method 3. Methods 1 and 2 wait in Display_WaitForSync
    // instead.
    PlatGfx_SetVSync(flip);
    Display_ShowCursor(0);
    HostInput_SetZapperFullscreen(1);
    fullscreen = 1;
    return 1;
}

static int Display_SetWindowedMode(void)
{
    Display_ShowCursor(1);
    windowedOutputOff = 1;
    MainWindow_SetFullscreenStyle(0);
    if (PlatGfx_SetWindowedLevel() != PLAT_OK) {
        Display_ReportError("Error setting cooperative level.");
        return 0;
    }
    display.primary = PlatGfx_CreatePrimary(false);
    if (!display.primary) {
        Core_Error("%08x, %d\n", (unsigned)PLAT_FAIL, display.open ? 1 : 0);
        Display_ReportError("Error creating primary surface.");
        return 0;
    }
    int factor = Blit_FilterFactor(Display_ValidFilter(winspecial));
    display.offscreen = PlatGfx_CreateSurface(256 * factor, 240 * factor);
    if (!display.offscreen) {
        Display_ReportError("Error creating secondary surface.");
        return 0;
    }
    if (!Display_ReadPixelFormat())
        return 0;
    // The windowed frame path draws with Blit_TrueColor alone, so a palette desktop cannot be
    // used. A 15-bit desktop passes because its depth was stored as 16.
    if (display.depth != 16 && display.depth != 24 && display.depth != 32) {
        Display_ReportError("Current bit depth not supported!");
        return 0;
    }
    if (!Display_ApplyPalette(0))
        return 0;
    // The primary surface covers the whole desktop; the clipper keeps the picture from being
    // painted over windows that lie in front.
    if (PlatGfx_AttachClipper() != PLAT_OK) {
        Display_ReportError("Error creating clipper.");
        return 0;
    }
    display.clipper = true;
    PlatGfx_SetVSync(false);
    windowedOutputOff = 0;
    MainWindow_ApplySize();
    HostInput_SetZapperFullscreen(0);
    fullscreen = 0;
    return 1;
}

// The configuration's display values are applied unchecked nowhere: a value out of its
// range goes back to its default, which the file then keeps.
static void Display_CheckSettings(void)
{
    if (winspecial != Display_ValidFilter(winspecial))
        winspecial = FILTER_NONE;
    if (winsync != Display_SyncMethod(0))
        winsync = 0;
    if (fssync988 != Display_SyncMethod(1))
        fssync988 = 0;
}

int Display_SetMode(int fullScreen)
{
    fullScreen = fullScreen != 0;
    Display_CheckSettings();
    int row = Display_ModeRow();
    // Checked before anything is taken down, so a refused custom mode returns 0 with the current
    // surfaces still in place.
    if (fullScreen && row == 0 && !Display_CheckCustomMode())
        return 0;

    // New surfaces start with undefined contents and a new blitter or palette, so the first frame
    // has to clear and reload both.
    surfaceClearFlags = 1;
    paletteDirty = 1;
    Display_Reset();
    Snd_Silence();
    display.mode = row;
    display.fullScreen = fullScreen;

    // The setting holds one bit for each kind of output: value 2 for full screen and value 1 for
    // the window.
    bool emulationOnly = (disvaccel & (fullScreen ? 2 : 1)) != 0;
    if (PlatGfx_Open(emulationOnly) != PLAT_OK) {
        Display_ReportError("Error creating DirectDraw object.");
        return 0;
    }
    display.open = true;
    // Until a set-up succeeds no frame is drawn into a half-made display.
    int ok = fullScreen ? Display_SetFullscreenMode() : Display_SetWindowedMode();
    display.ready = ok != 0;
    return ok;
}

void Display_EnterFullscreen(void)
{
    // The guard covers the fallback too: when the full-screen set-up fails, the window is set up
    // before the guard is dropped. If both fail, display.ready stays false and frames are skipped.
    modeChangeGuard = 1;
    if (!Display_SetMode(1))
        Display_SetMode(0);
    modeChangeGuard = 0;
}

void Display_ShowConfigDialog(void)
{
    // The dialog's result is not looked at, so the display is set up again in its current kind of
    // output however the dialog was closed.
    PlatDlg_RunModal(&VideoDlgTemplate, VideoDlg_Proc, nullptr, nullptr);
    VideoDlg_ApplyEmulationOptions();
    if (fullscreen) {
        Display_EnterFullscreen();
    } else {
        modeChangeGuard = 1;
        Display_SetMode(0);
        modeChangeGuard = 0;
    }
}

int Display_RestoreSurface(int offscreen)
{
    PlatSurface *surface = offscreen ? display.offscreen : display.primary;
    if (!surface || PlatSurf_Restore(surface) != PLAT_OK)
        return 0;
    // The flip chain comes back with its primary.
    if (!offscreen && display.backBuffer && PlatSurf_Restore(display.backBuffer) != PLAT_OK)
        return 0;
    // Restoring brings back the memory but not the picture, so the next frame clears before it
    // draws.
    surfaceClearFlags |= 1;
    return 1;
}

// ---- Frames ------------------------------------------------------------------------------

// A surface reported lost is restored, and with it every other surface lost at the same
// time (another program took the display), so that only this one frame is dropped.
static void Display_RestoreLost(int offscreen)
{
    Display_RestoreSurface(offscreen);
    if (PlatSurf_IsLost(display.primary) || PlatSurf_IsLost(display.backBuffer))
        Display_RestoreSurface(0);
    if (PlatSurf_IsLost(display.offscreen))
        Display_RestoreSurface(1);
}

static void Display_WaitForSync(int fullScreen)
{
    // Any driver flag skips the wait altogether.
    if (driverFlags != 0)
        return;
    switch (Display_SyncMethod(fullScreen)) {
    case 1:
        PlatGfx_WaitVBlank();
        break;
    case 2:
        // Polls until the blank begins, giving up the time slice between queries. A failed query
        // ends the loop too, so a display that cannot answer does not hang the emulator.
        for (;;) {
            bool inBlank = false;
            if (PlatGfx_InVBlank(&inBlank) != PLAT_OK || inBlank)
                break;
            PlatTime_Sleep(0);
        }
        break;
    default:
        break;
    }
}

// Zeroes rows of a locked surface.
static void Display_ZeroRows(uint8_t *pixels, int pitch, int rows)
{
    if (rows > 0)
        std::memset(pixels, 0, (size_t)pitch * rows);
}

// Rows 4 and 5: each console pixel p becomes the two bytes p, second(p) on every other
// surface row, written as 32-bit words of two console pixels.
static void Display_DrawLook640(const uint8_t *frame, uint8_t *pixels, int pitch, int surfaceH,
                                bool scanlines)
{
    int lines = Display_Lines();
    int width = Display_PictureWidth();
    int top = (240 - lines) / 2;
    // The last written row is top + 2 * (lines - 1): with 240 lines that is 478, which fits 480
    // rows. The pitch test covers the widest case, a margin of 64 plus 512 bytes.
    if (top + 2 * (lines - 1) >= surfaceH || pitch < 640)
        return;
    // Multiplying by 0x0101 doubles a pixel and by 0x0001 leaves its second byte 0. For pixels
    // 0x12 and 0x34 the word is 0x34341212 with scanlines, else 0x00340012; in little-endian
    // memory that is 12 12 34 34 or 12 00 34 00.
    uint32_t low = scanlines ? 0x0101u : 0x0001u;
    const uint8_t *source = frame + (size_t)Display_FirstLine() * 256 + (256 - width) / 2;
    // The margin centres the doubled picture in 640 bytes: (640 - 512) / 2 = 64, or (640 - 480) /
    // 2 = 80 when the sides are clipped.
    uint8_t *row = pixels + (size_t)top * pitch + (Display_ClipSides() ? 80 : 64);
    for (int y = 0; y < lines; y++) {
        for (int x = 0; x < width; x += 2) {
            uint32_t word = source[x] * low | (source[x + 1] * low) << 16;
            std::memcpy(row + 2 * x, &word, 4);
        }
        source += 256;
        // Moves on two surface rows. The row in between is not written and keeps the zeroes of the
        // last clear, which makes the dark lines.
        row += 2 * (size_t)pitch;
    }
}

static void Display_BlitFullscreen(const uint8_t *frame)
{
    const VideoModeDesc &m = VIDEO_MODE_TABLE[display.mode];
    int filter = Display_ValidFilter(m.filter);
    int factor = Blit_FilterFactor(filter);
    int lines = Display_Lines();
    int width = Display_PictureWidth();
    bool offscreenMode = (m.flags & VMODE_OFFSCREEN) && display.offscreen;
    // With a flip chain the frame is composed in the back buffer and becomes visible only at the
    // flip.
    PlatSurface *screen = display.backBuffer ? display.backBuffer : display.primary;

    if (paletteDirty) {
        if (display.depth < 16) {
            PlatPaletteEntry entries[256];
            std::memcpy(entries, HostPalette, sizeof entries);
            PlatResult r = PlatGfx_SetPalette(entries);
            // A lost display is restored, but the frame is still dropped by the test below, and
            // the palette is sent again with the next one.
            if (r == PLAT_LOST)
                Display_RestoreLost(0);
            if (r != PLAT_OK)
                return;                      // paletteDirty stays set
        } else {
            Display_RebuildColorTable();
        }
        paletteDirty = 0;
    }

    PlatSurface *target = offscreenMode ? display.offscreen : screen;
    void *locked;
    int pitch;
    PlatResult r = PlatSurf_Lock(target, &locked, &pitch);
    if (r != PLAT_OK) {
        if (r == PLAT_LOST)
            Display_RestoreLost(offscreenMode);
        return;
    }
    uint8_t *pixels = (uint8_t *)locked;
    int surfaceW, surfaceH;
    PlatSurf_Size(target, &surfaceW, &surfaceH);

    if (surfaceClearFlags & 1) {
        if (offscreenMode) {
            Display_ZeroRows(pixels, pitch, std::min(factor * lines, surfaceH));
            // Only the offscreen surface is locked at this point, so clearing the screen itself is
            // put off until after the unlock.
            surfaceClearFlags |= 2;
        } else {
            Display_ZeroRows(pixels, pitch, surfaceH);
        }
        surfaceClearFlags &= ~1;
        // The clear follows a new set-up or a restored surface, so the palette is loaded once more
        // on the next frame.
        paletteDirty = 1;
    }

    if (display.mode == MODE_FOUR_PER_ONE || display.mode == MODE_SCANLINES) {
        if (display.depth == 8)
            Display_DrawLook640(frame, pixels, pitch, surfaceH, display.mode == MODE_SCANLINES);
    } else {
        const uint8_t *source = frame + (size_t)Display_FirstLine() * 256 + (256 - width) / 2;
        int x, y;
        if (offscreenMode) {
            x = y = 0;
        } else if (display.mode == 0 && filter != FILTER_NONE) {
            x = m.dstLeft;
            y = m.dstTop;
        } else {
            // Centres an unscaled picture. On a 320-wide surface with clipping, (320 + 16 - 256) /
            // 2 = 40, the same as (320 - 240) / 2.
            x = (surfaceW + (Display_ClipSides() ? 16 : 0) - 256) / 2;
            y = (surfaceH - lines) / 2;
        }
        // A picture that does not fit the surface is not drawn rather than drawn past it.
        int bytes = display.depth == 8 ? 1 : display.depth / 8;
        if (x >= 0 && y >= 0 && x + width * factor <= surfaceW && y + lines * factor <= surfaceH) {
            uint8_t *destination = pixels + (size_t)y * pitch + (size_t)x * bytes;
            if (display.depth < 16)
                Blit_Indexed(source, destination, width, lines, pitch, factor, factor, 0, filter);
            else
                Blit_TrueColor(source, destination, width, lines, pitch, factor, factor);
        }
    }

    // The surface has to be unlocked before it can be the source of a blit or take part in a flip.
    PlatSurf_Unlock(target);
    if (offscreenMode) {
        // The picture may not cover the whole screen, so the borders are zeroed once. If the lock
        // fails the bit stays set and the next frame tries again.
        if (surfaceClearFlags & 2) {
            void *screenPixels;
            int screenPitch;
            if (PlatSurf_Lock(screen, &screenPixels, &screenPitch) == PLAT_OK) {
                int w, h;
                PlatSurf_Size(screen, &w, &h);
                Display_ZeroRows((uint8_t *)screenPixels, screenPitch, h);
                PlatSurf_Unlock(screen);
                surfaceClearFlags &= ~2;
            }
        }
        PlatRect source = {0, 0, width * factor, lines * factor};
        PlatRect destination;
        if (m.flags & VMODE_STRETCH) {
            destination = {0, 0, m.width, m.height};
        } else {
            // Row 7 as an example: 256 x 4 fills the width of 1024, so left is 0; 240 x 3 = 720
            // lines in 768 put top at 24 and bottom at 744.
            int pw = width * m.xScale;
            int top = (m.height - lines * m.yScale) / 2;
            int left = (m.width - pw) / 2;
            destination = {left, top, left + pw, top + lines * m.yScale};
        }
        r = PlatGfx_Blit(screen, &destination, display.offscreen, &source, false);
        // A failed blit gets one more try with the last argument set. A lost surface is left out
        // of the retry because it must be restored first.
        if (r != PLAT_OK && r != PLAT_LOST)
            r = PlatGfx_Blit(screen, &destination, display.offscreen, &source, true);
        if (r == PLAT_LOST) {
            Display_RestoreLost(0);
            // Leaves before the flip, so a back buffer that did not receive this picture is not
            // shown.
            return;
        }
    }
    if (display.backBuffer && PlatGfx_Flip() == PLAT_LOST)
        Display_RestoreLost(0);
}

static void Display_BlitWindowed(const uint8_t *frame)
{
    if (windowedOutputOff || !display.offscreen)
        return;
    int filter = Display_ValidFilter(winspecial);
    int factor = Blit_FilterFactor(filter);
    int lines = Display_Lines();
    int width = Display_PictureWidth();
    PlatRect source = {0, 0, width * factor, lines * factor};
    if (paletteDirty) {
        // No palette branch is needed here, because the windowed set-up refuses depths other than
        // 16, 24 and 32.
        Display_RebuildColorTable();
        paletteDirty = 0;
    }
    PlatRect destination;
    if (!Display_GetClientScreenRect(&destination))
        return;
    void *locked;
    int pitch;
    PlatResult r = PlatSurf_Lock(display.offscreen, &locked, &pitch);
    if (r != PLAT_OK) {
        if (r == PLAT_LOST)
            Display_RestoreLost(1);
        return;
    }
    uint8_t *pixels = (uint8_t *)locked;
    // Zeroes the whole offscreen surface, not just the picture's rows, and leaves bit 1 alone;
    // only the full-screen path uses that bit.
    if (surfaceClearFlags & 1) {
        int w, h;
        PlatSurf_Size(display.offscreen, &w, &h);
        Display_ZeroRows(pixels, pitch, h);
        surfaceClearFlags &= ~1;
    }
    const uint8_t *start = frame + (size_t)Display_FirstLine() * 256 + (256 - width) / 2;
    // No filter is passed: the blitter got it in Blit_Init during set-up. The factor here comes
    // from winspecial, as does the surface size, so a new winspecial needs Display_SetMode before
    // the next frame.
    Blit_TrueColor(start, pixels, width, lines, pitch, factor, factor);
    PlatSurf_Unlock(display.offscreen);
    // Source and destination sizes may differ, so this blit also does the window's scaling.
    r = PlatGfx_Blit(display.primary, &destination, display.offscreen, &source, false);
    if (r != PLAT_OK && r != PLAT_LOST)
        r = PlatGfx_Blit(display.primary, &destination, display.offscreen, &source, true);
    if (r == PLAT_LOST)
        Display_RestoreLost(0);
}

void Display_BlitFrame(uint8_t *frame)
{
    // Remembered even when nothing can be drawn, including a null frame.
    lastFrame = frame;
    if (!frame || !display.ready)
        return;
    // Waits before drawing, so that the copy to the screen starts close to the vertical blank.
    Display_WaitForSync(display.fullScreen);
    if (display.fullScreen)
        Display_BlitFullscreen(frame);
    else
        Display_BlitWindowed(frame);
}
