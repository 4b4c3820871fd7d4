#pragma once
// The command-line option parser. Options are rows of a table in the manner of the
// configuration table: each names an option and the variable or handler that takes the
// value following it; a row without a name links a sub-table.
//
// Host-neutral; reports go to the message log (hostServices.MsgLog_Message).

#include <cstdint>

// Value kinds (the low bits) and modifiers of ArgOption.flags.
constexpr uint32_t ARG_INT = 0;              // decimal integer into an int
constexpr uint32_t ARG_STRING = 1;           // text into a char buffer of ARG_STRING_MAX
                                             // bytes, or with ARG_ALLOC a heap copy
constexpr uint32_t ARG_DOUBLE = 2;           // decimal number into a double
constexpr uint32_t ARG_CALL = 0x2000;        // target is a handler taking the value text
constexpr uint32_t ARG_ALLOC = 0x4000;       // ARG_STRING: target is a char *; the old
                                             // string is freed and replaced
constexpr uint32_t ARG_BITMASK = 0x8000;     // target is an int; the other flag bits are
                                             // a mask cleared, then set again when the
                                             // value's integer is non-zero
constexpr int ARG_STRING_MAX = 2048;

typedef void (*ArgHandler)(const char *value);

// One row. A row whose seen and target are both null ends the table.
//   name    the option, compared exactly (case matters); null for a link row
//   seen    set to 1 whenever the option is matched (may be null); for a link row the
//           sub-table (const ArgOption *)
//   target  the variable, or the ArgHandler with ARG_CALL
//   flags   ARG_ kind and modifiers
struct ArgOption {
    const char *name;
    void *seen;
    void *target;
    uint32_t flags;
};

// What Args_ParseOne did with args[index].
enum {
    ARG_NO_MATCH = 0,                        // no row names it
    ARG_NO_VALUE = 1,                        // an option, but its value lies outside the range
    ARG_SEEN = 2,                            // an option that takes no value
    ARG_APPLIED = 3,                         // an option, applied with args[index + 1]
};

// Every index from 0 to count - 1 in turn through Args_ParseOne. An argument that is no
// option and not the value of the option before it, and an option without its value,
// are reported in the message log and otherwise ignored. Returns the number of such
// reports (0: every argument was understood).
int Args_Parse(int count, char **args, const ArgOption *table);
// Matches args[index] against every row of the table (sub-tables at their link rows)
// and applies each match. A value that equals an option name is taken as that option
// too when its own index comes up.
int Args_ParseOne(int index, int count, char **args, const ArgOption *table);
