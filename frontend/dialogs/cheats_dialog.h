#pragma once
// The "Add Cheat" dialog (ADDCHEAT), modal, opened by the main window's "&Cheats..." item.
// Its left half runs the RAM search and shows the candidates 24 at a time beside a scroll
// bar; its right half lists, adds, edits, deletes and toggles the game's cheats and adds
// Game Genie codes.

#include <cstdint>

#include "platform/plat_dlg.h"

enum {
    CHEATDLG_CLOSE = 106,
    CHEATDLG_UNHIDE = 107,                   // "&Unhide Excluded"
    CHEATDLG_RESULTS = 108,                  // the candidates, 24 rows; keys reach the dialog
    CHEATDLG_V1 = 110,
    CHEATDLG_V2 = 111,
    CHEATDLG_RESET = 112,                    // "&Reset Search"
    CHEATDLG_SEARCH = 113,                   // "&Do Search"
    CHEATDLG_REMEMBER = 114,                 // "Set Original to Current"
    CHEATDLG_KIND_FIRST = 115,               // search kinds 0-5 are radios 115-120
    CHEATDLG_KIND_LAST = 120,
    CHEATDLG_SCROLL = 120,                   // the results' scroll bar shares the last radio's id
    CHEATDLG_NAME = 200,
    CHEATDLG_ADDRESS = 201,
    CHEATDLG_VALUE = 202,
    CHEATDLG_COMPARE = 203,
    CHEATDLG_SUBSTITUTE = 204,               // "Read Substitute"
    CHEATDLG_ADD = 250,
    CHEATDLG_UPDATE = 251,
    CHEATDLG_DELETE = 252,
    CHEATDLG_ADD_GENIE = 253,
    CHEATDLG_CHEATS = 300,                   // the cheat list
};

// Candidates shown at once.
constexpr int CHEATDLG_ROWS = 24;
// Characters the fields take: name, address, value, compare.
constexpr int CHEATDLG_NAME_MAX = 256;
constexpr int CHEATDLG_ADDRESS_MAX = 4;
constexpr int CHEATDLG_NUMBER_MAX = 3;

extern const PlatDlgTemplate CheatDlgTemplate;

// Kept for the whole run: the search kind (0-5, the radio last chosen) and V1, V2.
extern int cheatDlgSearchKind;
extern uint8_t cheatDlgV1, cheatDlgV2;

// No game: the error "You must have a game loaded before you can manipulate cheats."; an
// NSF game: "Sorry, you can't cheat with NSFs."; else runs the dialog (owner null: the
// main window).
void CheatDlg_Show(PlatDlg *owner);
intptr_t CheatDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);

// List 300 refilled with one "+ name" (enabled) or "- name" row per cheat.
void CheatDlg_FillCheats(PlatDlg *dlg);
int CheatDlg_OnCheatRow(const char *name, uint32_t address, uint8_t value, int32_t compare,
                        int32_t enabled, int32_t substitute, void *user);
// The open dialog's results from the first candidate on, with the scroll bar's range
// -32768 .. count - 24 - 32768 (at least -32768).
void CheatDlg_FillResults(void);
// A candidate row "AAAA:OOO:CCC" added at the end, inserted at row 0, inserted at row 23.
int CheatDlg_OnResultAppend(uint32_t address, uint8_t remembered, uint8_t current);
int CheatDlg_OnResultInsertFirst(uint32_t address, uint8_t remembered, uint8_t current);
int CheatDlg_OnResultInsertLast(uint32_t address, uint8_t remembered, uint8_t current);
// Enables or greys "Update" and "Delete".
void CheatDlg_EnableEdit(PlatDlg *dlg, int flag);
// Adds an enabled RAM-write cheat without compare value; on success shows "Cheat Added"
// and returns the box's answer, else 0.
int CheatDlg_AddAndConfirm(PlatDlg *owner, const char *name, uint32_t address, uint8_t value);

// The fields' numbers: "%4x" to 16 bits, "%d" to its low 8 bits, "%d"; text that does not
// parse gives 0. FormatByte: "%03d" in one static buffer.
uint16_t CheatDlg_ParseHex4(const char *text);
uint8_t CheatDlg_ParseByte(const char *text);
int CheatDlg_ParseInt(const char *text);
const char *CheatDlg_FormatByte(uint8_t value);
