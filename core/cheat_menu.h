#pragma once
// The console cheat menu: a text-mode menu on a pair of streams (standard input and
// output for ConCheat_Run) over the cheat list and the RAM search. It lists, toggles,
// modifies and deletes cheats, adds cheats by address, Game Genie code or Pro Action
// Replay code, runs the search filters and makes a cheat of a found address. Nothing in
// the program calls it; it needs a loaded game (for the cheatable RAM) but no window.
//
// End of input ends the menu: a menu prompt then reads as "X", a list prompt as the end
// of the list without a choice, and a field as an empty line (it keeps its default, so a
// question is answered No and a half-typed entry adds or changes nothing).

#include <cstdint>
#include <cstdio>

// One row of a menu: a handler, or a further menu (an array ended by a row without text).
struct ConsoleMenuItem {
    const char *text;
    void (*handler)(void);
    const ConsoleMenuItem *subMenu;
    int isSubMenu;
};

extern const ConsoleMenuItem ConCheatMainMenu[];
extern const ConsoleMenuItem ConCheatNewMenu[];

// The numbered list pages at most this many items before it asks to go on.
constexpr int CON_PAGE_SIZE = 16;

// Search settings kept between runs: filter kind 0-5, V1, V2.
extern int conSearchKind;
extern uint8_t conSearchV1, conSearchV2;

// The main menu on standard input and output.
void ConCheat_Run(void);
// The same on the given streams (flushed after every prompt).
void ConCheat_RunOn(FILE *input, FILE *output);
// Lists the menu and runs its commands until "X" (or the end of input).
void ConCheat_Menu(const ConsoleMenuItem *menu);

// Reads a line of at most size - 1 characters, without its line feed (the rest of a longer
// line is dropped). 0 at the end of input (buffer empty).
int ConRead_Line(char *buffer, int size);
// A line of up to 31 characters; an empty line (or the end of input) keeps the default.
// Hex: "%04x" after an optional "$"; byte: "%u", low 8 bits; int: "%d"; yes/no: prints
// "(Y/N)[Y]: " or "(Y/N)[N]: " and takes y or n (either case) as its first character.
// Text that does not scan keeps the default.
uint32_t ConRead_Hex(uint32_t defaultValue);
uint8_t ConRead_Byte(uint8_t defaultValue);
int ConRead_Int(int defaultValue);
int ConRead_YesNo(int defaultValue);

// The numbered list: Reset starts it; Add prints an item ("%2d) %s"), first asking
// whether to go on when a page of 16 is full (1: go on adding, 0: the user stopped or
// chose an item); Pick asks for a choice on the last page and returns the chosen item's
// value or -1.
void ConPager_Reset(void);
int ConPager_Add(const char *text, int value);
int ConPager_Pick(void);
// final 0: the prompt between pages (1: next page); 1: the prompt after the last page.
int ConPager_Prompt(int final);

// The menus' commands.
void ConCheat_ListCheats(void);
void ConCheat_AddCheat(void);
void ConCheat_AddByAddress(uint32_t address, uint8_t value);
void ConCheat_AddGameGenie(void);
void ConCheat_AddPar(void);
void ConCheat_ResetSearch(void);
void ConCheat_Search(void);
void ConCheat_RememberCurrent(void);
void ConCheat_ClearExclusions(void);
void ConCheat_ShowResults(void);
// The list rows, into text (room for size bytes).
void ConCheat_PrintCheatRow(char *text, int size, const char *name, uint32_t address,
                            uint8_t value, int32_t compare, int32_t enabled, int32_t substitute);
void ConCheat_PrintResultRow(char *text, int size, uint32_t address, uint8_t remembered,
                             uint8_t current);
