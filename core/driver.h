#pragma once
// The core driver: the console core's front door (start, load, power, reset, run a
// frame) and its report entry points.

#include <cstdarg>

// printf-style reports, formatted into 2048 bytes (longer results are cut to 2047
// characters). Core_Message goes to the message log only and carries its own line
// ends; Core_Error goes to the log and an error box. Never pass outside text (titles,
// file names) as the format: use "%s".
void Core_Message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Core_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));
