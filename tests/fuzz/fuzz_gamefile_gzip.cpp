// GameFile_Open on a gzip file: streamed (kind 1) and read whole for a patch (kind 3),
// with damaged headers, truncated streams, bad check values and bombs.

#include "core/files/gamefile.h"
#include "fuzz/fuzz.h"
#include "fuzz/gamefile_exercise.h"
#include "fuzz/gamefile_fixtures.h"

// Runs any bytes through GameFile_Open as a file, once plain and once with a fixed patch, and
// exercises each handle that opens. A refused open is a normal outcome, so it is skipped. The
// seeds start from one good stream and vary it.
static void GameFileGzip_Seeds(FuzzSeeds *seeds)
{
    Bytes image = GameFileFixture_Pattern(3000);
    Bytes gz = GameFileFixture_Gzip(image);
    seeds->push_back(gz);
    seeds->push_back(Bytes(gz.begin(), gz.begin() + gz.size() / 2));   // truncated
    Bytes badCrc = gz;
    // A gzip member ends with a 4-byte CRC-32 and a 4-byte length, so size - 8 is the first CRC
    // byte; the length stays right.
    badCrc[badCrc.size() - 8] ^= 0xFF;
    seeds->push_back(badCrc);
    seeds->push_back(GameFileFixture_Gzip(Bytes(200000, 0)));           // compresses well
    Bytes twoMembers = GameFileFixture_Gzip(Bytes(10, 'a'));
    Bytes second = GameFileFixture_Gzip(Bytes(10, 'b'));
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    seeds->push_back(twoMembers);
    seeds->push_back(Bytes{ 0x1F, 0x8B, 0x08, 0xFF, 0, 0, 0, 0, 0, 0, 1, 2, 3 });
}

int Fuzz_GameFileGzip(const uint8_t *data, size_t size)
{
    Fuzz_ResetHost();
    const char *path = Fuzz_MemoryFile(0, data, size);
    // One IPS record: offset 0x000001, length 0x0001, data 0x5A.
    static const uint8_t patch[] = { 'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 0x5A, 'E', 'O', 'F' };
    const char *ipsPath = Fuzz_MemoryFile(1, patch, sizeof patch);
    if (!path || !ipsPath)
        return 0;
    GameFile *file = GameFile_Open(path, nullptr, "rb", nullptr);
    if (file)
        GameFileFuzz_Exercise(file);
    file = GameFile_Open(path, ipsPath, "rb", nullptr);
    if (file)
        GameFileFuzz_Exercise(file);
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_GameFileGzip, GameFileGzip_Seeds)
