// The command-line option parser.
#include "frontend/common/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/host.h"

// Matches command-line words against nested option tables and stores, or hands to a handler, the
// value that follows each match. Args_Parse walks the indexes and remembers whether the previous
// word took a value; Args_ParseOne finds the rows for one index, recursing through link rows;
// Args_Apply converts the text as the row's flags say. Complaints leave through hostServices, so
// the host services must be installed before parsing.
static void Args_Report(const char *format, const char *argument)
{
    char text[ARG_STRING_MAX + 256];
    std::snprintf(text, sizeof text, format, argument);
    hostServices.MsgLog_Message(text);
    std::fputs(text, stderr);
}

// The runtime's ascii-to-integer rules (leading blanks, a sign, digits, the rest
// ignored, 0 when there are none), without its overflow: out-of-range values saturate.
static int Args_ToInt(const char *text)
{
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, 3000000000 arrives intact and becomes 2147483647 here; with a 32-bit
    // long, strtol has already saturated.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int)value;
}

static void Args_Apply(const ArgOption *row, const char *value)
{
    // Must be tested before the other flags: in a bitmask row even 0x2000 is a mask bit and does
    // not mean ARG_CALL.
    if (row->flags & ARG_BITMASK) {
        int mask = (int)(row->flags & ~ARG_BITMASK);
        int *target = (int *)row->target;
        *target &= ~mask;
        if (Args_ToInt(value))
            *target |= mask;
        return;
    }
    if (row->flags & ARG_CALL) {
        ((ArgHandler)row->target)(value);
        return;
    }
    switch (row->flags & 3) {
    case ARG_INT:
        *(int *)row->target = Args_ToInt(value);
        break;
    case ARG_DOUBLE:
        *(double *)row->target = std::strtod(value, nullptr);
        break;
    case ARG_STRING:
        if (row->flags & ARG_ALLOC) {
            // Copied before the old string is freed, so a failed allocation leaves the target as
            // it was.
            char *copy = strdup(value);
            if (!copy)
                return;
            char **target = (char **)row->target;
            std::free(*target);
            *target = copy;
        } else if (std::strlen(value) < (size_t)ARG_STRING_MAX) {
            // At most 2047 characters get here, which with the 0 byte just fill the buffer.
            std::strcpy((char *)row->target, value);
        } else {
            Args_Report("The value of \"%s\" is too long and was ignored.\n", row->name);
        }
        break;
    default:
        break;
    }
}

int Args_ParseOne(int index, int count, char **args, const ArgOption *table)
{
    int result = ARG_NO_MATCH;
    for (const ArgOption *row = table; row->seen || row->target; row++) {
        if (!row->name) {
            int inner = Args_ParseOne(index, count, args, (const ArgOption *)row->seen);
            // The ARG_ results are ordered by strength, so the strongest match of any table wins.
            if (inner > result)
                result = inner;
            continue;
        }
        if (std::strcmp(row->name, args[index]) != 0)
            continue;
        if (row->target) {
            if (index + 1 >= count) {
                if (result < ARG_NO_VALUE)
                    result = ARG_NO_VALUE;
                return result;               // the whole match ends: no seen flag either
            }
            Args_Apply(row, args[index + 1]);
            result = ARG_APPLIED;
        } else if (result < ARG_SEEN) {
            result = ARG_SEEN;
        }
        if (row->seen)
            *(int *)row->seen = 1;
    }
    return result;
}

int Args_Parse(int count, char **args, const ArgOption *table)
{
    int reports = 0;
    bool previousTookValue = false;
    for (int i = 0; i < count; i++) {
        int result = Args_ParseOne(i, count, args, table);
        if (result == ARG_NO_VALUE) {
            Args_Report("The option \"%s\" has no value before the game named last, so it "
                        "was ignored.\n", args[i]);
            reports++;
        } else if (result == ARG_NO_MATCH && !previousTookValue) {
            Args_Report("Unknown command-line option \"%s\" was ignored.\n", args[i]);
            reports++;
        }
        // For "-x 5" with a value row, index 0 returns ARG_APPLIED, so the unmatched "5" at index
        // 1 is not reported.
        previousTookValue = result == ARG_APPLIED;
    }
    return reports;
}
