// The operations the settings dialogs share with the rest of the front end, and the two
// small dialogs "TIMINGCONFIG" and "GUICONFIG".
#include "frontend/dialogs/settings_dialogs.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "core/ppu/ppu.h"
#include "frontend/app.h"
#include "frontend/common/blit.h"
#include "frontend/settings.h"

// ---- Shared operations -------------------------------------------------------------------

void VideoDlg_ApplyEmulationOptions(void)
{
    Ppu_SetSpriteLimit(eoptions & EOPT_NO_SPRITE_LIMIT);
    Main_ApplyRenderedLines();
}

void Timing_ApplyPriority(void)
{
    Main_SetThreadPriority();
}

void VideoDlg_SetDoubleText(PlatDlg *dlg, int id, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    PlatCtl_SetText(dlg, id, text);
}

double VideoDlg_GetDoubleText(const PlatDlg *dlg, int id)
{
    char text[8];                            // the first 7 characters, as the field is read
    PlatCtl_GetText(dlg, id, text, sizeof text);
    double value = 0.0;
    if (std::sscanf(text, "%lf", &value) != 1)
        return 0.0;
    // "nan" and "inf" scan as numbers but size nothing: they count as unreadable.
    return std::isfinite(value) ? value : 0.0;
}

// Whole multipliers with halves going up: t = 2v truncated, t / 2 + t mod 2. Values far
// beyond the maximum (which the caller applies next) are left as they are, so the
// conversion to an integer cannot overflow.
static double VideoDlg_RoundHalfUp(double v)
{
    if (v >= 1000.0)
        return v;
    long t = (long)(v * 2);
    double rounded = (double)(t / 2 + t % 2);
    return rounded == 0 ? 1.0 : rounded;
}

void VideoDlg_FixScaling(int heightLeads)
{
    double mx = winsizemulx, my = winsizemuly;
    double aw = saspectw987, ah = saspecth987;
    // A configuration file can hold anything: what is not a finite number is the plain size.
    for (double *v : { &mx, &my, &aw, &ah })
        if (!std::isfinite(*v))
            *v = 1.0;
    if (eoptions & EOPT_FORCE_ASPECT) {
        if (aw < 0.01)
            aw = 0.01;
        if (ah < 0.01)
            ah = 0.01;
        // An extreme ratio falls back to 1:1.
        if (aw / ah > 100)
            ah = aw;
        if (ah / aw > 100)
            aw = ah;
        if (aw / ah < 0.1)
            ah = aw;
        if (ah / aw < 0.1)
            aw = ah;
        // With aw = ah the window shows 256 x 240 pixels at a 4:3 shape.
        if (heightLeads)
            mx = my * 240 / 256 * 4 / 3 * ah / aw;
        else
            my = mx * 256 / 240 * 3 / 4 * aw / ah;
    }
    if (winspecial != 0) {
        // The filter draws at its own factor: a smaller window could not show it.
        double m = winspecial == FILTER_HQ2X || winspecial == FILTER_SCALE2X ? 2 : 3;
        // A multiplier typed as 0 has no proportion to keep: it only becomes m.
        if (mx < m) {
            if ((eoptions & EOPT_FORCE_ASPECT) && mx > 0)
                my = my * m / mx;
            mx = m;
        }
        if (my < m) {
            if ((eoptions & EOPT_FORCE_ASPECT) && my > 0)
                mx = mx * m / my;
            my = m;
        }
    }
    if (mx < 0.1)
        mx = 0.1;
    if (my < 0.1)
        my = 0.1;
    if (eoptions & EOPT_INTEGER_SCALE) {
        mx = VideoDlg_RoundHalfUp(mx);
        my = VideoDlg_RoundHalfUp(my);
    }
    if (mx > 100)
        mx = 100;
    if (my > 100)
        my = 100;
    winsizemulx = mx;
    winsizemuly = my;
    saspectw987 = aw;
    saspecth987 = ah;
}

// ---- Check-box dialogs ---------------------------------------------------------------------

// One check box of a dialog and the bit of an option word it stands for.
struct SettingBox {
    int id;
    int *word;
    int bit;
};

static void SettingBoxes_Fill(PlatDlg *dlg, const SettingBox *boxes, int count)
{
    for (int i = 0; i < count; i++)
        PlatCtl_SetCheck(dlg, boxes[i].id, (*boxes[i].word & boxes[i].bit) != 0);
}

static void SettingBoxes_Store(const PlatDlg *dlg, const SettingBox *boxes, int count)
{
    for (int i = 0; i < count; i++) {
        if (PlatCtl_GetCheck(dlg, boxes[i].id))
            *boxes[i].word |= boxes[i].bit;
        else
            *boxes[i].word &= ~boxes[i].bit;
    }
}

// ---- TIMINGCONFIG --------------------------------------------------------------------------

// clang-format off
static const PlatControl TimingDlgControls[] = {
    // kind            id                       text                                                      x    y    w    h  style
    { PLAT_CTL_CHECK,  TIMINGDLG_NO_THROTTLE,   "Disable speed throttling used when sound is disabled.", 10,  10, 420,  20, 0 },
    { PLAT_CTL_CHECK,  TIMINGDLG_HIGH_PRIORITY, "Set high-priority thread.",                              10,  36, 420,  20, 0 },
    { PLAT_CTL_BUTTON, SETDLG_CLOSE,            "Close",                                                 354,  70,  76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate TimingDlgTemplate = {
    "TIMINGCONFIG", "Timing Configuration", TimingDlgControls,
    (int)(sizeof TimingDlgControls / sizeof TimingDlgControls[0]), 440, 104,
};

static const SettingBox TIMING_BOXES[] = {
    { TIMINGDLG_NO_THROTTLE, &eoptions, EOPT_NO_THROTTLE },
    { TIMINGDLG_HIGH_PRIORITY, &eoptions, EOPT_HIGH_PRIORITY },
};

intptr_t TimingDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        SettingBoxes_Fill(dlg, TIMING_BOXES, 2);
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->id != SETDLG_CLOSE || event->code != PLAT_N_CLICKED)
            return 0;
        [[fallthrough]];
    case PLAT_DLG_CLOSE:
        SettingBoxes_Store(dlg, TIMING_BOXES, 2);
        // The frame-skip limits are kept in the file for older copies; nothing reads them.
        maxconbskip = 0;
        ffbskip = 0;
        PlatDlg_End(dlg, 1);
        return 1;
    default:
        return 0;
    }
}

void TimingDlg_Show(void)
{
    PlatDlg_RunModal(&TimingDlgTemplate, TimingDlg_Proc, nullptr, nullptr);
}

// ---- GUICONFIG -----------------------------------------------------------------------------

// clang-format off
static const PlatControl GuiDlgControls[] = {
    // kind            id                        text                                               x    y    w    h  style
    { PLAT_CTL_CHECK,  GUIDLG_OPEN_AT_START,     "Load \"File Open\" dialog when Tolvane starts.", 10,  10, 420,  20, 0 },
    { PLAT_CTL_CHECK,  GUIDLG_HIDE_MENU_ON_LOAD, "Automatically hide menu on game load.",          10,  36, 420,  20, 0 },
    { PLAT_CTL_CHECK,  GUIDLG_CONFIRM_EXIT,      "Ask confirmation on exit attempt.",              10,  62, 420,  20, 0 },
    { PLAT_CTL_CHECK,  GUIDLG_BLOCK_SCREENSAVER, "Disable screen saver while game is loaded.",     10,  88, 420,  20, 0 },
    { PLAT_CTL_BUTTON, SETDLG_CLOSE,             "Close",                                          354, 122,  76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate GuiDlgTemplate = {
    "GUICONFIG", "GUI Configuration", GuiDlgControls,
    (int)(sizeof GuiDlgControls / sizeof GuiDlgControls[0]), 440, 156,
};

static const SettingBox GUI_BOXES[] = {
    { GUIDLG_OPEN_AT_START, &eoptions, EOPT_OPEN_AT_START },
    { GUIDLG_HIDE_MENU_ON_LOAD, &eoptions, EOPT_HIDE_MENU_ON_LOAD },
    { GUIDLG_CONFIRM_EXIT, &goptions, GOPT_CONFIRM_EXIT },
    { GUIDLG_BLOCK_SCREENSAVER, &goptions, GOPT_BLOCK_SCREENSAVER },
};

intptr_t GuiDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        SettingBoxes_Fill(dlg, GUI_BOXES, 4);
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->id != SETDLG_CLOSE || event->code != PLAT_N_CLICKED)
            return 0;
        [[fallthrough]];
    case PLAT_DLG_CLOSE:
        SettingBoxes_Store(dlg, GUI_BOXES, 4);
        PlatDlg_End(dlg, 1);
        return 1;
    default:
        return 0;
    }
}

void GuiDlg_Show(void)
{
    PlatDlg_RunModal(&GuiDlgTemplate, GuiDlg_Proc, nullptr, nullptr);
}
