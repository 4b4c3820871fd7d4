#pragma once
// The ten save-state slots of the loaded game.

// Notes which of the ten slot files exist (at every game load and when the state
// directory changes); hides the slot bar; slot 1 becomes current.
void State_ScanSlots(void);
