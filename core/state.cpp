#include "core/state.h"

#include <cstring>

#include "core/driver.h"

StateEntry StateExtraRegistry[STATE_EXTRA_MAX + 1];
int stateExtraCount;
void (*StateRestoreHook)(int version);
void (*StatePreSaveHook)(void);
void (*StatePostSaveHook)(void);

// Owned copies of the registered tags, 4 bytes and a terminator each.
static char stateExtraTags[STATE_EXTRA_MAX][5];

void State_ResetExtra(void (*preSave)(void), void (*postSave)(void))
{
    std::memset(StateExtraRegistry, 0, sizeof StateExtraRegistry);
    std::memset(stateExtraTags, 0, sizeof stateExtraTags);
    stateExtraCount = 0;
    StatePreSaveHook = preSave;
    StatePostSaveHook = postSave;
}

void State_AddExtra(void *data, int32_t size, int multiByte, const char *tag)
{
    if (stateExtraCount >= STATE_EXTRA_MAX) {
        Core_Error("Too many save-state items; \"%.4s\" is not saved.", tag ? tag : "");
        return;
    }
    StateEntry &entry = StateExtraRegistry[stateExtraCount];
    entry.data = data;
    if (size == -1 && !tag) {
        entry.size = STATE_NESTED;
        entry.tag = nullptr;
    } else {
        entry.size = uint32_t(size) & 0x7FFFFFFFu;
        if (multiByte)
            entry.size |= STATE_MULTIBYTE;
        char *copy = stateExtraTags[stateExtraCount];
        std::strncpy(copy, tag ? tag : "", 4);
        copy[4] = 0;
        entry.tag = copy;
    }
    stateExtraCount++;
    StateExtraRegistry[stateExtraCount] = StateEntry{nullptr, 0, nullptr};
}
