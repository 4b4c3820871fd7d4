// The console cheat menu.
#include "core/cheat_menu.h"

#include <cctype>
#include <cstring>

#include "core/cheat.h"
#include "core/ramsearch.h"

// Runs the text menus through which cheats are listed, edited, added and searched for.
// ConCheat_RunOn sets the two streams, ConCheat_Menu prints a table of items and calls the chosen
// handler, and handlers ask their questions through the ConRead functions. Lists go through a
// small pager: a visitor hands each row to ConPager_Add, whose 0 ends the walk, and ConPager_Pick
// then gives the value of the chosen row. Streams, pager and the last search answers are shared
// statics, so one session runs at a time. Once input ends, each later read yields an empty line,
// which unwinds the menus.
int conSearchKind;
uint8_t conSearchV1, conSearchV2;

static FILE *conIn;
static FILE *conOut;
// Set once the input has ended; a command then no longer acts on what it read.
static int conInputEnded;

// The numbered list: items on the current page, their values (1-16), the choice.
static int conPageCount;
// Slot 0 stays unused, so the printed number is the index.
static int ConPageValues[CON_PAGE_SIZE + 1];
// Values are cheat indexes or addresses, where 0 is valid; hence -1 for no choice.
static int conPageChosen = -1;
// 1 while rows have been shown and the closing prompt is still owed.
static int conPageActive;

// Cheat names come from files of lines up to 2047 characters.
enum { CON_ROW_MAX = 2200, CON_NAME_MAX = 256, CON_FIELD_MAX = 32 };

// clang-format off
const ConsoleMenuItem ConCheatNewMenu[] = {
    // text                       handler                     sub-menu  is sub-menu
    { "Add Cheat",                ConCheat_AddCheat,          nullptr,  0 },
    { "Reset Search",             ConCheat_ResetSearch,       nullptr,  0 },
    { "Do Search",                ConCheat_Search,            nullptr,  0 },
    { "Set Original to Current",  ConCheat_RememberCurrent,   nullptr,  0 },
    { "Unhide Excluded",          ConCheat_ClearExclusions,   nullptr,  0 },
    { "Show Results",             ConCheat_ShowResults,       nullptr,  0 },
    { "Add Game Genie Cheat",     ConCheat_AddGameGenie,      nullptr,  0 },
    { "Add PAR Cheat",            ConCheat_AddPar,            nullptr,  0 },
    { nullptr,                    nullptr,                    nullptr,  0 },
};

// The entry with null text ends a table; ConCheat_Menu counts up to it. An item needs a handler,
// or a sub-menu with the flag set.
const ConsoleMenuItem ConCheatMainMenu[] = {
    { "List Cheats",              ConCheat_ListCheats,        nullptr,          0 },
    { "New Cheats...",            nullptr,                    ConCheatNewMenu,  1 },
    { nullptr,                    nullptr,                    nullptr,          0 },
};
// clang-format on

static const char *const SearchFilterNames[6] = {
    "O==V1 && C==V2", "O==V1 && |O-C|==V2", "|O-C|==V2", "O!=C", "Value decreased",
    "Value increased",
};

void ConCheat_Run(void)
{
    ConCheat_RunOn(stdin, stdout);
}

// Both streams must stay open for the whole call and are not closed here.
void ConCheat_RunOn(FILE *input, FILE *output)
{
    conIn = input;
    conOut = output;
    // The mark outlives a session, so without this a second run would return at once.
    conInputEnded = 0;
    ConCheat_Menu(ConCheatMainMenu);
    std::fflush(conOut);
}

// ---- Reading ----------------------------------------------------------------------

int ConRead_Line(char *buffer, int size)
{
    if (size <= 0)
        return 0;
    // The buffer is a valid empty string on every path from here, so callers may look at its first
    // character without testing the result.
    buffer[0] = 0;
    std::fflush(conOut);                     // the prompt before it has no line end
    // The end is remembered: after it the stream is not read again, even if it could deliver more.
    if (conInputEnded || !std::fgets(buffer, size, conIn)) {
        buffer[0] = 0;
        conInputEnded = 1;
        return 0;
    }
    char *end = std::strchr(buffer, '\n');
    if (end) {
        *end = 0;
    } else {
        // Longer than the field: the rest would otherwise answer the next prompt.
        int c;
        while ((c = std::fgetc(conIn)) != EOF && c != '\n') {
        }
    }
    return 1;
}

// Takes an optional "$" and stops after four characters, so "$12345" gives $1234. An empty line,
// or one that does not start with a number, keeps the default, as in the two functions below.
uint32_t ConRead_Hex(uint32_t defaultValue)
{
    char line[CON_FIELD_MAX];
    ConRead_Line(line, sizeof line);
    const char *digits = line[0] == '$' ? line + 1 : line;
    unsigned value;
    if (!line[0] || std::sscanf(digits, "%4x", &value) != 1)
        return defaultValue;
    return value;
}

// Read in decimal and cut to eight bits: 300 becomes 44.
uint8_t ConRead_Byte(uint8_t defaultValue)
{
    char line[CON_FIELD_MAX];
    ConRead_Line(line, sizeof line);
    unsigned value;
    if (!line[0] || std::sscanf(line, "%u", &value) != 1)
        return defaultValue;
    return uint8_t(value);
}

// Signed, so that -1 can be typed to remove a compare byte.
int ConRead_Int(int defaultValue)
{
    char line[CON_FIELD_MAX];
    ConRead_Line(line, sizeof line);
    int value;
    if (!line[0] || std::sscanf(line, "%d", &value) != 1)
        return defaultValue;
    return value;
}

// Any other answer, and the end of input, gives the default. The callers that add cheats pass 0,
// so an ended input cannot confirm one.
int ConRead_YesNo(int defaultValue)
{
    std::fprintf(conOut, "(Y/N)[%s]: ", defaultValue ? "Y" : "N");
    char line[CON_FIELD_MAX];
    ConRead_Line(line, sizeof line);
    if (line[0] == 'y' || line[0] == 'Y')
        return 1;
    if (line[0] == 'n' || line[0] == 'N')
        return 0;
    return defaultValue;
}

// ---- The menu ---------------------------------------------------------------------

void ConCheat_Menu(const ConsoleMenuItem *menu)
{
    int count = 0;
    while (menu[count].text)
        count++;
    for (;;) {
        std::fputs("\n", conOut);
        for (int i = 0; i < count; i++)
            std::fprintf(conOut, "%d) %s\n", i + 1, menu[i].text);
        std::fputs("D) Display Menu\nX) Return to Previous\n", conOut);
        // The inner loop asks again without printing the menu; leaving it with break prints the
        // menu anew, as after D or a finished command.
        for (;;) {
            char line[64];
            do {
                std::fputs("Command> ", conOut);
                // The end of input acts as X. Each menu level then returns in turn, as every
                // further read fails too.
                if (!ConRead_Line(line, sizeof line))
                    std::strcpy(line, "X");
            } while (!line[0]);
            // tolower needs a value in the range of unsigned char; a plain char could be negative.
            int c = std::tolower((unsigned char)line[0]);
            if (c == 'd')
                break;
            if (c == 'x')
                return;
            int number;
            if (std::sscanf(line, "%d", &number) == 1 && number >= 1 && number <= count) {
                const ConsoleMenuItem &item = menu[number - 1];
                // Sub-menus nest by recursion, and X in one comes back here to the menu above.
                if (item.isSubMenu)
                    ConCheat_Menu(item.subMenu);
                else
                    item.handler();
                break;
            }
            std::fputs("Invalid command.\n", conOut);
        }
    }
}

// ---- The numbered list --------------------------------------------------------------

void ConPager_Reset(void)
{
    // Must run before each list: the choice persists, and ConPager_Pick would otherwise return the
    // one from the previous list.
    conPageCount = 0;
    conPageChosen = -1;
    conPageActive = 0;
}

// Returns 1 to go on with the next page and 0 to stop, whether by choice, by S or by the end of
// input. The final form ends the list with any answer but a number below 1.
int ConPager_Prompt(int final)
{
    for (;;) {
        std::fputs(final ? " <'Enter' to make no selection or enter a number.> "
                         : " <'Enter' to continue, (S)top, or enter a number.> ",
                   conOut);
        char line[CON_FIELD_MAX];
        if (!ConRead_Line(line, sizeof line)) {
            conPageActive = 0;               // the end of input stops the list
            return 0;
        }
        if (!final && (line[0] == 's' || line[0] == 'S')) {
            conPageActive = 0;
            return 0;
        }
        int number;
        if (std::sscanf(line, "%d", &number) == 1) {
            // Zero and negative numbers are asked again. A number above the rows shown falls
            // through and acts like Enter: with 5 rows on the last page, 9 makes no selection.
            if (number < 1)
                continue;
            if (number <= conPageCount) {
                conPageChosen = ConPageValues[number];
                conPageActive = 0;
                return 0;
            }
        }
        if (final) {
            conPageActive = 0;
            return 0;
        }
        return 1;
    }
}

int ConPager_Add(const char *text, int value)
{
    // The prompt comes when one more row arrives, not when the page fills. A list of exactly one
    // page therefore goes straight to the final prompt and is not offered a next page.
    if (conPageCount == CON_PAGE_SIZE) {
        if (!ConPager_Prompt(0))
            return 0;
        // Numbering starts again at 1 and the old values are overwritten, so a number refers to
        // the page on screen alone.
        conPageCount = 0;
    }
    ConPageValues[++conPageCount] = value;
    std::fprintf(conOut, "%2d) %s\n", conPageCount, text);
    conPageActive = 1;
    return 1;
}

int ConPager_Pick(void)
{
    // Skipped when a choice or a stop already ended the list, or when no row was added; the result
    // is then the earlier choice or -1.
    if (conPageActive)
        ConPager_Prompt(1);
    return conPageChosen;
}

// ---- Cheats -------------------------------------------------------------------------

void ConCheat_PrintCheatRow(char *text, int size, const char *name, uint32_t address,
                            uint8_t value, int32_t compare, int32_t enabled, int32_t substitute)
{
    const char *flag = enabled ? "*" : " ";
    // The five blanks stand in for ":ccc " so that names line up: "*   $0712:005     - Lives"
    // under "*   $8123:005:026 - Lives".
    if (compare >= 0)
        std::snprintf(text, size, "%s   $%04x:%03d:%03d - %s", flag, (unsigned)address, value,
                      (int)compare, name);
    else
        std::snprintf(text, size, "%s   $%04x:%03d     - %s", flag, (unsigned)address, value,
                      name);
    // Overwrites the second of the three blanks after the flag, giving "* S $8123". The size test
    // keeps the write in front of the terminator.
    if (substitute && size > 3)
        text[2] = 'S';
}

// The counter runs over the whole list from 0, as Cheat_At counts, so the picked value can be
// passed to the cheat operations. With pages of 16, row 3 of the second page is index 18.
static int ConCheat_ListRow(const char *name, uint32_t address, uint8_t value, int32_t compare,
                            int32_t enabled, int32_t substitute, void *user)
{
    int *index = (int *)user;
    // Stored names have at most 2031 characters, so the row fits with its columns in front.
    char row[CON_ROW_MAX];
    ConCheat_PrintCheatRow(row, sizeof row, name, address, value, compare, enabled, substitute);
    return ConPager_Add(row, (*index)++);
}

// Each question shows the present setting and overwrites the local copy with the answer; nothing
// reaches the list before the last line.
static void ConCheat_Modify(int index)
{
    const char *name;
    uint32_t address;
    uint8_t value;
    int32_t compare, enabled, substitute;
    // The name is the list's own string, not a copy. It is printed before Cheat_Modify can free
    // it.
    if (!Cheat_Get(index, &name, &address, &value, &compare, &enabled, &substitute))
        return;
    char newName[CON_NAME_MAX];
    std::fprintf(conOut, "Name [%s]: ", name);
    ConRead_Line(newName, sizeof newName);
    std::fprintf(conOut, "Address [$%04x]: ", (unsigned)address);
    address = ConRead_Hex(address);
    std::fprintf(conOut, "Value [%03d]: ", value);
    value = ConRead_Byte(value);
    std::fprintf(conOut, "Compare [%3d]: ", (int)compare);
    // Typing -1 drops the compare byte. Other values are cut to a byte in Cheat_Modify.
    compare = ConRead_Int(compare);
    std::fprintf(conOut, "Type(0=Old Style, 1=Read Substitute) [%1d]: ", (int)substitute);
    substitute = ConRead_Int(substitute) != 0;
    std::fprintf(conOut, "Enable [%s]: ", enabled ? "Y" : "N");
    char line[CON_FIELD_MAX];
    ConRead_Line(line, sizeof line);
    if (line[0] == 'y' || line[0] == 'Y')
        enabled = 1;
    else if (line[0] == 'n' || line[0] == 'N')
        enabled = 0;
    // After the end, the remaining answers are mere defaults, so the whole edit is dropped and not
    // half of it stored.
    if (conInputEnded)
        return;
    // An empty answer becomes null, which keeps the old name; a name cannot be blanked this way.
    Cheat_Modify(index, newName[0] ? newName : nullptr, (int32_t)address, value, compare, enabled,
                 substitute);
}

void ConCheat_ListCheats(void)
{
    ConPager_Reset();
    int index = 0;
    Cheat_ForEach(ConCheat_ListRow, &index);
    // The walk over the list is over by now, so deleting the chosen cheat cannot disturb it.
    int chosen = ConPager_Pick();
    if (chosen < 0)
        return;
    std::fputs(" <(T)oggle status, (M)odify, or (D)elete this cheat.> ", conOut);
    char line[CON_FIELD_MAX];
    ConRead_Line(line, sizeof line);
    // An empty line or the end of input leaves a zero here, which matches no case, and the cheat
    // stays as it is.
    switch (std::tolower((unsigned char)line[0])) {
    case 'd':
        std::fputs(Cheat_Delete(chosen) ? "Cheat has been deleted.\n" : "Error deleting cheat!\n",
                   conOut);
        break;
    case 'm':
        ConCheat_Modify(chosen);
        break;
    case 't': {
        int enabled = Cheat_ToggleEnabled(chosen);
        if (enabled >= 0)
            std::fprintf(conOut, "Cheat %d %sabled.\n", chosen + 1, enabled ? "en" : "dis");
        break;
    }
    default:
        break;
    }
}

void ConCheat_AddCheat(void)
{
    ConCheat_AddByAddress(0, 0);
}

// The arguments are the defaults shown in the prompts, so a search result can be accepted with
// Enter.
void ConCheat_AddByAddress(uint32_t address, uint8_t value)
{
    char name[CON_NAME_MAX];
    std::fputs("Name: ", conOut);
    ConRead_Line(name, sizeof name);
    std::fprintf(conOut, "Address [$%04x]: ", (unsigned)address);
    address = ConRead_Hex(address);
    std::fprintf(conOut, "Value [%03d]: ", value);
    value = ConRead_Byte(value);
    std::fprintf(conOut, "Add cheat \"%s\" for address $%04x with value %03d?", name,
                 (unsigned)address, value);
    if (!ConRead_YesNo(0))
        return;
    // No compare and no substitution: the value is written to RAM each frame.
    std::fputs(Cheat_Add(name, address, value, -1, 0) ? "Cheat added.\n" : "Error adding cheat.\n",
               conOut);
}

// Game Genie codes become read substitutions; 8-digit codes say for themselves.
static void ConCheat_AddCode(int actionReplay)
{
    char name[CON_NAME_MAX], code[CON_NAME_MAX];
    std::fputs("Name: ", conOut);
    ConRead_Line(name, sizeof name);
    std::fputs("Code: ", conOut);
    ConRead_Line(code, sizeof code);
    std::fprintf(conOut, "Add cheat \"%s\" for code \"%s\"?", name, code);
    if (!ConRead_YesNo(0))
        return;
    uint32_t address;
    uint8_t value;
    // The preset 1 stands for Game Genie codes, whose decoder has no such output; the 8-digit
    // decoder overwrites it.
    int32_t compare, substitute = 1;
    int decoded = actionReplay
                      ? Cheat_DecodeActionReplay(code, &address, &value, &compare, &substitute)
                      : Cheat_DecodeGameGenie(code, &address, &value, &compare);
    // A failed decoder has written nothing, so address, value and compare are unset and must not
    // be used past this test.
    if (!decoded) {
        std::fputs("Invalid Game Genie code.\n", conOut);
        return;
    }
    std::fputs(Cheat_Add(name, address, value, compare, substitute) ? "Cheat added.\n"
                                                                     : "Error adding cheat.\n",
               conOut);
}

void ConCheat_AddGameGenie(void)
{
    ConCheat_AddCode(0);
}

void ConCheat_AddPar(void)
{
    ConCheat_AddCode(1);
}

// ---- The RAM search -------------------------------------------------------------------

void ConCheat_ResetSearch(void)
{
    Search_Reset();
    std::fputs("Done.\n", conOut);
}

void ConCheat_RememberCurrent(void)
{
    Search_RememberCurrent();
}

void ConCheat_ClearExclusions(void)
{
    Search_ClearExclusions();
}

// The filter kind chosen at the "Selection" prompt (Enter keeps the last), -1 when the
// input ended first.
static int ConCheat_ChooseFilter(void)
{
    // The outer loop prints the filters and the inner one asks; only D goes back to the outer.
    for (;;) {
        std::fputs("\nSearch Filter:\n", conOut);
        for (int kind = 0; kind < 6; kind++)
            std::fprintf(conOut, "%d) %s\n", kind + 1, SearchFilterNames[kind]);
        std::fputs("D) Display List\n", conOut);
        for (;;) {
            std::fprintf(conOut, "\nSelection [%d]> ", conSearchKind + 1);
            char line[CON_FIELD_MAX];
            if (!ConRead_Line(line, sizeof line))
                return -1;
            if (!line[0])
                return conSearchKind;
            // Exactly one character is accepted, so "12" is refused and not read as 1.
            if (line[0] >= '1' && line[0] <= '6' && !line[1])
                return line[0] - '1';
            if (line[0] == 'd' || line[0] == 'D')
                break;
            std::fputs("Invalid selection.\n", conOut);
        }
    }
}

void ConCheat_Search(void)
{
    int kind = ConCheat_ChooseFilter();
    if (kind < 0)
        return;
    // Stored at once, as are the two values below, so the next search offers them as defaults.
    conSearchKind = kind;
    // The two tests rely on the order of the filters, as in SearchFilterNames: those that use V1
    // come first, then the one that needs V2 alone, then those that need neither.
    if (kind <= SEARCH_EQUAL_DIFFERENCE) {
        std::fprintf(conOut, "V1 [%03d]: ", conSearchV1);
        conSearchV1 = ConRead_Byte(conSearchV1);
    }
    if (kind <= SEARCH_DIFFERENCE) {
        std::fprintf(conOut, "V2 [%03d]: ", conSearchV2);
        conSearchV2 = ConRead_Byte(conSearchV2);
    }
    // Without this the filter would run on values nobody entered and could narrow the results.
    if (conInputEnded)
        return;
    Search_Filter(kind, conSearchV1, conSearchV2);
    std::fputs("Search completed.\n", conOut);
}

void ConCheat_PrintResultRow(char *text, int size, uint32_t address, uint8_t remembered,
                             uint8_t current)
{
    std::snprintf(text, size, "$%04x:%03d:%03d", (unsigned)address, remembered, current);
}

static int ConCheat_ResultRow(uint32_t address, uint8_t remembered, uint8_t current, void *user)
{
    (void)user;
    char row[32];
    ConCheat_PrintResultRow(row, sizeof row, address, remembered, current);
    // The address itself is the row's value, so the pick needs no lookup. A 0 from the pager ends
    // the search walk.
    return ConPager_Add(row, (int)address);
}

void ConCheat_ShowResults(void)
{
    int count = Search_Count();
    std::fprintf(conOut, " %d results:\n", count);
    if (count <= 0)
        return;
    ConPager_Reset();
    Search_ForEach(ConCheat_ResultRow, nullptr);
    int address = ConPager_Pick();
    // Address 0 is a valid pick, which is why the test is for negative and not for zero.
    if (address >= 0)
        ConCheat_AddByAddress((uint32_t)address, 0);
}
