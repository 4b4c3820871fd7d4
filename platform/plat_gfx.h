#pragma once
// Display surfaces. The model is that of an exclusive-mode display library: a primary
// surface (the screen: the window's client area when windowed, the whole display in
// full screen), an optional back buffer, offscreen surfaces in the primary's format,
// a 256-entry palette for 8-bit displays, stretch blits and a flip.
//
// Every surface is memory of our own whose contents persist between locks (rows a
// caller leaves untouched keep what they had). The picture is composed from the
// primary (8-bit pixels looked up in the palette) and presented at the next
// Plat_PollEvent, PlatTime_Sleep or vertical-blank wait after a change. Full screen
// is emulated with a desktop-sized window showing the mode's size scaled to fit.

#include "platform/plat.h"

struct PlatSurface;

// Opens the display. emulationOnly: the display draws without the hardware's help (no
// hardware stretch is reported). The SDL renderer itself is chosen when the main window
// is made: call PlatGfx_PreferSoftware before PlatWin_Create for a software renderer.
PlatResult PlatGfx_Open(bool emulationOnly);
void PlatGfx_PreferSoftware(bool software);
void PlatGfx_Close(void);
bool PlatGfx_IsOpen(void);
// True when blits to the screen are stretched by the hardware.
bool PlatGfx_HasHwStretch(void);

// Exclusive full screen at w x h with bpp 8, 16, 24 or 32. The window becomes
// desktop-sized; the picture is w x h scaled to fit. Refused (PLAT_FAIL) for other
// depths or sizes below 1.
PlatResult PlatGfx_SetExclusiveMode(int w, int h, int bpp);
// The normal (windowed) level: the primary spans the client area in the desktop's format.
PlatResult PlatGfx_SetWindowedLevel(void);
void PlatGfx_RestoreDesktopMode(void);
bool PlatGfx_IsExclusive(void);

// The primary surface (one at a time). flipChain: with one attached back buffer
// (exclusive mode only), fetched with PlatGfx_BackBuffer. Null on failure.
PlatSurface *PlatGfx_CreatePrimary(bool flipChain);
PlatSurface *PlatGfx_BackBuffer(void);
// An offscreen surface in the primary's format (or the desktop's without a primary).
PlatSurface *PlatGfx_CreateSurface(int w, int h);
// Releases any surface; releasing the primary releases its back buffer too. Null is fine.
void PlatSurf_Release(PlatSurface *s);

// The clipper of the windowed primary: blits to it are clipped to the client area.
PlatResult PlatGfx_AttachClipper(void);

PlatResult PlatSurf_Format(PlatSurface *s, PlatPixelFormat *format);
void PlatSurf_Size(PlatSurface *s, int *w, int *h);
// The palette of the 8-bit primary: all 256 entries, taking effect at the next
// presentation. PLAT_LOST while the surfaces are lost; PLAT_FAIL without a palettised
// primary.
PlatResult PlatGfx_SetPalette(const PlatPaletteEntry entries[256]);

// Lock: the pixel memory and its pitch in bytes. PLAT_LOST when the surface was lost
// (PlatSurf_Restore it), PLAT_FAIL when it is already locked. Unlock marks the
// primary's picture changed.
PlatResult PlatSurf_Lock(PlatSurface *s, void **pixels, int *pitch);
void PlatSurf_Unlock(PlatSurface *s);
bool PlatSurf_IsLost(PlatSurface *s);
// Brings a lost surface back (its contents are undefined: cleared to 0).
PlatResult PlatSurf_Restore(PlatSurface *s);

// Copies src's rectangle sr into dst's rectangle dr, stretching (nearest pixel) when
// the sizes differ and clipping to dst. Null rectangles mean the whole surface. Both
// surfaces must have the same format. wait: the caller accepts waiting for a busy
// device (the asynchronous form may fail with PLAT_FAIL under failure injection).
PlatResult PlatGfx_Blit(PlatSurface *dst, const PlatRect *dr, PlatSurface *src,
                        const PlatRect *sr, bool wait);
// Swaps the primary with its back buffer and presents.
PlatResult PlatGfx_Flip(void);

// Waits for the start of the next vertical blank (the display's refresh, 60 Hz when
// unknown) / tells whether the display is in the blank now.
PlatResult PlatGfx_WaitVBlank(void);
PlatResult PlatGfx_InVBlank(bool *inBlank);

// Lets presentations wait for the display's refresh (the SDL renderer's vertical sync).
// Off by default: a present that blocks fights the pacing by the sound ring, so the
// front end turns it on only while the user chose a sync method. False when the
// renderer cannot.
bool PlatGfx_SetVSync(bool on);

// Presents the primary's picture now when it changed (the pump does this on its own).
void PlatGfx_Present(void);
