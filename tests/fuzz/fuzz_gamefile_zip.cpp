// GameFile_Open on a zip archive: member choice, the member read into memory (declared
// sizes and CRCs that lie, truncated and bad deflate data), then every reader operation on
// the result.

#include "core/files/gamefile.h"
#include "fuzz/fuzz.h"
#include "fuzz/gamefile_exercise.h"
#include "fuzz/gamefile_fixtures.h"

static void GameFileZip_Seeds(FuzzSeeds *seeds)
{
    Bytes image = GameFileFixture_Pattern(600);
    seeds->push_back(GameFileFixture_Zip({ { "readme.txt", Bytes(40, 'r'), 0 },
                                           { "game.NES", image, 1 },
                                           { "x.unif", Bytes(30, 'u'), 0 } }));
    seeds->push_back(GameFileFixture_Zip({ { "a.txt", image, 0 }, { "b.bin", image, 1 } }));
    seeds->push_back(GameFileFixture_Zip({ { "big.nes", image, 1, 0x80000000ll } }));
    seeds->push_back(GameFileFixture_Zip({ { "crc.nes", image, 1, -1, 0x12345678 } }));
    seeds->push_back(GameFileFixture_Zip({ { "cut.nes", image, 1, 100 } }));
    seeds->push_back(GameFileFixture_Zip({ { "past.nes", image, 0, -1, -1, 0x100000 } }));
    Bytes cut = GameFileFixture_Zip({ { "game.nes", image, 1 } });
    cut.resize(cut.size() - 30);
    seeds->push_back(cut);
}

int Fuzz_GameFileZip(const uint8_t *data, size_t size)
{
    Fuzz_ResetHost();
    const char *path = Fuzz_MemoryFile(0, data, size);
    if (!path)
        return 0;
    GameFile *file = GameFile_Open(path, nullptr, "rb", nullptr);
    if (file)
        GameFileFuzz_Exercise(file);
    // A member chosen by a given extension, with a patch applied to it.
    static const uint8_t patch[] = { 'P', 'A', 'T', 'C', 'H', 0, 0, 2, 0, 0,
                                     0, 3, 0x77, 'E', 'O', 'F' };   // a run of 3 at 2
    const char *ipsPath = Fuzz_MemoryFile(1, patch, sizeof patch);
    file = GameFile_Open(path, ipsPath, "rb", ".nsf");
    if (file)
        GameFileFuzz_Exercise(file);
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_GameFileZip, GameFileZip_Seeds)
