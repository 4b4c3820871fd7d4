#pragma once
// Battery-backed cartridge RAM kept between runs: one file per game in the battery-save
// directory ("<game>.sav"), holding the record's present areas back to back with no
// header.

struct BoardRecord;

// Set by the movie code while it reloads a game to record from power-on: loading is
// then skipped, so the RAM starts as the board set it up.
extern int skipBatteryLoad;
// Set by the movie code once a movie has reloaded the game or loaded its state: the RAM
// then holds the movie's, so closing the game does not write it over the user's file.
// Cleared by the next load of a game (Cart_LoadBattery).
extern int batterySaveSuppressed;

// Called at close by the loaders. A failed save keeps the previous file and reports;
// nothing is written while batterySaveSuppressed is set.
void Cart_SaveBattery(const BoardRecord *record);
// Called by the loaders after the board's set-up (clears batterySaveSuppressed). A
// missing file is silent; a short one fills what it holds.
void Cart_LoadBattery(BoardRecord *record);
