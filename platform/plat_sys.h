#pragma once
// Time, thread priority and files.

#include <cstdint>

// The 1 ms timer period. Linux timers need no request: begin always succeeds.
bool PlatTime_BeginPeriod1ms(void);
void PlatTime_EndPeriod1ms(void);

// The performance counter: ticks per second (0 when there is none) and the current
// tick count, in microseconds in both backends: real time (SDL) or the virtual clock
// (headless), which only PlatTime_Sleep, the vertical-blank wait and PlatTest_Advance move.
uint64_t PlatTime_PerfFrequency(void);
uint64_t PlatTime_PerfCounter(void);
// Milliseconds since start-up, wrapping at 2^32.
uint32_t PlatTime_Ticks(void);
// Sleeps at least ms milliseconds; 0 yields the processor. Headless: advances the
// virtual clock by ms (and the virtual sound device with it); a yield advances it by
// 0.1 ms, so that loops polling the clock or the vertical blank still end.
void PlatTime_Sleep(int ms);

// Raises the calling thread to the highest priority or returns it to normal. Raising
// needs a privilege unprivileged users lack: false then (the caller logs it).
bool Plat_SetHighPriority(bool high);

// The running program's full path (the headless backend reports the folder set by
// PlatTest_SetExeFolder, with "tolvane" appended, when one is set). False when it does
// not fit in size bytes (nul included) or cannot be read.
bool PlatFs_ExePath(char *buf, int size);
// Creates a folder; an existing folder counts as success.
bool PlatFs_MakeDir(const char *path);
// Removes a folder only when it is empty; false otherwise.
bool PlatFs_RemoveDir(const char *path);
// Creates a folder and whichever of its parents are missing.
bool PlatFs_MakeDirs(const char *path);
// Whether files can be created in the folder, found by creating one and removing it
// again: a missing folder, a path through a regular file, a read-only file system and
// a folder the user may not write all give false (the permission bits alone would not
// tell it for root).
bool PlatFs_CanCreateIn(const char *dir);
// The user's own folder for the data of the program `name`: $XDG_DATA_HOME/name, or
// $HOME/.local/share/name when XDG_DATA_HOME is unset, empty or not absolute. False
// when there is no absolute home either or the path does not fit in size bytes.
bool PlatFs_UserDataDir(const char *name, char *buf, int size);

// Calls the callback for every entry of the folder whose name matches the pattern:
// "*" any run, "?" one character, a backslash makes the next character literal, every
// other character stands for itself ("[" included), letters compared without case.
// "." and ".." are left out. The callback returns false to stop early. Returns the
// number of entries reported, -1 when the folder cannot be read.
typedef bool (*PlatFsListFn)(const char *name, bool isDir, bool isReadOnly, void *user);
int PlatFs_List(const char *dir, const char *pattern, PlatFsListFn fn, void *user);
// The pattern test used by PlatFs_List.
bool PlatFs_Match(const char *pattern, const char *name);

bool PlatFs_Exists(const char *path);
bool PlatFs_IsWritable(const char *path);
bool PlatFs_IsDir(const char *path);
// Changes the working directory. The program itself never does (every path it builds
// is absolute from the base folder); tools may.
bool PlatFs_SetCwd(const char *path);

// Per-user data protection. These systems have none without a keyring: both return
// false, and the caller falls back to its unprotected form.
bool Plat_Protect(const uint8_t *in, int n, uint8_t *out, int outMax, int *outLen);
bool Plat_Unprotect(const uint8_t *in, int n, uint8_t *out, int outMax, int *outLen);
