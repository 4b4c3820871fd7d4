/*
 * Probes, saves, loads and selects the save-state slots, sharing the current slot number, the
 * per-slot existence flags and the countdown of the slot bar. State_Save and State_Load hide the
 * bar, then hand the work to State_SaveSlot and State_LoadSlot, which update a slot's flag only
 * when the path came from the slot number. State_DrawSlotBar reads those flags and runs the
 * countdown that State_SelectSlot starts.
 */
#include "core/state_slots.h"

#include <cstdio>

#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/genie.h"
#include "core/host.h"
#include "core/movie.h"
#include "core/netplay.h"
#include "core/ppu/video.h"
#include "core/state.h"

int32_t stateCurrentSlot = 1;
int32_t StateSlotExists[STATE_SLOT_COUNT];
int32_t stateSlotBarTimer;
int32_t stateLoadFailed;

void State_ScanSlots(void)
{
    for (int slot = 0; slot < STATE_SLOT_COUNT; slot++) {
        char *name = Paths_Make(PATH_STATE, slot, nullptr);
        FILE *file = name ? hostServices.Driver_OpenFile(name, "rb") : nullptr;
        // Existence means only that the file opens for reading; its contents are not looked at, so
        // a damaged state still marks its slot.
        StateSlotExists[slot] = file != nullptr;
        if (file)
            std::fclose(file);
        Mem_Free(name);
    }
    stateSlotBarTimer = 0;
    stateCurrentSlot = 1;
}

int State_SaveSlot(const char *path)
{
    if (gameGenieMode == 1) {
        Video_ShowMessage("Cannot save QXS in GG screen.");
        return 0;
    }
    if (!loadedGame)
        return 0;
    int slot = stateCurrentSlot;
    char *name = path ? nullptr : Paths_Make(PATH_STATE, slot, nullptr);
    const char *target = path ? path : name;
    SafeFile *out = target ? SafeFile_Begin(target) : nullptr;
    int saved = 0;
    // Commit or Abort ends the SafeFile on either branch. Since saved starts at 0, a missing path,
    // a failed begin, a failed write and a failed commit share one error exit.
    if (out) {
        if (State_Write(SafeFile_Stream(out)))
            saved = SafeFile_Commit(out);
        else
            SafeFile_Abort(out);
    }
    Mem_Free(name);
    if (!saved) {
        Video_ShowMessage("State %d save error.", slot);
        return 0;
    }
    if (!path)
        StateSlotExists[slot] = 1;
    Video_ShowMessage("State %d saved.", slot);
    return 1;
}

int State_LoadSlot(const char *path)
{
    if (gameGenieMode == 1) {
        Video_ShowMessage("Cannot load QXS in GG screen.");
        return 0;
    }
    if (!loadedGame)
        return 0;
    int slot = stateCurrentSlot;
    char *name = path ? nullptr : Paths_Make(PATH_STATE, slot, nullptr);
    const char *source = path ? path : name;
    FILE *file = source ? hostServices.Driver_OpenFile(source, "rb") : nullptr;
    // source may point into name, so it must not be used past here; the open stream no longer
    // needs it.
    Mem_Free(name);
    if (!file) {
        Video_ShowMessage("State %d load error.", slot);
        if (!path)
            StateSlotExists[slot] = 0;
        return 0;
    }
    int loaded = State_Read(file, 1);
    std::fclose(file);
    // The file is there, loadable or not.
    if (!path)
        StateSlotExists[slot] = 1;
    if (!loaded) {
        Video_ShowMessage("Error(s) reading state %d!", slot);
        return 0;
    }
    Video_ShowMessage("State %d loaded.", slot);
    return 1;
}

void State_Save(const char *path)
{
    State_SelectSlot(-1, 0);
    State_SaveSlot(path);
}

int State_Load(const char *path)
{
    State_SelectSlot(-1, 0);
    stateLoadFailed = 0;
    // The sense flips here: State_LoadSlot gives 1 for success, this function 0.
    if (!State_LoadSlot(path)) {
        stateLoadFailed = 1;
        return 1;
    }
    if (NetPlay_IsActive()) {
        // The other players load what this machine loaded: the state as it now stands.
        FILE *temp = std::tmpfile();
        // Sending is best effort: without a temporary file, or when writing it fails, the local
        // load still counts as successful.
        if (temp) {
            // The flush brings out buffered write errors before anything is sent.
            if (State_Write(temp) && std::fflush(temp) == 0) {
                std::rewind(temp);
                NetPlay_SendFile(NET_CMD_STATE, temp);
            }
            std::fclose(temp);
        }
    }
    return 0;
}

int State_SelectSlot(int slot, int showBar)
{
    if (slot == -1) {
        stateSlotBarTimer = 0;
        return 0;
    }
    if (slot < 0 || slot >= STATE_SLOT_COUNT)
        return stateCurrentSlot;
    Movie_SelectSlot(-1, 0);
    int previous = stateCurrentSlot;
    stateCurrentSlot = slot;
    if (showBar) {
        stateSlotBarTimer = STATE_SLOT_BAR_FRAMES;
        Video_ShowMessage("-select state-");
    }
    return previous;
}

void State_NextSlot(int direction)
{
    // Adding the count before subtracting keeps the remainder from going negative: from slot 0, (0
    // + 10 - 1) % 10 is 9, while -1 % 10 would be -1, which State_SelectSlot takes as a request to
    // hide the bar. A direction of 0 steps back.
    int next = direction > 0 ? (stateCurrentSlot + 1) % STATE_SLOT_COUNT
                             : (stateCurrentSlot + STATE_SLOT_COUNT - 1) % STATE_SLOT_COUNT;
    State_SelectSlot(next, 1);
}

void State_DrawSlotBar(uint8_t *frame)
{
    if (!stateSlotBarTimer)
        return;
    int used[STATE_SLOT_COUNT];
    for (int slot = 0; slot < STATE_SLOT_COUNT; slot++)
        used[slot] = StateSlotExists[slot];
    Video_DrawSlotBar(frame, used, stateCurrentSlot);
    stateSlotBarTimer--;
}
