/*
 * Keeps a pending write as a heap object that owns the open stream and both file names.
 * SafeFile_Begin creates it, and exactly one call of SafeFile_Commit or SafeFile_Abort must end
 * it, since both close the stream and delete the object.
 */
#include "core/files/safefile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct SafeFile {
    FILE *stream;
    std::string target;
    std::string temp;
};

int safeFileFailCommits;

SafeFile *SafeFile_Begin(const char *targetPath)
{
    if (!targetPath || !*targetPath)
        return nullptr;
    std::string temp = std::string(targetPath) + ".XXXXXX";
    // mkstemp replaces the X characters in place, so temp then holds the real name.
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return nullptr;
    // mkstemp makes the file private; give it the mode the target has, or the one a
    // plain fopen would have given it.
    struct stat old;
    mode_t mode;
    if (stat(targetPath, &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    FILE *stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        unlink(temp.c_str());
        return nullptr;
    }
    return new SafeFile{stream, targetPath, temp};
}

FILE *SafeFile_Stream(SafeFile *file)
{
    return file->stream;
}

const char *SafeFile_TempPath(SafeFile *file)
{
    return file->temp.c_str();
}

int SafeFile_Commit(SafeFile *file)
{
    bool ok = !std::ferror(file->stream) && std::fflush(file->stream) == 0 &&
              fsync(fileno(file->stream)) == 0;
    // fclose comes first in the expression so that it runs even after an earlier failure.
    ok = (std::fclose(file->stream) == 0) && ok;
    if (safeFileFailCommits)
        ok = false;
    ok = ok && std::rename(file->temp.c_str(), file->target.c_str()) == 0;
    if (!ok)
        unlink(file->temp.c_str());
    delete file;
    return ok ? 1 : 0;
}

void SafeFile_Abort(SafeFile *file)
{
    std::fclose(file->stream);
    unlink(file->temp.c_str());
    delete file;
}
