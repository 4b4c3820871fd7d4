// "VIDEOCONFIG": the drawn area, the full-screen mode (with the custom row), the windowed
// size, filter and aspect, and the sync methods. Opening fills every control from its
// setting; closing stores them all back (there is no cancel), after which
// Display_ShowConfigDialog sets the display up again with them.
#include "frontend/dialogs/settings_dialogs.h"

#include <cstdio>

#include "frontend/app.h"
#include "frontend/common/blit.h"
#include "frontend/display.h"
#include "frontend/settings.h"

// clang-format off
static const PlatControl VideoDlgControls[] = {
    // kind            id                             text                                              x    y    w    h  style
    { PLAT_CTL_GROUP,  0,                             "Drawing Area",                                    8,   8, 384, 162, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_CLIP_SIDES,           "Clip left and right sides(8 columns on each).",  20,  30, 364,  20, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_NO_SPRITE_LIMIT,      "Allow more than 8 sprites per scanline.",        20,  54, 364,  20, 0 },
    { PLAT_CTL_STATIC, 0,                             "NTSC",                                          130,  82,  60,  20, 0 },
    { PLAT_CTL_STATIC, 0,                             "PAL",                                           220,  82,  60,  20, 0 },
    { PLAT_CTL_STATIC, 0,                             "First Line:",                                    20, 106, 100,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_NTSC_FIRST,           "",                                              130, 104,  60,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_EDIT,   VIDEODLG_PAL_FIRST,            "",                                              220, 104,  60,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_STATIC, 0,                             "Last Line:",                                     20, 134, 100,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_NTSC_LAST,            "",                                              130, 132,  60,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_EDIT,   VIDEODLG_PAL_LAST,             "",                                              220, 132,  60,  22, PLAT_CS_NUMBER },

    { PLAT_CTL_GROUP,  0,                             "Full Screen Settings",                            8, 178, 384, 342, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_FULLSCREEN,           "Full Screen",                                    20, 200, 200,  20, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_FULLSCREEN_ON_LOAD,   "Enter full screen mode after file is loaded.",   20, 224, 364,  20, 0 },
    { PLAT_CTL_STATIC, 0,                             "Video Mode:",                                    20, 254, 100,  20, 0 },
    { PLAT_CTL_COMBO,  VIDEODLG_MODE,                 "",                                              130, 252, 250,  22, 0 },
    { PLAT_CTL_STATIC, 0,                             "Sync Method:",                                   20, 282, 100,  20, 0 },
    { PLAT_CTL_COMBO,  VIDEODLG_FS_SYNC,              "",                                              130, 280, 250,  22, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_NO_ACCEL_FULLSCREEN,  "Disable hardware acceleration.",                 20, 308, 364,  20, 0 },
    { PLAT_CTL_GROUP,  0,                             "Custom Video Mode",                              20, 336, 360, 174, 0 },
    { PLAT_CTL_STATIC, 0,                             "Mode:",                                          32, 362,  44,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_CUSTOM_WIDTH,         "",                                               80, 360,  56,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_STATIC, 0,                             "x",                                             142, 362,  12,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_CUSTOM_HEIGHT,        "",                                              156, 360,  56,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_COMBO,  VIDEODLG_CUSTOM_BPP,           "",                                              222, 360,  56,  22, 0 },
    { PLAT_CTL_STATIC, 0,                             "bpp",                                           286, 362,  36,  20, 0 },
    { PLAT_CTL_RADIO,  VIDEODLG_SCALE,                "Scale dimensions by:",                           32, 390, 220,  20, PLAT_CS_GROUP },
    { PLAT_CTL_STATIC, 0,                             "X:",                                             56, 416,  18,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_CUSTOM_XSCALE,        "",                                               76, 414,  50,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_STATIC, 0,                             "Y:",                                            140, 416,  18,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_CUSTOM_YSCALE,        "",                                              160, 414,  50,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_RADIO,  VIDEODLG_STRETCH,              "Stretch to Fill Screen",                         32, 442, 220,  20, 0 },
    { PLAT_CTL_STATIC, 0,                             "Special scaler:",                                32, 474, 124,  20, 0 },
    { PLAT_CTL_COMBO,  VIDEODLG_CUSTOM_FILTER,        "",                                              160, 472, 120,  22, 0 },

    { PLAT_CTL_GROUP,  0,                             "Windowed Settings",                             404,   8, 348, 282, 0 },
    { PLAT_CTL_STATIC, 0,                             "Size Multiplier:",                              416,  32, 200,  20, 0 },
    { PLAT_CTL_STATIC, 0,                             "X:",                                            416,  58,  18,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_MUL_X,                "",                                              436,  56,  90,  22, 0 },
    { PLAT_CTL_STATIC, 0,                             "Y:",                                            540,  58,  18,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_MUL_Y,                "",                                              560,  56,  90,  22, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_INTEGER_SCALE,        "Force integral scaling factors.",               416,  86, 324,  20, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_FORCE_ASPECT,         "Force aspect ratio correction.",                416, 110, 324,  20, 0 },
    { PLAT_CTL_STATIC, 0,                             "Current Pixel Aspect Ratio:",                   416, 140, 300,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_ASPECT_W,             "",                                              416, 162,  90,  22, 0 },
    { PLAT_CTL_STATIC, 0,                             ":",                                             512, 164,  10,  20, 0 },
    { PLAT_CTL_EDIT,   VIDEODLG_ASPECT_H,             "",                                              526, 162,  90,  22, 0 },
    { PLAT_CTL_STATIC, 0,                             "Special scaler:",                               416, 196, 124,  20, 0 },
    { PLAT_CTL_COMBO,  VIDEODLG_WIN_FILTER,           "",                                              540, 194, 120,  22, 0 },
    { PLAT_CTL_STATIC, 0,                             "Sync Method:",                                  416, 224, 124,  20, 0 },
    { PLAT_CTL_COMBO,  VIDEODLG_WIN_SYNC,             "",                                              540, 222, 200,  22, 0 },
    { PLAT_CTL_CHECK,  VIDEODLG_NO_ACCEL_WINDOWED,    "Disable hardware acceleration.",                416, 252, 324,  20, 0 },

    { PLAT_CTL_BUTTON, SETDLG_CLOSE,                  "Close",                                         676, 496,  76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate VideoDlgTemplate = {
    "VIDEOCONFIG", "Video Configuration", VideoDlgControls,
    (int)(sizeof VideoDlgControls / sizeof VideoDlgControls[0]), 760, 528,
};

// The filter lists, in FILTER_ order.
static const char *const FILTER_NAMES[FILTER_COUNT] = {
    "<none>", "hq2x", "Scale2x", "hq3x", "Scale3x",
};
// The row number is the stored sync setting itself, so the order of these names must not change.
// The windowed list is filled with only the first three, which keeps "Double Buffering" a
// full-screen choice.
static const char *const SYNC_NAMES[4] = {
    "<none>", "Wait for VBlank", "Lazy wait for VBlank", "Double Buffering",
};
// Row i stands for 8 * (i + 1) bits per pixel. VideoDlg_Init and VideoDlg_Store convert between
// depth and row with that formula, so the entries have to stay in steps of 8 without gaps.
static const char *const BPP_NAMES[4] = { "8", "16", "24", "32" };

// A list filled with the names and showing the setting; a setting the list does not
// have shows the first entry.
static void VideoDlg_FillList(PlatDlg *dlg, int id, const char *const *names, int count,
                              int setting)
{
    for (int i = 0; i < count; i++)
        PlatList_Add(dlg, id, names[i]);
    // The row must equal the setting's value, because VideoDlg_Store writes the selected row back.
    // A setting out of range is therefore replaced by 0 on closing even when the user never
    // touched the list: with 3 names, a setting of 3 selects row 0.
    PlatList_SetSel(dlg, id, setting >= 0 && setting < count ? setting : 0);
}

// The selected entry; the first when none is.
static int VideoDlg_ListChoice(const PlatDlg *dlg, int id)
{
    int selection = PlatList_GetSel(dlg, id);
    // A negative selection must not reach the settings, which serve as row numbers. In the colour
    // depth formula, -1 would give 8 * (-1 + 1) = 0 bits.
    return selection < 0 ? 0 : selection;
}

static void VideoDlg_SetInt(PlatDlg *dlg, int id, int value)
{
    // The longest 32-bit value, "-2147483648", takes 11 characters and the terminator, so 16 is
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    PlatCtl_SetText(dlg, id, text);
}

// An unsigned field as the system reads it: text that is not such a number gives 0.
static unsigned VideoDlg_GetUInt(const PlatDlg *dlg, int id)
{
    // Callers can't tell an empty field from a typed 0. Clearing a "Last Line:" field, for
    // instance, gives 0, and VideoDlg_ReadLines then pulls the first line down to 0 as well.
    return PlatCtl_GetUInt(dlg, id, nullptr);
}

// Sets or clears the given bit and leaves the rest of the word as it was. That matters for
// eoptions, whose other bits belong to the timing and GUI dialogs, and for disvaccel, which holds
// two independent choices.
static void VideoDlg_SetBit(int *word, int bit, bool on)
{
    if (on)
        *word |= bit;
    else
        *word &= ~bit;
}

// Has to fill every control that VideoDlg_Store reads. Closing stores them all without asking what
// was edited, so a control left blank here would overwrite its setting with 0 or an unchecked
// state. A new control needs a line in both functions.
static void VideoDlg_Init(PlatDlg *dlg)
{
    PlatCtl_SetCheck(dlg, VIDEODLG_CLIP_SIDES, (eoptions & EOPT_CLIP_SIDES) != 0);
    PlatCtl_SetCheck(dlg, VIDEODLG_NO_SPRITE_LIMIT, (eoptions & EOPT_NO_SPRITE_LIMIT) != 0);
    VideoDlg_SetInt(dlg, VIDEODLG_NTSC_FIRST, srendline);
    VideoDlg_SetInt(dlg, VIDEODLG_NTSC_LAST, erendline);
    VideoDlg_SetInt(dlg, VIDEODLG_PAL_FIRST, srendlinep);
    VideoDlg_SetInt(dlg, VIDEODLG_PAL_LAST, erendlinep);

    // The two ids mark the ends of the radio range, so VIDEODLG_SCALE and VIDEODLG_STRETCH must
    // stay neighbours with no other control's id between them.
    PlatCtl_CheckRadio(dlg, VIDEODLG_SCALE, VIDEODLG_STRETCH,
                       (vmcf & VMODE_STRETCH) ? VIDEODLG_STRETCH : VIDEODLG_SCALE);
    VideoDlg_FillList(dlg, VIDEODLG_MODE, VIDEO_MODE_NAMES, VIDEO_MODE_COUNT, vgamode);
    VideoDlg_SetInt(dlg, VIDEODLG_CUSTOM_WIDTH, vmcx);
    VideoDlg_SetInt(dlg, VIDEODLG_CUSTOM_HEIGHT, vmcy);
    // Turns the depth into a row: 16 gives 16 / 8 - 1 = 1, and 32 gives 3. A depth that is no
    // multiple of 8 selects row 0 directly; 0 gives -1 and 40 gives 4, both of which
    // VideoDlg_FillList turns into row 0.
    VideoDlg_FillList(dlg, VIDEODLG_CUSTOM_BPP, BPP_NAMES, 4, vmcb % 8 == 0 ? vmcb / 8 - 1 : 0);
    VideoDlg_SetInt(dlg, VIDEODLG_CUSTOM_XSCALE, vmcxs);
    VideoDlg_SetInt(dlg, VIDEODLG_CUSTOM_YSCALE, vmcys);
    VideoDlg_FillList(dlg, VIDEODLG_CUSTOM_FILTER, FILTER_NAMES, FILTER_COUNT, vmspecial);
    VideoDlg_FillList(dlg, VIDEODLG_WIN_FILTER, FILTER_NAMES, FILTER_COUNT, winspecial);

    // Bit 0 of disvaccel turns acceleration off for the window and bit 1 for full screen;
    // VideoDlg_Store writes the same two masks.
    PlatCtl_SetCheck(dlg, VIDEODLG_NO_ACCEL_WINDOWED, (disvaccel & 1) != 0);
    PlatCtl_SetCheck(dlg, VIDEODLG_NO_ACCEL_FULLSCREEN, (disvaccel & 2) != 0);
    // The box is a request to go full screen on closing, whatever the display is now.
    PlatCtl_SetCheck(dlg, VIDEODLG_FULLSCREEN, false);
    PlatCtl_SetCheck(dlg, VIDEODLG_FULLSCREEN_ON_LOAD, (eoptions & EOPT_FULLSCREEN_ON_LOAD) != 0);
    PlatCtl_SetCheck(dlg, VIDEODLG_INTEGER_SCALE, (eoptions & EOPT_INTEGER_SCALE) != 0);
    PlatCtl_SetCheck(dlg, VIDEODLG_FORCE_ASPECT, (eoptions & EOPT_FORCE_ASPECT) != 0);
    // Six decimals are shown, but VideoDlg_GetDoubleText takes only the first 7 characters back.
    // 2.0 appears as "2.000000" and is read as "2.00000", which is the same number, while
    // 12.345678 comes back as 12.3456.
    VideoDlg_SetDoubleText(dlg, VIDEODLG_MUL_X, winsizemulx);
    VideoDlg_SetDoubleText(dlg, VIDEODLG_MUL_Y, winsizemuly);
    VideoDlg_SetDoubleText(dlg, VIDEODLG_ASPECT_W, saspectw987);
    VideoDlg_SetDoubleText(dlg, VIDEODLG_ASPECT_H, saspecth987);

    // The count of 3 leaves out the last name; the full-screen list below gets all 4.
    VideoDlg_FillList(dlg, VIDEODLG_WIN_SYNC, SYNC_NAMES, 3, winsync);
    VideoDlg_FillList(dlg, VIDEODLG_FS_SYNC, SYNC_NAMES, 4, fssync988);
}

// A line pair as typed: the last line at most 239, the first not after the last.
static void VideoDlg_ReadLines(const PlatDlg *dlg, int firstId, int lastId, int *first,
                               int *last)
{
    // Both numbers are unsigned, so there is no negative case and only upper bounds need checking.
    unsigned f = VideoDlg_GetUInt(dlg, firstId), l = VideoDlg_GetUInt(dlg, lastId);
    // The last line is limited before the first is compared with it, so one comparison bounds
    // both. Typed as 250 and 300, the pair becomes 239 and 239; in the other order the first line
    // would stay at 250.
    if (l > 239)
        l = 239;
    // A reversed pair is not swapped: first 20 with last 10 becomes 10 and 10, a single line.
    if (f > l)
        f = l;
    *first = (int)f;
    *last = (int)l;
}

// Copies every control into its setting. The order matters in two places: the line numbers must be
// stored before Main_ApplyRenderedLines, and the windowed filter, the two scaling options, the
// multipliers and the aspect before VideoDlg_FixScaling, which works on those variables and not on
// the controls.
static void VideoDlg_Store(const PlatDlg *dlg)
{
    VideoDlg_SetBit(&eoptions, EOPT_CLIP_SIDES, PlatCtl_GetCheck(dlg, VIDEODLG_CLIP_SIDES));
    VideoDlg_SetBit(&eoptions, EOPT_NO_SPRITE_LIMIT,
                    PlatCtl_GetCheck(dlg, VIDEODLG_NO_SPRITE_LIMIT));
    VideoDlg_ReadLines(dlg, VIDEODLG_NTSC_FIRST, VIDEODLG_NTSC_LAST, &srendline, &erendline);
    VideoDlg_ReadLines(dlg, VIDEODLG_PAL_FIRST, VIDEODLG_PAL_LAST, &srendlinep, &erendlinep);
    // Only the drawn lines are passed on here. The sprite limit bit is merely stored;
    // VideoDlg_ApplyEmulationOptions hands it to the picture unit.
    Main_ApplyRenderedLines();

    // One button of the pair is enough: when "Stretch to Fill Screen" is off, the bit is cleared
    // and the custom mode scales by the X and Y factors.
    VideoDlg_SetBit(&vmcf, VMODE_STRETCH, PlatCtl_GetCheck(dlg, VIDEODLG_STRETCH));
    vgamode = VideoDlg_ListChoice(dlg, VIDEODLG_MODE);
    // The custom row's numbers are checked when the mode is set up, which reports what
    // cannot work and falls back to the window.
    vmcx = (int)VideoDlg_GetUInt(dlg, VIDEODLG_CUSTOM_WIDTH);
    vmcy = (int)VideoDlg_GetUInt(dlg, VIDEODLG_CUSTOM_HEIGHT);
    // The inverse of the formula in VideoDlg_Init: row 1 gives 16 and row 3 gives 32. A stored
    // depth that the list could not show becomes 8 here.
    vmcb = 8 * (VideoDlg_ListChoice(dlg, VIDEODLG_CUSTOM_BPP) + 1);
    vmcxs = (int)VideoDlg_GetUInt(dlg, VIDEODLG_CUSTOM_XSCALE);
    vmcys = (int)VideoDlg_GetUInt(dlg, VIDEODLG_CUSTOM_YSCALE);
    vmspecial = VideoDlg_ListChoice(dlg, VIDEODLG_CUSTOM_FILTER);
    // Stored ahead of VideoDlg_FixScaling because the filter sets the smallest multiplier: with
    // hq2x or Scale2x a multiplier of 1 is raised to 2, with hq3x or Scale3x to 3.
    winspecial = VideoDlg_ListChoice(dlg, VIDEODLG_WIN_FILTER);
    VideoDlg_SetBit(&disvaccel, 1, PlatCtl_GetCheck(dlg, VIDEODLG_NO_ACCEL_WINDOWED));
    VideoDlg_SetBit(&disvaccel, 2, PlatCtl_GetCheck(dlg, VIDEODLG_NO_ACCEL_FULLSCREEN));
    // Since the box opens unchecked, closing without ticking it sets this to 0 even if the display
    // was full screen when the dialog opened.
    fullscreen = PlatCtl_GetCheck(dlg, VIDEODLG_FULLSCREEN) ? 1 : 0;
    VideoDlg_SetBit(&eoptions, EOPT_FULLSCREEN_ON_LOAD,
                    PlatCtl_GetCheck(dlg, VIDEODLG_FULLSCREEN_ON_LOAD));
    VideoDlg_SetBit(&eoptions, EOPT_INTEGER_SCALE, PlatCtl_GetCheck(dlg, VIDEODLG_INTEGER_SCALE));
    VideoDlg_SetBit(&eoptions, EOPT_FORCE_ASPECT, PlatCtl_GetCheck(dlg, VIDEODLG_FORCE_ASPECT));
    // These four values are raw until VideoDlg_FixScaling has run. An unreadable multiplier
    // arrives as 0.0; with no filter and no scaling option it ends as 0.1, and with integral
    // scaling as 1.
    winsizemulx = VideoDlg_GetDoubleText(dlg, VIDEODLG_MUL_X);
    winsizemuly = VideoDlg_GetDoubleText(dlg, VIDEODLG_MUL_Y);
    saspectw987 = VideoDlg_GetDoubleText(dlg, VIDEODLG_ASPECT_W);
    saspecth987 = VideoDlg_GetDoubleText(dlg, VIDEODLG_ASPECT_H);
    // The 0 makes the width lead, so under forced aspect the typed height is discarded and
    // computed anew. With X = 2, aspect 1:1 and no filter, Y becomes 2 * 256 / 240 * 3 / 4 = 1.6,
    // which integral scaling then rounds to 2.
    VideoDlg_FixScaling(0);

    winsync = VideoDlg_ListChoice(dlg, VIDEODLG_WIN_SYNC);
    fssync988 = VideoDlg_ListChoice(dlg, VIDEODLG_FS_SYNC);
}

// Settings change only on the closing path; until then the edits live in the controls alone. The
// result is 1 for an event handled here and 0 for the rest.
intptr_t VideoDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        VideoDlg_Init(dlg);
        return 1;
    case PLAT_DLG_COMMAND:
        // Edits, list choices and check boxes send commands too. They are left unhandled, as is
        // any notification from the "Close" button other than a click.
        if (event->id != SETDLG_CLOSE || event->code != PLAT_N_CLICKED)
            return 0;
        [[fallthrough]];
    case PLAT_DLG_CLOSE:
        // Must come before PlatDlg_End, because it reads the values out of the dialog's controls.
        VideoDlg_Store(dlg);
        PlatDlg_End(dlg, 1);
        return 1;
    default:
        return 0;
    }
}
