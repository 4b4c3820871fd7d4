// Files and folders with the semantics the front end expects of them: an existing
// folder is no error to create, only empty folders are removed, and name patterns
// compare letters without case.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/plat_internal.h"
#include "platform/plat_sys.h"

char platExeFolderOverride[PLAT_PATH_MAX];

bool PlatFs_ExePath(char *buf, int size)
{
    if (!buf || size <= 0)
        return false;
    if (platExeFolderOverride[0]) {
        int n = std::snprintf(buf, size, "%s/tolvane", platExeFolderOverride);
        return n >= 0 && n < size;
    }
    char path[PLAT_PATH_MAX * 2];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0 || n >= size) {
        buf[0] = 0;
        return false;
    }
    std::memcpy(buf, path, n);
    buf[n] = 0;
    return true;
}

bool PlatFs_MakeDir(const char *path)
{
    if (mkdir(path, 0777) == 0)
        return true;
    return errno == EEXIST && PlatFs_IsDir(path);
}

bool PlatFs_RemoveDir(const char *path)
{
    return rmdir(path) == 0;                 // rmdir refuses folders with entries
}

bool PlatFs_MakeDirs(const char *path)
{
    if (!path || !*path)
        return false;
    std::string partial(path);
    for (size_t i = 1; i < partial.size(); i++) {
        if (partial[i] != '/')
            continue;
        partial[i] = 0;
        if (!PlatFs_MakeDir(partial.c_str()))
            return false;
        partial[i] = '/';
    }
    return PlatFs_MakeDir(path);
}

bool PlatFs_CanCreateIn(const char *dir)
{
    if (!dir)
        return false;
    std::string probe = std::string(dir) + "/.tolv-write-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool PlatFs_UserDataDir(const char *name, char *buf, int size)
{
    if (!name || !buf || size <= 0)
        return false;
    buf[0] = 0;
    const char *xdg = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    int n;
    if (xdg && xdg[0] == '/')
        n = std::snprintf(buf, size, "%s/%s", xdg, name);
    else if (home && home[0] == '/')
        n = std::snprintf(buf, size, "%s/.local/share/%s", home, name);
    else
        return false;
    if (n < 0 || n >= size) {
        buf[0] = 0;
        return false;
    }
    return true;
}

static int Fs_Fold(unsigned char c)
{
    return c < 128 ? std::tolower(c) : c;
}

// Only '*' and '?' are wildcards, as in the system's file finder: '[' and the other
// shell glob characters in a game's name stand for themselves. A backslash makes the
// next character literal, so callers that escape the name work too.
static bool Fs_MatchFrom(const char *p, const char *n)
{
    while (*p) {
        if (*p == '*') {
            while (*p == '*')
                p++;
            if (!*p)
                return true;
            for (const char *at = n; *at; at++)
                if (Fs_MatchFrom(p, at))
                    return true;
            return false;
        }
        if (!*n)
            return false;
        if (*p == '?') {
            p++;
            n++;
            continue;
        }
        if (*p == '\\' && p[1])
            p++;
        if (Fs_Fold((unsigned char)*p) != Fs_Fold((unsigned char)*n))
            return false;
        p++;
        n++;
    }
    return !*n;
}

bool PlatFs_Match(const char *pattern, const char *name)
{
    // "*.*" matches every name, with or without a dot, as the system's lists do.
    if (std::strcmp(pattern, "*.*") == 0)
        return true;
    return Fs_MatchFrom(pattern, name);
}

int PlatFs_List(const char *dir, const char *pattern, PlatFsListFn fn, void *user)
{
    DIR *d = opendir(dir && dir[0] ? dir : ".");
    if (!d)
        return -1;
    int count = 0;
    std::string base = dir && dir[0] ? dir : ".";
    if (base.back() != '/')
        base += '/';
    while (struct dirent *entry = readdir(d)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (!PlatFs_Match(pattern, name))
            continue;
        std::string full = base + name;
        struct stat st;
        bool isDir = false;
        if (stat(full.c_str(), &st) == 0)
            isDir = S_ISDIR(st.st_mode);
        bool readOnly = access(full.c_str(), W_OK) != 0;
        count++;
        if (fn && !fn(name, isDir, readOnly, user))
            break;
    }
    closedir(d);
    return count;
}

bool PlatFs_Exists(const char *path)
{
    return access(path, F_OK) == 0;
}

bool PlatFs_IsWritable(const char *path)
{
    return access(path, W_OK) == 0;
}

bool PlatFs_IsDir(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatFs_SetCwd(const char *path)
{
    return chdir(path) == 0;
}

bool Plat_Protect(const uint8_t *in, int n, uint8_t *out, int outMax, int *outLen)
{
    (void)in, (void)n, (void)out, (void)outMax;
    if (outLen)
        *outLen = 0;
    return false;
}

bool Plat_Unprotect(const uint8_t *in, int n, uint8_t *out, int outMax, int *outLen)
{
    (void)in, (void)n, (void)out, (void)outMax;
    if (outLen)
        *outLen = 0;
    return false;
}

bool Plat_SetHighPriority(bool high)
{
    // Nice values of the calling thread: 10 below the one the program started with
    // needs CAP_SYS_NICE, so an ordinary user gets false when raising. Normal is the
    // starting value, which can always be returned to from below.
    static bool known;
    static int startNice;
    if (!known) {
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, 0);
        startNice = errno ? 0 : nice;
        known = true;
    }
    int target = high ? startNice - 10 : startNice;
    if (target < -20)
        target = -20;
    return setpriority(PRIO_PROCESS, 0, target) == 0;
}
