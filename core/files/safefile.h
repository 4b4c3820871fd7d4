#pragma once
// Writing a file so that a failure never destroys the old one: the data goes to a
// temporary file beside the target (mkstemp on "<target>.XXXXXX"); Commit checks every
// write, flushes, syncs, closes and renames it over the target; on any failure the
// temporary file is deleted and the old file stays as it was.
//
//   SafeFile *out = SafeFile_Begin(path);
//   if (!out) ...report...
//   fwrite(..., SafeFile_Stream(out));
//   if (!SafeFile_Commit(out)) ...report...      // out is freed either way

#include <cstdio>

struct SafeFile;

// Null when the temporary file cannot be created (errno tells why).
SafeFile *SafeFile_Begin(const char *targetPath);
FILE *SafeFile_Stream(SafeFile *file);
// The temporary file's name, e.g. for header refreshes of long recordings.
const char *SafeFile_TempPath(SafeFile *file);
// 1 when the target now holds exactly what was written; 0 otherwise (target untouched).
int SafeFile_Commit(SafeFile *file);
// Drops what was written; the target stays as it was.
void SafeFile_Abort(SafeFile *file);

// Test hook: while non-zero, every Commit fails as a short write would.
extern int safeFileFailCommits;
