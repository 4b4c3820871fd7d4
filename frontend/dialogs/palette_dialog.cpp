// "PALCONFIG": the NTSC colour generator (on or off, tint and hue) and the user palette
// (loaded from a file, or back to the built-in colours). A modeless window: every
// change reaches the core's palette at once, the settings keep it for tolv98.cfg.
#include "frontend/dialogs/settings_dialogs.h"

#include <cstdio>
#include <cstring>

#include "core/ppu/palette.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat_ui.h"

PlatDlg *paletteDlgWindow;

// clang-format off
static const PlatControl PaletteDlgControls[] = {
    // kind              id                   text                          x    y    w    h  style
    { PLAT_CTL_GROUP,    0,                   "NTSC Color Emulation",       8,   8, 344, 132, 0 },
    { PLAT_CTL_CHECK,    PALDLG_NTSC_ENABLED, "Enabled",                   20,  30, 200,  20, 0 },
    { PLAT_CTL_STATIC,   0,                   "Tint",                      20,  60,  40,  20, 0 },
    { PLAT_CTL_TRACKBAR, PALDLG_TINT,         "",                          64,  58, 276,  24, 0 },
    { PLAT_CTL_STATIC,   0,                   "Hue",                       20,  98,  40,  20, 0 },
    { PLAT_CTL_TRACKBAR, PALDLG_HUE,          "",                          64,  96, 276,  24, 0 },
    { PLAT_CTL_GROUP,    0,                   "Custom Palette",             8, 148, 344,  68, 0 },
    { PLAT_CTL_BUTTON,   PALDLG_LOAD,         "&Load Palette...",          20, 174, 140,  26, 0 },
    { PLAT_CTL_BUTTON,   PALDLG_RESET,        "&Reset to Default Palette", 166, 174, 178,  26, 0 },
    { PLAT_CTL_BUTTON,   SETDLG_CLOSE,        "Close",                    276, 226,  76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate PaletteDlgTemplate = {
    "PALCONFIG", "Palette Configuration", PaletteDlgControls,
    (int)(sizeof PaletteDlgControls / sizeof PaletteDlgControls[0]), 360, 258,
};

PlatDlg *PaletteDlg_Show(void)
{
    if (paletteDlgWindow) {
        PlatDlg_Focus(paletteDlgWindow);
        return paletteDlgWindow;
    }
    PlatDlg_CreateModeless(&PaletteDlgTemplate, PaletteDlg_Proc, nullptr, nullptr);
    return paletteDlgWindow;
}

int PaletteDlg_LoadFile(void)
{
    static const PlatFileFilter filters[] = {
        { "All usable files(*.pal)", "*.pal" },
        { "All files (*.*)", "*.*" },
    };
    PlatFileDlgSpec spec = {};
    spec.title = "Tolvane Open Palette File...";
    spec.filters = filters;
    spec.filterCount = 2;
    spec.mustExist = true;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[256] = "";
    if (!PlatUi_FileDialog(&spec, path, sizeof path))
        return 0;
    FILE *file = std::fopen(path, "rb");
    if (!file) {
        MsgLog_Error("Error opening palette file!");
        return 0;
    }
    // A file shorter than 64 colours replaces only the colours it holds; the others keep
    // the values they had.
    uint8_t bytes[sizeof cpalette];
    size_t count = std::fread(bytes, 1, sizeof bytes, file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        // A file that cannot be read (a folder, a device error) is no palette: the old
        // colours stay rather than being replaced by whatever came before the failure.
        MsgLog_Error("Error reading palette file!");
        return 0;
    }
    std::memcpy(cpalette, bytes, count);
    Palette_SetUserPalette(cpalette);
    eoptions |= EOPT_CUSTOM_PALETTE;
    return 1;
}

static void PaletteDlg_ApplyNtsc(void)
{
    Palette_SetNtscParams(ntsccol, ntsctint, ntschue);
}

static void PaletteDlg_Init(PlatDlg *dlg)
{
    paletteDlgWindow = dlg;
    PlatCtl_SetCheck(dlg, PALDLG_NTSC_ENABLED, ntsccol != 0);
    int tint = 0, hue = 0;
    Palette_GetNtscParams(&tint, &hue);
    PlatRange_Set(dlg, PALDLG_TINT, 0, 128, 16);
    PlatRange_Set(dlg, PALDLG_HUE, 0, 128, 16);
    PlatRange_SetPos(dlg, PALDLG_TINT, tint);
    PlatRange_SetPos(dlg, PALDLG_HUE, hue);
    PlatCtl_Enable(dlg, PALDLG_RESET, (eoptions & EOPT_CUSTOM_PALETTE) != 0);
}

// Moving or resizing this window runs no loop of its own that would starve the sound
// ring, so its events need no silencing.
intptr_t PaletteDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        PaletteDlg_Init(dlg);
        return 1;
    case PLAT_DLG_SCROLL:
        if (event->id != PALDLG_TINT && event->id != PALDLG_HUE)
            return 0;
        ntsctint = PlatRange_GetPos(dlg, PALDLG_TINT);
        ntschue = PlatRange_GetPos(dlg, PALDLG_HUE);
        PaletteDlg_ApplyNtsc();
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->code != PLAT_N_CLICKED)
            return 0;
        switch (event->id) {
        case PALDLG_NTSC_ENABLED:
            ntsccol = ntsccol ? 0 : 1;
            PaletteDlg_ApplyNtsc();
            return 1;
        case PALDLG_LOAD:
            Snd_Silence();
            if (PaletteDlg_LoadFile() && PlatDlg_IsAlive(dlg))
                PlatCtl_Enable(dlg, PALDLG_RESET, true);
            return 1;
        case PALDLG_RESET:
            Palette_SetUserPalette(nullptr);
            eoptions &= ~EOPT_CUSTOM_PALETTE;
            PlatCtl_Enable(dlg, PALDLG_RESET, false);
            return 1;
        case SETDLG_CLOSE:
            PlatDlg_Destroy(dlg);
            return 1;
        default:
            return 0;
        }
    case PLAT_DLG_CLOSE:
        PlatDlg_Destroy(dlg);
        return 1;
    case PLAT_DLG_DESTROY:
        if (paletteDlgWindow == dlg)
            paletteDlgWindow = nullptr;
        return 1;
    default:
        return 0;
    }
}
