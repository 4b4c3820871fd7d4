#pragma once
// The ten save-state slots of the loaded game (files "<game>.qx0" to "<game>.qx9" in the
// state directory), the slot bar that shows which of them hold a state, and the entries
// of the commands, the menu and the dialogs: save and load in the current slot or in a
// named file. Messages go to the screen ("%d" is the current slot).
//
// A state is written whole or not at all: into a temporary file beside the target,
// renamed over it when complete, so a failed write keeps the old state and says so. A
// load that fails leaves the machine as it was (core/state.h).

#include <cstdint>

constexpr int STATE_SLOT_COUNT = 10;
constexpr int STATE_SLOT_BAR_FRAMES = 180;

// 0-9; 1 after every game load and at start.
extern int32_t stateCurrentSlot;
// Non-zero for each slot whose file exists (as last scanned, saved or loaded).
extern int32_t StateSlotExists[STATE_SLOT_COUNT];
// Frames the slot bar is still shown.
extern int32_t stateSlotBarTimer;
// The result of the last State_Load: 1 failed, 0 loaded (read by the movie record dialog).
extern int32_t stateLoadFailed;

// Notes which of the ten slot files exist (at every game load and when the state
// directory changes); hides the slot bar; slot 1 becomes current.
void State_ScanSlots(void);

// Writes a state to path, or with null to the current slot's file. "Cannot save QXS in GG
// screen." while the Game Genie menu runs; "State %d save error." when the file cannot be
// written whole (the old file stays); else "State %d saved.". Only a slot save (null
// path) marks the slot used. 1 when written.
int State_SaveSlot(const char *path);
// Loads a state from path, or with null from the current slot's file, with undo. "Cannot
// load QXS in GG screen."; "State %d load error." when it cannot be opened; "Error(s)
// reading state %d!" when it cannot be loaded; else "State %d loaded.". Only a slot load
// (null path) touches the slot's flag. 1 when loaded.
int State_LoadSlot(const char *path);

// The entries of the commands, the menu and the dialogs: both hide the slot bar first.
void State_Save(const char *path);
// Returns 1 when the load failed, else 0, and leaves the result in stateLoadFailed.
// During network play a loaded state is sent on to the server.
int State_Load(const char *path);

// Slot -1 only hides the slot bar and returns 0. Otherwise hides the movie slot bar,
// makes the slot (0-9) current and with showBar shows the bar for 180 frames with the
// message "-select state-". Returns the slot that was current before.
int State_SelectSlot(int slot, int showBar);
// The next (direction > 0) or previous slot, wrapping, with the slot bar.
void State_NextSlot(int direction);
// Once per frame from the overlay step (drawn and skipped frames): the bar while its
// timer runs.
void State_DrawSlotBar(uint8_t *frame);
