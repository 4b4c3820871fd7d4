// Display surfaces in our own memory. Nothing here talks to a device: the backends
// present the picture this file composes (PlatBk_Present) and supply the desktop's
// facts. Keeping every surface as plain memory is what makes contents persist between
// locks, which the scan-line looks and the clear flags of the display code rely on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/plat_gfx.h"
#include "platform/plat_internal.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"

// Emulates a display device with a primary surface, an optional flip chain, off-screen surfaces, a
// palette and a vertical blank. A caller opens it, may enter exclusive mode, creates the primary,
// then draws by locking, blitting or flipping. Changes to the primary set gfx.changed, and
// PlatGfx_Present composes and hands over a picture only while that flag is set. Many operations
// first ask PlatBk_Inject, which can replace their outcome with a result of its own. A lost
// surface refuses locks, blits and flips until PlatSurf_Restore. All state sits in the one static
// gfx, without synchronisation.
enum { SURFACE_MAX_SIDE = 8192 };

// The pitch is in bytes and can exceed w times the pixel size. While locked is set a caller holds
// a pointer into pixels, so code that would resize or swap that vector checks the flag first.
struct PlatSurface {
    int w, h, pitch;
    PlatPixelFormat format;
    std::vector<uint8_t> pixels;
    bool lost, locked;
    bool isPrimary, isBack;
};

// The surfaces list owns every surface, and primary and back are extra pointers to entries in it.
// Whoever deletes one of those two must clear its pointer as well. The palette belongs to the
// display, not to a surface.
static struct {
    bool open, emulationOnly, exclusive, clipper;
    int modeW, modeH, modeBpp;
    PlatSurface *primary, *back;
    std::vector<PlatSurface *> surfaces;
    PlatPaletteEntry palette[256];
    bool changed;                            // the picture differs from the one presented
    std::vector<uint32_t> screen;
} gfx;

// Depth 8 gets zero masks because its pixels are palette indices. Depths 24 and 32 share one set
// of masks and differ only in bytes per pixel.
static void Gfx_ModeFormat(int bpp, PlatPixelFormat *format)
{
    format->bpp = bpp;
    if (bpp == 8) {
        format->rMask = format->gMask = format->bMask = 0;
    } else if (bpp == 16) {
        format->rMask = 0xF800;
        format->gMask = 0x07E0;
        format->bMask = 0x001F;
    } else {
        format->rMask = 0xFF0000;
        format->gMask = 0x00FF00;
        format->bMask = 0x0000FF;
    }
}

// An existing primary decides the format, then the exclusive mode, then the desktop. New surfaces
// thus get the primary's depth, which PlatGfx_Blit demands of both its surfaces.
static void Gfx_CurrentFormat(PlatPixelFormat *format)
{
    if (gfx.primary)
        *format = gfx.primary->format;
    else if (gfx.exclusive)
        Gfx_ModeFormat(gfx.modeBpp, format);
    else
        PlatBk_DesktopFormat(format);
}

// Bytes per pixel: a 15-bit desktop stores its pixels in 16 bits.
static int Format_Bytes(const PlatPixelFormat &format)
{
    // Rounds up to whole bytes: 15 bits give 22 / 8 = 2.
    return (format.bpp + 7) / 8;
}

// Needs s->format set beforehand, since the pitch depends on it. Old contents are replaced by
// zeros, and pointers into the old pixels become invalid.
static void Surface_Allocate(PlatSurface *s, int w, int h)
{
    s->w = w;
    s->h = h;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 16 bits take 10 bytes, and (10 + 3) &
    // ~3 makes the pitch 12.
    s->pitch = (w * Format_Bytes(s->format) + 3) & ~3;
    s->pixels.assign((size_t)s->pitch * h, 0);
}

static PlatSurface *Surface_New(int w, int h, const PlatPixelFormat &format)
{
    // The empty parentheses zero the flags, so a new surface starts neither lost nor locked.
    PlatSurface *s = new PlatSurface();
    s->format = format;
    Surface_Allocate(s, w, h);
    gfx.surfaces.push_back(s);
    return s;
}

static void Surface_Delete(PlatSurface *s)
{
    gfx.surfaces.erase(std::remove(gfx.surfaces.begin(), gfx.surfaces.end(), s),
                       gfx.surfaces.end());
    delete s;
}

// The windowed primary is the client area: it follows the window's size.
static void Gfx_SyncPrimarySize(void)
{
    PlatSurface *p = gfx.primary;
    // A locked primary keeps its old size, because reallocating would pull the pixels from under
    // the caller's pointer. The next sync after the unlock catches up.
    if (!p || gfx.exclusive || p->locked)
        return;
    int w, h;
    PlatWin_GetClientSize(&w, &h);
    // A client area of zero size still yields a 1 by 1 surface, so the primary is never empty.
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (w != p->w || h != p->h) {
        Surface_Allocate(p, w, h);
        gfx.changed = true;
    }
}

PlatResult PlatGfx_Open(bool emulationOnly)
{
    PlatResult r;
    // The injected result is returned before anything is touched, so a display that was already
    // open stays as it was.
    if (PlatBk_Inject(PLAT_OP_GFX_OPEN, &r))
        return r;
    if (gfx.open)
        PlatGfx_Close();
    gfx.open = true;
    gfx.emulationOnly = emulationOnly;
    return PLAT_OK;
}

void PlatGfx_Close(void)
{
    // Surface_Delete removes the entry from the list, which is what ends this loop. All surface
    // pointers held by callers are dead afterwards.
    while (!gfx.surfaces.empty())
        Surface_Delete(gfx.surfaces.back());
    gfx.primary = gfx.back = nullptr;
    if (gfx.exclusive)
        PlatGfx_RestoreDesktopMode();
    gfx.open = false;
    gfx.clipper = false;
}

bool PlatGfx_IsOpen(void)
{
    return gfx.open;
}

bool PlatGfx_HasHwStretch(void)
{
    return gfx.open && PlatBk_HasHwStretch(gfx.emulationOnly);
}

PlatResult PlatGfx_SetExclusiveMode(int w, int h, int bpp)
{
    if (!gfx.open)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_EXCLUSIVE, &r))
        return r;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return PLAT_FAIL;
    if (w < 1 || h < 1 || w > SURFACE_MAX_SIDE || h > SURFACE_MAX_SIDE)
        return PLAT_FAIL;
    // The backend is told only the size. The depth stays in gfx.modeBpp and sets the format of
    // surfaces made later. Because every check comes before this call, a refused request leaves
    // the previous mode and surfaces alone.
    if (!PlatBk_EnterExclusive(w, h))
        return PLAT_FAIL;
    gfx.exclusive = true;
    gfx.modeW = w;
    gfx.modeH = h;
    gfx.modeBpp = bpp;
    for (PlatSurface *s : gfx.surfaces)
        s->lost = true;                      // a mode change loses every surface
    gfx.changed = true;
    return PLAT_OK;
}

PlatResult PlatGfx_SetWindowedLevel(void)
{
    if (!gfx.open)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_WINDOWED, &r))
        return r;
    if (gfx.exclusive)
        PlatGfx_RestoreDesktopMode();
    return PLAT_OK;
}

void PlatGfx_RestoreDesktopMode(void)
{
    if (!gfx.exclusive)
        return;
    // Surfaces are not marked lost here. A remaining primary keeps its format and follows the
    // client area again from the next sync.
    PlatBk_LeaveExclusive();
    gfx.exclusive = false;
    gfx.changed = true;
}

bool PlatGfx_IsExclusive(void)
{
    return gfx.exclusive;
}

PlatSurface *PlatGfx_CreatePrimary(bool flipChain)
{
    // Only one primary exists at a time; the old one has to be released before another can be
    // made.
    if (!gfx.open || gfx.primary)
        return nullptr;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_PRIMARY, &r))
        return nullptr;
    PlatPixelFormat format;
    int w, h;
    if (gfx.exclusive) {
        Gfx_ModeFormat(gfx.modeBpp, &format);
        w = gfx.modeW;
        h = gfx.modeH;
    } else {
        if (flipChain)
            return nullptr;                  // a flipping chain needs exclusive mode
        PlatBk_DesktopFormat(&format);
        PlatWin_GetClientSize(&w, &h);
        w = std::max(w, 1);
        h = std::max(h, 1);
    }
    gfx.primary = Surface_New(w, h, format);
    gfx.primary->isPrimary = true;
    if (flipChain) {
        // The back buffer has the same size and format as the primary, which lets PlatGfx_Flip
        // exchange their pixel vectors whole.
        gfx.back = Surface_New(w, h, format);
        gfx.back->isBack = true;
    }
    gfx.changed = true;
    return gfx.primary;
}

PlatSurface *PlatGfx_BackBuffer(void)
{
    return gfx.back;
}

PlatSurface *PlatGfx_CreateSurface(int w, int h)
{
    if (!gfx.open || w < 1 || h < 1 || w > SURFACE_MAX_SIDE || h > SURFACE_MAX_SIDE)
        return nullptr;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_SURFACE, &r))
        return nullptr;
    PlatPixelFormat format;
    Gfx_CurrentFormat(&format);
    return Surface_New(w, h, format);
}

void PlatSurf_Release(PlatSurface *s)
{
    if (!s)
        return;
    // Releasing the primary also deletes its back buffer, so a pointer from PlatGfx_BackBuffer
    // must not be used or released after that.
    if (s == gfx.primary) {
        if (gfx.back)
            Surface_Delete(gfx.back);
        gfx.back = nullptr;
        gfx.primary = nullptr;
        gfx.clipper = false;
        gfx.changed = true;
    } else if (s == gfx.back) {
        gfx.back = nullptr;
    }
    Surface_Delete(s);
}

PlatResult PlatGfx_AttachClipper(void)
{
    if (!gfx.primary || gfx.exclusive)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_CLIPPER, &r))
        return r;
    gfx.clipper = true;
    return PLAT_OK;
}

PlatResult PlatSurf_Format(PlatSurface *s, PlatPixelFormat *format)
{
    if (!s)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_FORMAT, &r))
        return r;
    *format = s->format;
    return PLAT_OK;
}

// Asking for the primary's size can itself reallocate and clear it when the window has changed. A
// null surface reports 0 by 0.
void PlatSurf_Size(PlatSurface *s, int *w, int *h)
{
    if (s == gfx.primary)
        Gfx_SyncPrimarySize();
    *w = s ? s->w : 0;
    *h = s ? s->h : 0;
}

PlatResult PlatGfx_SetPalette(const PlatPaletteEntry entries[256])
{
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_PALETTE, &r))
        return r;
    // Only an 8-bit primary takes a palette. Pixels keep their indices, so new colours show at the
    // next present without redrawing.
    if (!gfx.primary || gfx.primary->format.bpp != 8)
        return PLAT_FAIL;
    if (gfx.primary->lost)
        return PLAT_LOST;
    std::memcpy(gfx.palette, entries, sizeof(gfx.palette));
    gfx.changed = true;
    return PLAT_OK;
}

PlatResult PlatSurf_Lock(PlatSurface *s, void **pixels, int *pitch)
{
    if (!s)
        return PLAT_FAIL;
    PlatResult r;
    // An injected loss also marks the surface, so later calls keep returning PLAT_LOST until it is
    // restored.
    if (PlatBk_Inject(PLAT_OP_GFX_LOCK, &r)) {
        if (r == PLAT_LOST)
            s->lost = true;
        return r;
    }
    if (s->lost)
        return PLAT_LOST;
    if (s->locked)
        return PLAT_FAIL;
    // The sync must come before locked is set, since it skips locked surfaces, and before the
    // pointer is handed out, since it may reallocate.
    if (s == gfx.primary)
        Gfx_SyncPrimarySize();
    s->locked = true;
    *pixels = s->pixels.data();
    *pitch = s->pitch;
    return PLAT_OK;
}

void PlatSurf_Unlock(PlatSurface *s)
{
    if (!s || !s->locked)
        return;
    s->locked = false;
    // Any unlock of the primary counts as a change, even if the caller only read from it.
    if (s == gfx.primary)
        gfx.changed = true;
}

bool PlatSurf_IsLost(PlatSurface *s)
{
    return s && s->lost;
}

PlatResult PlatSurf_Restore(PlatSurface *s)
{
    if (!s)
        return PLAT_FAIL;
    if (!s->lost)
        return PLAT_OK;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_RESTORE, &r))
        return r;
    if (s->locked)
        return PLAT_FAIL;
    // The old picture does not come back: the surface returns zeroed and the caller has to redraw
    // it.
    std::fill(s->pixels.begin(), s->pixels.end(), 0);
    s->lost = false;
    if (s == gfx.primary) {
        Gfx_SyncPrimarySize();
        gfx.changed = true;
    }
    return PLAT_OK;
}

PlatResult PlatGfx_Blit(PlatSurface *dst, const PlatRect *dr, PlatSurface *src,
                        const PlatRect *sr, bool wait)
{
    if (!dst || !src)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(wait ? PLAT_OP_GFX_BLIT_WAIT : PLAT_OP_GFX_BLIT, &r)) {
        if (r == PLAT_LOST)
            dst->lost = src->lost = true;
        return r;
    }
    if (dst->lost || src->lost)
        return PLAT_LOST;
    // Source and destination must differ because rows are copied with memcpy, which does not allow
    // overlap.
    if (dst->locked || src->locked || dst == src || dst->format.bpp != src->format.bpp)
        return PLAT_FAIL;
    // Done before the default rectangle is taken, so a null dr covers the current client area.
    if (dst == gfx.primary)
        Gfx_SyncPrimarySize();
    PlatRect d = dr ? *dr : PlatRect{ 0, 0, dst->w, dst->h };
    PlatRect s = sr ? *sr : PlatRect{ 0, 0, src->w, src->h };
    if (s.l < 0 || s.t < 0 || s.r > src->w || s.b > src->h || s.l > s.r || s.t > s.b)
        return PLAT_FAIL;                    // a source outside its surface is invalid
    if (d.l >= d.r || d.t >= d.b || s.l == s.r || s.t == s.b)
        return PLAT_OK;
    int dw = d.r - d.l, dh = d.b - d.t, sw = s.r - s.l, sh = s.b - s.t;
    int bytes = Format_Bytes(dst->format);
    // The destination is clipped to its surface (the clipper of the windowed primary
    // clips to the client area, which is that surface); the source follows the
    // unclipped mapping, so a clipped picture is not squeezed.
    int x0 = std::max(d.l, 0), x1 = std::min(d.r, dst->w);
    int y0 = std::max(d.t, 0), y1 = std::min(d.b, dst->h);
    if (x0 >= x1 || y0 >= y1)
        return PLAT_OK;
    std::vector<int> srcX;
    bool straight = sw == dw;
    if (!straight) {
        // The source column for each visible x is worked out once and reused for every row.
        // Stretching 320 columns to 640, the column at offset 5 reads source column 5 * 320 / 640
        // = 2. The 64-bit product cannot overflow.
        srcX.resize(x1 - x0);
        for (int x = x0; x < x1; x++)
            srcX[x - x0] = s.l + (int)((int64_t)(x - d.l) * sw / dw);
    }
    for (int y = y0; y < y1; y++) {
        int sy = s.t + (int)((int64_t)(y - d.t) * sh / dh);
        const uint8_t *srow = src->pixels.data() + (size_t)sy * src->pitch;
        uint8_t *drow = dst->pixels.data() + (size_t)y * dst->pitch;
        if (straight) {
            // Columns cut off on the left are skipped in the source too: with d.l = -10 and x0 =
            // 0, copying starts at s.l + 10.
            std::memcpy(drow + x0 * bytes, srow + (s.l + x0 - d.l) * bytes,
                        (size_t)(x1 - x0) * bytes);
            continue;
        }
        for (int x = x0; x < x1; x++)
            std::memcpy(drow + x * bytes, srow + srcX[x - x0] * bytes, bytes);
    }
    if (dst == gfx.primary)
        gfx.changed = true;
    return PLAT_OK;
}

PlatResult PlatGfx_Flip(void)
{
    if (!gfx.primary || !gfx.back)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_FLIP, &r)) {
        if (r == PLAT_LOST)
            gfx.primary->lost = gfx.back->lost = true;
        return r;
    }
    if (gfx.primary->lost || gfx.back->lost)
        return PLAT_LOST;
    if (gfx.primary->locked || gfx.back->locked)
        return PLAT_FAIL;
    // The pixels are swapped, not the surface pointers, so callers' handles keep their roles. The
    // back buffer then holds the previously shown picture.
    std::swap(gfx.primary->pixels, gfx.back->pixels);
    gfx.changed = true;
    PlatGfx_Present();
    return PLAT_OK;
}

// The refresh period in performance-counter ticks.
static uint64_t Gfx_RefreshPeriod(void)
{
    int hz = PlatBk_RefreshHz();
    if (hz <= 0)
        hz = 60;
    return PlatTime_PerfFrequency() / (uint64_t)hz;
}

PlatResult PlatGfx_WaitVBlank(void)
{
    if (!gfx.open)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_VBLANK, &r))
        return r;
    uint64_t period = Gfx_RefreshPeriod();
    if (period == 0)
        return PLAT_FAIL;
    uint64_t now = PlatTime_PerfCounter();
    // Blanks start at multiples of the period on the counter. With a period of 16666 and a counter
    // of 50000, the target is (3 + 1) * 16666 = 66664. A call exactly on a multiple waits a full
    // period. PlatGfx_InVBlank uses the same grid, so the target is the start of its blank.
    uint64_t target = (now / period + 1) * period;
    PlatBk_WaitUntil(target);
    return PLAT_OK;
}

PlatResult PlatGfx_InVBlank(bool *inBlank)
{
    if (!gfx.open)
        return PLAT_FAIL;
    PlatResult r;
    if (PlatBk_Inject(PLAT_OP_GFX_VBLANK, &r))
        return r;
    uint64_t period = Gfx_RefreshPeriod();
    if (period == 0)
        return PLAT_FAIL;
    // The blank takes the first 22 of a frame's 262 lines, as on a television.
    *inBlank = PlatTime_PerfCounter() % period < period * 22 / 262;
    return PLAT_OK;
}

bool PlatGfx_PictureChanged(void)
{
    return gfx.changed;
}

// Bits of a channel mask: the shift of its lowest bit and its width.
static void Mask_Shape(uint32_t mask, int *shift, int *bits)
{
    *shift = 0;
    *bits = 0;
    // Without this return a zero mask would keep the next loop running forever. For 0x07E0 the
    // loops find shift 5 and width 6.
    if (!mask)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        (*shift)++;
    }
    while (mask & 1) {
        mask >>= 1;
        (*bits)++;
    }
}

static uint32_t Channel_To8(uint32_t pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    uint32_t v = (pixel >> shift) & ((1u << bits) - 1);
    if (bits >= 8)
        return v >> (bits - 8);
    // Replicate the high bits into the low ones so full scale stays 255.
    uint32_t out = v << (8 - bits);
    // A 5-bit value of 16 becomes 0x80, and 0x80 >> 5 adds 0x04, giving 0x84; 31 becomes 0xF8 |
    // 0x07 = 255. Narrower channels repeat until 8 bits are filled.
    for (int have = bits; have < 8; have += bits)
        out |= v << (8 - bits) >> have;
    return out & 0xFF;
}

// Converts the visible surface into gfx.screen (0x00RRGGBB).
static void Gfx_Compose(const PlatSurface *s)
{
    // The composed picture has no row padding, unlike the surfaces, so out simply runs on from row
    // to row.
    gfx.screen.resize((size_t)s->w * s->h);
    uint32_t *out = gfx.screen.data();
    // A lost primary is shown as black until it is restored.
    if (s->lost) {
        std::fill(gfx.screen.begin(), gfx.screen.end(), 0);
        return;
    }
    if (s->format.bpp == 8) {
        uint32_t lookup[256];
        for (int i = 0; i < 256; i++)
            lookup[i] = (uint32_t)gfx.palette[i].r << 16 | (uint32_t)gfx.palette[i].g << 8 |
                        gfx.palette[i].b;
        for (int y = 0; y < s->h; y++) {
            const uint8_t *row = s->pixels.data() + (size_t)y * s->pitch;
            for (int x = 0; x < s->w; x++)
                *out++ = lookup[row[x]];
        }
        return;
    }
    int rs, rb, gs, gb, bs, bb;
    Mask_Shape(s->format.rMask, &rs, &rb);
    Mask_Shape(s->format.gMask, &gs, &gb);
    Mask_Shape(s->format.bMask, &bs, &bb);
    int bytes = Format_Bytes(s->format);
    // The common 32-bit layout already matches the output, so only its top byte has to be masked
    // off.
    bool plain32 = bytes == 4 && s->format.rMask == 0xFF0000 && s->format.gMask == 0xFF00 &&
                   s->format.bMask == 0xFF;
    for (int y = 0; y < s->h; y++) {
        const uint8_t *row = s->pixels.data() + (size_t)y * s->pitch;
        if (plain32) {
            for (int x = 0; x < s->w; x++) {
                uint32_t p;
                std::memcpy(&p, row + x * 4, 4);
                *out++ = p & 0xFFFFFF;
            }
            continue;
        }
        for (int x = 0; x < s->w; x++) {
            const uint8_t *at = row + x * bytes;
            uint32_t p = at[0];
            if (bytes > 1)
                p |= (uint32_t)at[1] << 8;
            if (bytes > 2)
                p |= (uint32_t)at[2] << 16;
            if (bytes > 3)
                p |= (uint32_t)at[3] << 24;
            *out++ = Channel_To8(p, rs, rb) << 16 | Channel_To8(p, gs, gb) << 8 |
                     Channel_To8(p, bs, bb);
        }
    }
}

void PlatGfx_Present(void)
{
    if (!gfx.changed)
        return;
    gfx.changed = false;
    if (!gfx.primary) {
        // A null picture of size 0 tells the backend that there is no primary to show.
        PlatBk_Present(nullptr, 0, 0);
        return;
    }
    // The size is settled before composing, so the screen buffer and the dimensions passed on
    // agree.
    Gfx_SyncPrimarySize();
    Gfx_Compose(gfx.primary);
    PlatBk_Present(gfx.screen.data(), gfx.primary->w, gfx.primary->h);
}

// Unlike PlatGfx_Close, this clears the exclusive flag without calling PlatBk_LeaveExclusive, and
// also forgets the palette and a pending picture.
void PlatGfx_Reset(void)
{
    while (!gfx.surfaces.empty())
        Surface_Delete(gfx.surfaces.back());
    gfx.primary = gfx.back = nullptr;
    gfx.open = gfx.emulationOnly = gfx.exclusive = gfx.clipper = false;
    gfx.modeW = gfx.modeH = gfx.modeBpp = 0;
    std::memset(gfx.palette, 0, sizeof(gfx.palette));
    gfx.changed = false;
    gfx.screen.clear();
}

void PlatGfx_ClientResized(void)
{
    Gfx_SyncPrimarySize();
    // Set even when the primary keeps its size, as in exclusive mode, so the picture is presented
    // again for the new window.
    gfx.changed = true;
}

void PlatGfx_EraseClient(void)
{
    if (gfx.primary && !gfx.exclusive && !gfx.primary->locked)
        std::fill(gfx.primary->pixels.begin(), gfx.primary->pixels.end(), 0);
    gfx.changed = true;
}

void PlatGfx_FitRect(int w, int h, int winW, int winH, PlatRect *out)
{
    if (w <= 0 || h <= 0 || winW <= 0 || winH <= 0) {
        *out = PlatRect{ 0, 0, std::max(winW, 0), std::max(winH, 0) };
        return;
    }
    int rw, rh;
    // Compares the aspect ratios by cross-multiplying, which avoids rounding. For 320 by 240 in
    // 1920 by 1080, 460800 > 345600, so the height fills the window, the width is 320 * 1080 / 240
    // = 1440, and the picture spans 240 to 1680.
    if ((int64_t)winW * h > (int64_t)winH * w) {
        rh = winH;
        rw = (int)((int64_t)w * winH / h);
    } else {
        rw = winW;
        rh = (int)((int64_t)h * winW / w);
    }
    out->l = (winW - rw) / 2;
    out->t = (winH - rh) / 2;
    out->r = out->l + rw;
    out->b = out->t + rh;
}

// Undoes the fitting for a point, in place, and leaves it alone when windowed. With the 320 by 240
// mode in a 1920 by 1080 window, x = 960 maps to (960 - 240) * 320 / 1440 = 160. Points in the
// bars are not clamped: x = 0 gives -53.
void PlatGfx_WindowToMode(int winW, int winH, int *x, int *y)
{
    if (!gfx.exclusive)
        return;
    PlatRect fit;
    PlatGfx_FitRect(gfx.modeW, gfx.modeH, winW, winH, &fit);
    // A very thin fit can round to zero width or height, and the minimum of 1 avoids dividing by
    // it.
    int fw = std::max(fit.r - fit.l, 1), fh = std::max(fit.b - fit.t, 1);
    *x = (int)((int64_t)(*x - fit.l) * gfx.modeW / fw);
    *y = (int)((int64_t)(*y - fit.t) * gfx.modeH / fh);
}

// Pixels stay allocated, but each surface needs its own PlatSurf_Restore before it can be used
// again.
void PlatGfx_LoseAll(void)
{
    for (PlatSurface *s : gfx.surfaces)
        s->lost = true;
    gfx.changed = true;
}
