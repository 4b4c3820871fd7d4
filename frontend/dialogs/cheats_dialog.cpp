// The "Add Cheat" dialog: the RAM search with its candidates on the left, the cheat list
// and its fields on the right.
#include "frontend/dialogs/cheats_dialog.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cheat.h"
#include "core/driver.h"
#include "core/ramsearch.h"
#include "frontend/msglog.h"
#include "frontend/sound.h"
#include "platform/plat_ui.h"

// Runs a modal dialog that narrows down RAM addresses by repeated searches and edits the cheat
// list. CheatDlg_Show checks the loaded game, then CheatDlg_Proc receives the events: init fills
// the controls, commands go to CheatDlg_Command and the scroll bar to CheatDlg_ScrollResults. The
// core keeps the candidates and cheats, and the list boxes are filled from it through row
// callbacks. State lives in file-level variables, so one dialog can be open at a time, and
// cheatDlgWindow must be set before a result row is added. The search kind, V1 and V2 outlast the
// dialog and are shown again at the next opening.
int cheatDlgSearchKind;
// The search operands, stored at each edit of their fields, so a search reads these and not the
// controls.
uint8_t cheatDlgV1, cheatDlgV2;

// Held while the dialog is open.
static PlatDlg *cheatDlgWindow;
// Serves both as the index in the Cheat_ calls and as the row in the list box, so the two must
// stay in the same order.
static int cheatDlgSelected = -1;            // the selected cheat, -1 none
// Taken from Search_Count by CheatDlg_FillResults; scrolling relies on it until the next refill.
static int cheatDlgCount;                    // candidates
// The scroll position p shows candidate p + 32768 on row 0, so that up to 65,536
// candidates fit the bar's signed 16-bit range.
static int cheatDlgScroll = -32768;
// The position that puts the last candidate on the bottom row; equal to the minimum when the
// candidates fit on one page.
static int cheatDlgScrollMax = -32768;

static constexpr int SCROLL_BASE = 32768;

// The keys the result list answers (DIK codes).
enum {
    CHEATDLG_KEY_HOME = 0xC7,
    CHEATDLG_KEY_UP = 0xC8,
    CHEATDLG_KEY_PAGE_UP = 0xC9,
    CHEATDLG_KEY_END = 0xCF,
    CHEATDLG_KEY_DOWN = 0xD0,
    CHEATDLG_KEY_PAGE_DOWN = 0xD1,
};

// clang-format off
static const PlatControl CheatDlgControls[] = {
    // kind               id                    text                       x    y    w    h  style
    { PLAT_CTL_LISTBOX,   CHEATDLG_RESULTS,     "",                        8,   8, 150, 412, PLAT_CS_NOTIFY },
    { PLAT_CTL_SCROLLBAR, CHEATDLG_SCROLL,      "",                      160,   8,  16, 412, PLAT_CS_VERT },
    { PLAT_CTL_STATIC,    0,                    "V1:",                   186,  11,  28,  20, 0 },
    { PLAT_CTL_EDIT,      CHEATDLG_V1,          "",                      216,   8,  50,  22, 0 },
    { PLAT_CTL_STATIC,    0,                    "V2:",                   186,  37,  28,  20, 0 },
    { PLAT_CTL_EDIT,      CHEATDLG_V2,          "",                      216,  34,  50,  22, 0 },
    { PLAT_CTL_RADIO,     115,                  "O==V1 &&&& C==V2",      186,  66, 184,  22, PLAT_CS_GROUP },
    { PLAT_CTL_RADIO,     116,                  "O==V1 &&&& |O-C|==V2",  186,  90, 184,  22, 0 },
    { PLAT_CTL_RADIO,     117,                  "|O-C|==V2",             186, 114, 184,  22, 0 },
    { PLAT_CTL_RADIO,     118,                  "O!=C",                  186, 138, 184,  22, 0 },
    { PLAT_CTL_RADIO,     119,                  "Value decreased.",      186, 162, 184,  22, 0 },
    { PLAT_CTL_RADIO,     120,                  "Value increased.",      186, 186, 184,  22, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_SEARCH,      "&Do Search",            186, 220, 184,  26, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_RESET,       "&Reset Search",         186, 250, 184,  26, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_UNHIDE,      "&Unhide Excluded",      186, 280, 184,  26, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_REMEMBER,    "Set Original to Current", 186, 310, 184, 26, 0 },
    { PLAT_CTL_LISTBOX,   CHEATDLG_CHEATS,      "",                      384,   8, 228, 200, 0 },
    { PLAT_CTL_STATIC,    0,                    "Name:",                 384, 219,  64,  20, 0 },
    { PLAT_CTL_EDIT,      CHEATDLG_NAME,        "",                      450, 216, 162,  22, 0 },
    { PLAT_CTL_STATIC,    0,                    "Address:",              384, 245,  64,  20, 0 },
    { PLAT_CTL_EDIT,      CHEATDLG_ADDRESS,     "",                      450, 242,  60,  22, 0 },
    { PLAT_CTL_STATIC,    0,                    "Value:",                384, 271,  64,  20, 0 },
    { PLAT_CTL_EDIT,      CHEATDLG_VALUE,       "",                      450, 268,  60,  22, 0 },
    { PLAT_CTL_STATIC,    0,                    "Compare:",              384, 297,  64,  20, 0 },
    { PLAT_CTL_EDIT,      CHEATDLG_COMPARE,     "",                      450, 294,  60,  22, 0 },
    { PLAT_CTL_CHECK,     CHEATDLG_SUBSTITUTE,  "Read Substitute",       384, 322, 160,  22, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_ADD,         "Add",                   384, 350,  72,  26, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_UPDATE,      "Update",                462, 350,  72,  26, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_DELETE,      "Delete",                540, 350,  72,  26, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_ADD_GENIE,   "Add Game Genie",        384, 382, 228,  26, 0 },
    { PLAT_CTL_STATIC,    0,
      "To add a Game Genie code, type the code into the \"Name\" field, and hit \"Add Game Genie\".",
                                                                           8, 426, 500,  36, 0 },
    { PLAT_CTL_BUTTON,    CHEATDLG_CLOSE,       "Close",                 520, 456,  92,  26, 0 },
};
// clang-format on

const PlatDlgTemplate CheatDlgTemplate = {
    "ADDCHEAT", "Add Cheat", CheatDlgControls,
    (int)(sizeof CheatDlgControls / sizeof CheatDlgControls[0]), 620, 490,
};

// ---- Numbers in the fields -----------------------------------------------------------------

uint16_t CheatDlg_ParseHex4(const char *text)
{
    // The width of 4 counts every character read, so "80001" gives 0x8000. Reading stops at the
    // first character that is no hex digit: "12G" gives 0x12.
    unsigned value = 0;
    if (!text || std::sscanf(text, "%4x", &value) != 1)
        return 0;
    return (uint16_t)value;
}

int CheatDlg_ParseInt(const char *text)
{
    // "%d" without its undefined overflow: a number beyond int saturates.
    if (!text)
        return 0;
    char *end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // No digits were found, as in an empty field or "abc": the result is 0.
    if (end == text)
        return 0;
    return (int)std::clamp<long long>(value, INT_MIN, INT_MAX);
}

uint8_t CheatDlg_ParseByte(const char *text)
{
    // Keeps the low 8 bits, so 256 becomes 0, 300 becomes 44 and -1 becomes 255.
    return (uint8_t)(CheatDlg_ParseInt(text) & 0xFF);
}

const char *CheatDlg_FormatByte(uint8_t value)
{
    // One buffer shared by all calls: the text is valid until the next call overwrites it.
    static char text[8];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
}

static void CheatDlg_FieldText(PlatDlg *dlg, int id, char *text, int max)
{
    PlatCtl_GetText(dlg, id, text, max);
}

// ---- The cheat list ------------------------------------------------------------------------

int CheatDlg_OnCheatRow(const char *name, uint32_t address, uint8_t value, int32_t compare,
                        int32_t enabled, int32_t substitute, void *user)
{
    (void)address;
    (void)value;
    (void)compare;
    (void)substitute;
    char row[CHEATDLG_NAME_MAX + 2048];
    // The leading sign shows the enabled state, so a toggle becomes visible when the list is
    // filled again. A name too long for the row is cut.
    std::snprintf(row, sizeof row, "%s %s", enabled ? "+" : "-", name);
    PlatList_Add(static_cast<PlatDlg *>(user), CHEATDLG_CHEATS, row);
    return 1;
}

void CheatDlg_FillCheats(PlatDlg *dlg)
{
    // Cleared first because the walk adds a row for each cheat it reports and would otherwise
    // double the list. The selection is not restored here; CheatDlg_Refill does that.
    PlatList_Clear(dlg, CHEATDLG_CHEATS);
    Cheat_ForEach(CheatDlg_OnCheatRow, dlg);
}

void CheatDlg_EnableEdit(PlatDlg *dlg, int flag)
{
    // Update and Delete work on the selected cheat, so both are switched together when a cheat is
    // shown or deleted.
    PlatCtl_Enable(dlg, CHEATDLG_UPDATE, flag != 0);
    PlatCtl_Enable(dlg, CHEATDLG_DELETE, flag != 0);
}

int CheatDlg_AddAndConfirm(PlatDlg *owner, const char *name, uint32_t address, uint8_t value)
{
    (void)owner;
    // Adds the cheat with compare -1, meaning no compare value, and without read substitution. A
    // return of 0 means it was not added; otherwise the message box's result is returned.
    if (!Cheat_Add(name, address, value, -1, 0))
        return 0;
    return PlatUi_MessageBox("Cheat Added", "Cheat Added", PLAT_MB_OK, PLAT_MB_ICON_INFO, false);
}

static void CheatDlg_Refill(PlatDlg *dlg)
{
    CheatDlg_FillCheats(dlg);
    // The rebuilt list gets its selection back from cheatDlgSelected, so after an Add the earlier
    // choice stays selected, not the new cheat.
    if (cheatDlgSelected >= 0)
        PlatList_SetSel(dlg, CHEATDLG_CHEATS, cheatDlgSelected);
}

static void CheatDlg_ShowCheat(PlatDlg *dlg, int index)
{
    const char *name = nullptr;
    uint32_t address = 0;
    uint8_t value = 0;
    int32_t compare = -1, substitute = 0;
    // On failure the fields, the buttons and the selection all stay as they were. The enabled
    // state is not asked for, since no field shows it.
    if (!Cheat_Get(index, &name, &address, &value, &compare, nullptr, &substitute))
        return;
    cheatDlgSelected = index;
    CheatDlg_EnableEdit(dlg, 1);
    char text[16];
    PlatCtl_SetText(dlg, CHEATDLG_NAME, name);
    std::snprintf(text, sizeof text, "%04X", (unsigned)address);
    PlatCtl_SetText(dlg, CHEATDLG_ADDRESS, text);
    PlatCtl_SetText(dlg, CHEATDLG_VALUE, CheatDlg_FormatByte(value));
    // A compare of -1 is shown as an empty field, and CheatDlg_ReadFields turns an empty field
    // back into -1, so showing and then updating a cheat keeps it without a compare value.
    if (compare >= 0)
        std::snprintf(text, sizeof text, "%d", (int)compare);
    else
        text[0] = 0;
    PlatCtl_SetText(dlg, CHEATDLG_COMPARE, text);
    PlatCtl_SetCheck(dlg, CHEATDLG_SUBSTITUTE, substitute != 0);
}

// The fields as a cheat: name, address, value, compare (-1 when the field is empty) and
// whether it substitutes reads.
struct CheatDlgFields {
    char name[CHEATDLG_NAME_MAX + 1];
    uint16_t address;
    uint8_t value;
    int32_t compare;
    int32_t substitute;
};

static void CheatDlg_ReadFields(PlatDlg *dlg, CheatDlgFields *fields)
{
    // Shared by the address and both number fields, so CHEATDLG_NUMBER_MAX must not exceed
    // CHEATDLG_ADDRESS_MAX.
    char text[CHEATDLG_ADDRESS_MAX + 1];
    CheatDlg_FieldText(dlg, CHEATDLG_NAME, fields->name, sizeof fields->name);
    CheatDlg_FieldText(dlg, CHEATDLG_ADDRESS, text, sizeof text);
    fields->address = CheatDlg_ParseHex4(text);
    CheatDlg_FieldText(dlg, CHEATDLG_VALUE, text, CHEATDLG_NUMBER_MAX + 1);
    fields->value = CheatDlg_ParseByte(text);
    CheatDlg_FieldText(dlg, CHEATDLG_COMPARE, text, CHEATDLG_NUMBER_MAX + 1);
    // An empty field and "0" differ: the first gives -1, no compare value, the second a compare
    // with 0.
    fields->compare = text[0] ? CheatDlg_ParseInt(text) : -1;
    fields->substitute = PlatCtl_GetCheck(dlg, CHEATDLG_SUBSTITUTE) ? 1 : 0;
}

static void CheatDlg_Add(PlatDlg *dlg)
{
    CheatDlgFields fields;
    CheatDlg_ReadFields(dlg, &fields);
    Cheat_Add(fields.name, fields.address, fields.value, fields.compare, fields.substitute);
    CheatDlg_Refill(dlg);
}

static void CheatDlg_Update(PlatDlg *dlg)
{
    // Guards the index even though the button is disabled while nothing has been selected.
    if (cheatDlgSelected < 0)
        return;
    CheatDlgFields fields;
    CheatDlg_ReadFields(dlg, &fields);
    // Reads the index chosen in the list, not the name, so renaming a cheat changes that same
    // entry.
    Cheat_Modify(cheatDlgSelected, fields.name, fields.address, fields.value, fields.compare, -1,
                 fields.substitute);
    CheatDlg_Refill(dlg);
}

static void CheatDlg_Delete(PlatDlg *dlg)
{
    if (cheatDlgSelected < 0)
        return;
    // The core entry and its row go together, both before cheatDlgSelected is reset, because both
    // calls need the old index.
    Cheat_Delete(cheatDlgSelected);
    PlatList_Delete(dlg, CHEATDLG_CHEATS, cheatDlgSelected);
    // The cheats behind the deleted one move up by one, so keeping the index would silently select
    // a different cheat.
    cheatDlgSelected = -1;
    PlatList_SetSel(dlg, CHEATDLG_CHEATS, -1);
    // Relies on the ids from CHEATDLG_NAME to CHEATDLG_COMPARE being consecutive and belonging to
    // the edit fields; a new id placed between them would be cleared too.
    for (int id = CHEATDLG_NAME; id <= CHEATDLG_COMPARE; id++)
        PlatCtl_SetText(dlg, id, "");
    PlatCtl_SetCheck(dlg, CHEATDLG_SUBSTITUTE, false);
    CheatDlg_EnableEdit(dlg, 0);
}

static void CheatDlg_AddGameGenie(PlatDlg *dlg)
{
    char code[CHEATDLG_NAME_MAX + 1];
    CheatDlg_FieldText(dlg, CHEATDLG_NAME, code, sizeof code);
    // These hold no value until the decoding succeeds, so they must not be used before the check
    // below.
    uint32_t address;
    uint8_t value;
    int32_t compare;
    if (!Cheat_DecodeGameGenie(code, &address, &value, &compare))
        return;
    // The code's own text becomes the cheat's name. The final 1 makes it substitute reads, as a
    // Game Genie does by replacing bytes the console reads from the cartridge.
    Cheat_Add(code, address, value, compare, 1);
    CheatDlg_Refill(dlg);
}

// ---- The search and its results -------------------------------------------------------------

static int CheatDlg_ResultRow(uint32_t address, uint8_t remembered, uint8_t current, int at)
{
    char row[32];
    // Address 0x00A5 with 12 remembered and 200 current gives "00A5:012:200".
    // CheatDlg_ResultSelected takes the address from the front of this text, so it must stay
    // first.
    std::snprintf(row, sizeof row, "%04X:%03d:%03d", (unsigned)address, remembered, current);
    // The search callbacks carry no user pointer, which is why the window comes from
    // cheatDlgWindow. A position of -1 appends the row.
    PlatList_Insert(cheatDlgWindow, CHEATDLG_RESULTS, at, row);
    return 1;
}

int CheatDlg_OnResultAppend(uint32_t address, uint8_t remembered, uint8_t current)
{
    return CheatDlg_ResultRow(address, remembered, current, -1);
}

int CheatDlg_OnResultInsertFirst(uint32_t address, uint8_t remembered, uint8_t current)
{
    // Used for scrolling up a line, after the bottom row was deleted to make room.
    return CheatDlg_ResultRow(address, remembered, current, 0);
}

int CheatDlg_OnResultInsertLast(uint32_t address, uint8_t remembered, uint8_t current)
{
    // Used for scrolling down a line: with the top row deleted 23 rows are left, so index 23 is
    // the end of the list.
    return CheatDlg_ResultRow(address, remembered, current, CHEATDLG_ROWS - 1);
}

void CheatDlg_FillResults(void)
{
    PlatDlg *dlg = cheatDlgWindow;
    // Counted again on each fill, since every search button can change the candidates; the view
    // then returns to the first one.
    cheatDlgCount = Search_Count();
    cheatDlgScroll = -SCROLL_BASE;
    PlatList_Clear(dlg, CHEATDLG_RESULTS);
    Search_GetRange(0, CHEATDLG_ROWS - 1, CheatDlg_OnResultAppend);
    // With 100 candidates this is 100 - 24 - 32768 = -32692, whose page shows candidates 76 to 99.
    // With fewer than 24 the max keeps it at -32768, so the bar cannot move.
    cheatDlgScrollMax = std::max(cheatDlgCount - CHEATDLG_ROWS - SCROLL_BASE, -SCROLL_BASE);
    PlatRange_Set(dlg, CHEATDLG_SCROLL, -SCROLL_BASE, cheatDlgScrollMax, 1);
    PlatRange_SetPos(dlg, CHEATDLG_SCROLL, -SCROLL_BASE);
}

// The 24 candidates from the scroll position on, and the bar at that position.
static void CheatDlg_ShowPage(PlatDlg *dlg)
{
    PlatRange_SetPos(dlg, CHEATDLG_SCROLL, cheatDlgScroll);
    PlatList_Clear(dlg, CHEATDLG_RESULTS);
    // Turns the bar position back into a candidate index: -32768 is candidate 0 and -32692 is
    // candidate 76.
    int first = cheatDlgScroll + SCROLL_BASE;
    Search_GetRange(first, first + CHEATDLG_ROWS - 1, CheatDlg_OnResultAppend);
}

static void CheatDlg_ScrollResults(PlatDlg *dlg, int code, int pos)
{
    // Less than a full page has nowhere to scroll, and the line steps below count on 24 rows being
    // present.
    if (cheatDlgCount < CHEATDLG_ROWS)
        return;
    switch (code) {
    case PLAT_SB_LINEUP:
        if (cheatDlgScroll > -SCROLL_BASE) {
            cheatDlgScroll--;
            // A line step exchanges a single row instead of rebuilding the page. Deleting before
            // inserting keeps the list at 24 rows.
            PlatList_Delete(dlg, CHEATDLG_RESULTS, CHEATDLG_ROWS - 1);
            int first = cheatDlgScroll + SCROLL_BASE;
            Search_GetRange(first, first, CheatDlg_OnResultInsertFirst);
        }
        PlatRange_SetPos(dlg, CHEATDLG_SCROLL, cheatDlgScroll);
        return;
    case PLAT_SB_LINEDOWN:
        if (cheatDlgScroll < cheatDlgScrollMax) {
            cheatDlgScroll++;
            PlatList_Delete(dlg, CHEATDLG_RESULTS, 0);
            // The candidate that comes into view at the bottom: moving from -32768 to -32767
            // fetches index 1 + 23 = 24.
            int last = cheatDlgScroll + SCROLL_BASE + CHEATDLG_ROWS - 1;
            Search_GetRange(last, last, CheatDlg_OnResultInsertLast);
        }
        // Set even when the position did not change, so the bar agrees with the list at either end
        // of the range.
        PlatRange_SetPos(dlg, CHEATDLG_SCROLL, cheatDlgScroll);
        return;
    case PLAT_SB_PAGEUP:
        // The page steps stop at the ends of the range, so a step from candidate 10 goes to 0 and
        // not to -14.
        cheatDlgScroll = std::max(cheatDlgScroll - CHEATDLG_ROWS, -SCROLL_BASE);
        break;
    case PLAT_SB_PAGEDOWN:
        cheatDlgScroll = std::min(cheatDlgScroll + CHEATDLG_ROWS, cheatDlgScrollMax);
        break;
    case PLAT_SB_TOP:
        cheatDlgScroll = -SCROLL_BASE;
        break;
    case PLAT_SB_BOTTOM:
        cheatDlgScroll = cheatDlgScrollMax;
        break;
    case PLAT_SB_THUMBTRACK:
    case PLAT_SB_THUMBPOSITION:
        // The cast reads the low 16 bits as signed, so a position delivered as 32768 and one
        // delivered as -32768 both mean candidate 0.
        cheatDlgScroll = (int16_t)pos;
        break;
    default:
        // Other scroll codes leave both position and list alone, skipping the page rebuild below.
        return;
    }
    CheatDlg_ShowPage(dlg);
}

static void CheatDlg_ResultSelected(PlatDlg *dlg, int row)
{
    if (row < 0)
        return;
    // strncpy adds no 0 byte when the row is longer than the limit; the zeroed last element ends
    // the string.
    char address[CHEATDLG_ADDRESS_MAX + 1] = {};
    std::strncpy(address, PlatList_GetText(dlg, CHEATDLG_RESULTS, row), CHEATDLG_ADDRESS_MAX);
    PlatCtl_SetText(dlg, CHEATDLG_ADDRESS, address);
}

// Keys reach the procedure only while the result list has the focus. Page Up, Page Down,
// End and Home scroll; Up on row 0 and Down on row 23 scroll by a line, other Up and Down
// presses move the selection; every other key is swallowed.
static void CheatDlg_ResultKey(PlatDlg *dlg, int dik)
{
    // Without a selection this is -1: Up then does nothing, while Down selects row 0 if the list
    // has any rows.
    int row = PlatList_GetSel(dlg, CHEATDLG_RESULTS);
    int rows = PlatList_Count(dlg, CHEATDLG_RESULTS);
    switch (dik) {
    case CHEATDLG_KEY_PAGE_UP: CheatDlg_ScrollResults(dlg, PLAT_SB_PAGEUP, 0); break;
    case CHEATDLG_KEY_PAGE_DOWN: CheatDlg_ScrollResults(dlg, PLAT_SB_PAGEDOWN, 0); break;
    case CHEATDLG_KEY_END: CheatDlg_ScrollResults(dlg, PLAT_SB_BOTTOM, 0); break;
    case CHEATDLG_KEY_HOME: CheatDlg_ScrollResults(dlg, PLAT_SB_TOP, 0); break;
    case CHEATDLG_KEY_UP:
        if (row == 0)
            CheatDlg_ScrollResults(dlg, PLAT_SB_LINEUP, 0);
        else if (row > 0) {
            // The address field is set by a direct call, so it follows the new row without
            // depending on a selection event.
            PlatList_SetSel(dlg, CHEATDLG_RESULTS, row - 1);
            CheatDlg_ResultSelected(dlg, row - 1);
        }
        break;
    case CHEATDLG_KEY_DOWN:
        if (row == CHEATDLG_ROWS - 1)
            CheatDlg_ScrollResults(dlg, PLAT_SB_LINEDOWN, 0);
        else if (row + 1 < rows) {
            PlatList_SetSel(dlg, CHEATDLG_RESULTS, row + 1);
            CheatDlg_ResultSelected(dlg, row + 1);
        }
        break;
    default:
        break;
    }
}

static void CheatDlg_SearchButton(int id)
{
    switch (id) {
    case CHEATDLG_RESET: Search_Reset(); break;
    case CHEATDLG_SEARCH: Search_Filter(cheatDlgSearchKind, cheatDlgV1, cheatDlgV2); break;
    case CHEATDLG_UNHIDE: Search_ClearExclusions(); break;
    // CheatDlg_Command passes four ids to this function, so the default stands for
    // CHEATDLG_REMEMBER; a fifth button would need its own case.
    default: Search_RememberCurrent(); break;
    }
    CheatDlg_FillResults();
}

// ---- The procedure ---------------------------------------------------------------------------

static void CheatDlg_Init(PlatDlg *dlg)
{
    // Must come before CheatDlg_FillResults, whose row callbacks write to this window.
    cheatDlgWindow = dlg;
    // The variable outlives the dialog and may still hold the selection of the previous opening.
    cheatDlgSelected = -1;
    CheatDlg_EnableEdit(dlg, 0);
    PlatCtl_LimitText(dlg, CHEATDLG_NAME, CHEATDLG_NAME_MAX);
    PlatCtl_LimitText(dlg, CHEATDLG_ADDRESS, CHEATDLG_ADDRESS_MAX);
    PlatCtl_LimitText(dlg, CHEATDLG_VALUE, CHEATDLG_NUMBER_MAX);
    PlatCtl_LimitText(dlg, CHEATDLG_COMPARE, CHEATDLG_NUMBER_MAX);
    // Both bytes are copied first because setting an edit's text can raise a change event, and the
    // handler of that event writes cheatDlgV1 and cheatDlgV2.
    uint8_t v1 = cheatDlgV1, v2 = cheatDlgV2;
    PlatCtl_SetText(dlg, CHEATDLG_V1, CheatDlg_FormatByte(v1));
    PlatCtl_SetText(dlg, CHEATDLG_V2, CheatDlg_FormatByte(v2));
    CheatDlg_FillResults();
    // Kind 0 is the first radio button and the others follow by id. The clamp makes a stored kind
    // outside the range still mark an existing button.
    int kind = std::clamp(cheatDlgSearchKind, 0, CHEATDLG_KIND_LAST - CHEATDLG_KIND_FIRST);
    PlatCtl_CheckRadio(dlg, CHEATDLG_KIND_FIRST, CHEATDLG_KIND_LAST, CHEATDLG_KIND_FIRST + kind);
    CheatDlg_FillCheats(dlg);
}

static void CheatDlg_Command(PlatDlg *dlg, const PlatDlgEvent *event)
{
    int id = event->id;
    // The radio ids must be consecutive and in the order of the search kinds, as the difference
    // from the first id is passed to Search_Filter.
    if (id >= CHEATDLG_KIND_FIRST && id <= CHEATDLG_KIND_LAST) {
        if (event->code == PLAT_N_CLICKED)
            cheatDlgSearchKind = id - CHEATDLG_KIND_FIRST;
        return;
    }
    switch (id) {
    case CHEATDLG_V1:
    case CHEATDLG_V2:
        // Stored at each change, so the next search uses what the field shows; an emptied field
        // counts as 0.
        if (event->code == PLAT_N_CHANGE) {
            char text[32];
            CheatDlg_FieldText(dlg, id, text, sizeof text);
            (id == CHEATDLG_V1 ? cheatDlgV1 : cheatDlgV2) = CheatDlg_ParseByte(text);
        }
        return;
    case CHEATDLG_RESULTS:
        // The meaning of pos depends on the code: a row for PLAT_N_SELCHANGE, a key code for
        // PLAT_N_KEY.
        if (event->code == PLAT_N_SELCHANGE)
            CheatDlg_ResultSelected(dlg, event->pos);
        else if (event->code == PLAT_N_KEY)
            CheatDlg_ResultKey(dlg, event->pos);
        return;
    case CHEATDLG_CHEATS:
        if (event->code == PLAT_N_SELCHANGE && event->pos >= 0) {
            CheatDlg_ShowCheat(dlg, event->pos);
        } else if (event->code == PLAT_N_DBLCLK && event->pos >= 0) {
            // Set before the refill so that the double-clicked row is selected again once its sign
            // has changed.
            cheatDlgSelected = event->pos;
            Cheat_ToggleEnabled(event->pos);
            CheatDlg_Refill(dlg);
        }
        return;
    default:
        break;
    }
    // What is left are the buttons and the check box, which act on a click. The check box falls to
    // the default below, as its state is read when a cheat is added or updated.
    if (event->code != PLAT_N_CLICKED)
        return;
    switch (id) {
    case CHEATDLG_RESET:
    case CHEATDLG_SEARCH:
    case CHEATDLG_UNHIDE:
    case CHEATDLG_REMEMBER: CheatDlg_SearchButton(id); break;
    case CHEATDLG_ADD: CheatDlg_Add(dlg); break;
    case CHEATDLG_UPDATE: CheatDlg_Update(dlg); break;
    case CHEATDLG_DELETE: CheatDlg_Delete(dlg); break;
    case CHEATDLG_ADD_GENIE: CheatDlg_AddGameGenie(dlg); break;
    case CHEATDLG_CLOSE: PlatDlg_End(dlg, 0); break;
    default: break;
    }
}

intptr_t CheatDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    // Returns 1 for each event kind handled here, even if the event changed nothing, and 0 for the
    // others.
    switch (event->kind) {
    case PLAT_DLG_INIT:
        CheatDlg_Init(dlg);
        return 1;
    case PLAT_DLG_COMMAND:
        CheatDlg_Command(dlg, event);
        return 1;
    case PLAT_DLG_SCROLL:
        if (event->id == CHEATDLG_SCROLL)
            CheatDlg_ScrollResults(dlg, event->code, event->pos);
        return 1;
    case PLAT_DLG_CLOSE:
        // Closing the window ends the dialog with the same result, 0, as the Close button.
        PlatDlg_End(dlg, 0);
        return 1;
    case PLAT_DLG_DESTROY:
        // Cleared only by the dialog it points to, so the destruction of another one cannot detach
        // the current window.
        if (cheatDlgWindow == dlg)
            cheatDlgWindow = nullptr;
        return 1;
    default:
        return 0;
    }
}

void CheatDlg_Show(PlatDlg *owner)
{
    // Has to come before the test of the game's kind, which reads through this pointer.
    if (!loadedGame) {
        MsgLog_Error("You must have a game loaded before you can manipulate cheats.");
        return;
    }
    if (loadedGame->kind == GAME_KIND_NSF) {
        MsgLog_Error("Sorry, you can't cheat with NSFs.");
        return;
    }
    // Done before the dialog starts, since a modal run does not return here until the dialog has
    // ended.
    Snd_Silence();
    PlatDlg_RunModal(&CheatDlgTemplate, CheatDlg_Proc, owner, nullptr);
}
