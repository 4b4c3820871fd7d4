#pragma once
// The shared frame of every fuzz target. A reader of outside data joins with one file,
// tests/fuzz/fuzz_<reader>.cpp, holding its entry point and (optionally) its seeds:
//
//   #include "fuzz/fuzz.h"
//
//   // Seeds: small valid and damaged inputs, from the same builders the tests use.
//   static void InesImage_Seeds(FuzzSeeds *seeds) { seeds->push_back(...); }
//
//   int Fuzz_InesImage(const uint8_t *data, size_t size)
//   {
//       Fuzz_ResetHost();
//       ... hand the bytes to the reader, then use what it built ...
//       return 0;
//   }
//   TOLV_FUZZ_TARGET(Fuzz_InesImage, InesImage_Seeds)
//
// and, when it has hand-made inputs or crashes to keep, tests/fuzz/corpus/<reader>/;
// libFuzzer flags of its own (e.g. -max_len=1048576) go on one line of
// tests/fuzz/fuzz_<reader>.flags. <reader> is lower_snake, the file name after "fuzz_".
// The same file builds two ways (tests/fuzz/CMakeLists.txt):
//   - normal builds: a replay program, run by CTest under the sanitizer preset on
//     tests/fuzz/corpus/<reader>/ and on the seeds it writes itself;
//   - -DTOLV_FUZZ=ON with clang: a libFuzzer program (tools/fuzz-smoke runs each briefly).
// With TOLV_FUZZ_WRITE_SEEDS=<dir> in the environment, either program writes its seeds
// into <dir> and exits.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/host.h"

typedef std::vector<std::vector<uint8_t>> FuzzSeeds;
typedef void (*FuzzSeedMaker)(FuzzSeeds *seeds);

// The headless host with nothing captured; call at the start of every input so the
// captured log does not grow over a long run.
inline void Fuzz_ResetHost(void)
{
    Host_InstallHeadless();
}

// A file holding the bytes, as a path any fopen can open (a memory file under /proc, so
// a run touches no disk). Slots 0-3 are independent files; each call replaces the slot's
// content. Null when no memory file can be made.
inline const char *Fuzz_MemoryFile(int slot, const uint8_t *data, size_t size)
{
    static int fds[4] = { -1, -1, -1, -1 };
    static char paths[4][64];
    if (slot < 0 || slot > 3)
        return nullptr;
    if (fds[slot] < 0) {
        fds[slot] = memfd_create("tolv-fuzz", 0);
        if (fds[slot] < 0)
            return nullptr;
        std::snprintf(paths[slot], sizeof paths[slot], "/proc/self/fd/%d", fds[slot]);
    }
    if (ftruncate(fds[slot], 0) != 0)
        return nullptr;
    size_t done = 0;
    while (done < size) {
        ssize_t put = pwrite(fds[slot], data + done, size - done, (off_t)done);
        if (put <= 0)
            return nullptr;
        done += (size_t)put;
    }
    return paths[slot];
}

inline int Fuzz_Initialize(FuzzSeedMaker seeds)
{
    Host_InstallHeadless();
    const char *dir = std::getenv("TOLV_FUZZ_WRITE_SEEDS");
    if (!dir || !*dir)
        return 0;
    FuzzSeeds list;
    if (seeds)
        seeds(&list);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    for (size_t i = 0; i < list.size(); i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/seed_%03zu", i);
        std::string path = std::string(dir) + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        // An empty seed has no data pointer to hand to fwrite.
        if (!f ||
            (!list[i].empty() &&
             std::fwrite(list[i].data(), 1, list[i].size(), f) != list[i].size()) ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    std::printf("%zu seeds written to %s\n", list.size(), dir);
    std::exit(0);
}

#define TOLV_FUZZ_TARGET(entry, seeds)                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                 \
    {                                                                                      \
        return entry(data, size);                                                          \
    }                                                                                      \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)                            \
    {                                                                                      \
        (void)argc;                                                                        \
        (void)argv;                                                                        \
        return Fuzz_Initialize(seeds);                                                     \
    }
