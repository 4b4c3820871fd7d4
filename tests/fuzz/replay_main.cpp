// The main of the replay programs: feeds every file named on the command line, and every
// file inside the folders named there (sorted, recursively), to the fuzz target's entry
// point once. Folders that do not exist are skipped, so a reader without a committed
// corpus still replays its seeds. A crash or sanitizer report fails the run; the
// input's path is printed before it is fed, so the culprit is the last one shown.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

static int Replay_File(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 0;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
    // libFuzzer never hands a null pointer, not even for an empty input.
    static const uint8_t empty = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
    return 1;
}

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0, unreadable = 0;
    for (int i = 1; i < argc; i++) {
        std::filesystem::path arg = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::recursive_directory_iterator(arg, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto &file : files)
                (Replay_File(file) ? replayed : unreadable)++;
        } else if (std::filesystem::exists(arg, error)) {
            (Replay_File(arg) ? replayed : unreadable)++;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return unreadable ? 1 : 0;
}
