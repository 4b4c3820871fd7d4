// Ips_Apply on an image of a size the input chooses. Input: 2 bytes, the image size
// (little-endian, 0-65535), then the patch.

#include <cstring>

#include "core/files/bytes.h"
#include "core/files/gamefile.h"
#include "fuzz/fuzz.h"
#include "fuzz/gamefile_exercise.h"
#include "fuzz/gamefile_fixtures.h"

// Applies arbitrary patch bytes to an image filled with 0xA5, then checks that the image did not
// shrink and that its size fits both the cap and the capacity. Seeds carry the image size in their
// first two bytes, low byte first, and the target decodes them the same way, so both sides must
// change together.
static void GameFileIps_Seed(FuzzSeeds *seeds, uint16_t imageSize, const Bytes &patch)
{
    Bytes seed = { (uint8_t)imageSize, (uint8_t)(imageSize >> 8) };
    seed.insert(seed.end(), patch.begin(), patch.end());
    seeds->push_back(seed);
}

static void GameFileIps_Seeds(FuzzSeeds *seeds)
{
    // The record starts exactly at the end of the 0x100-byte image, so applying it in full takes
    // the size to 0x110.
    GameFileIps_Seed(seeds, 0x100, GameFileFixture_Ips({ { 0x100, Bytes(16, 0x77) } }));
    GameFileIps_Seed(seeds, 0x100, GameFileFixture_Ips({ { 0x200, {}, 1, 4, 0xE5 },
                                                         { 0x10, { 1, 2, 3 } },
                                                         { 0x20, {}, 1, 0, 0x99 } }));
    GameFileIps_Seed(seeds, 0x40, GameFileFixture_Ips({ { 0, { 1 } } }, 0));
    Bytes cut = GameFileFixture_Ips({ { 0x100, Bytes(16, 0x55) } }, 0);
    // Dropping 10 bytes ends the patch inside the record's 16 data bytes.
    cut.resize(cut.size() - 10);
    GameFileIps_Seed(seeds, 0x100, cut);
    // 0xFFFFFF is the highest offset three bytes can hold; 0xFFFF bytes from there would end at
    // 0x100FFFE.
    GameFileIps_Seed(seeds, 0x10, GameFileFixture_Ips({ { 0xFFFFF0, Bytes(4, 1) },
                                                        { 0xFFFFFF, {}, 1, 0xFFFF, 2 } }));
    GameFileIps_Seed(seeds, 0x10, Bytes{ 'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F' });
}

int Fuzz_GameFileIps(const uint8_t *data, size_t size)
{
    Fuzz_ResetHost();
    // Two size bytes and at least one patch byte, which keeps the patch vector from being empty.
    if (size < 3)
        return 0;
    uint32_t imageSize = data[0] | data[1] << 8;
    MemBuffer *buffer = (MemBuffer *)Mem_Alloc(sizeof(MemBuffer));
    buffer->data = (uint8_t *)Mem_Alloc(imageSize);
    std::memset(buffer->data, 0xA5, imageSize);
    buffer->size = buffer->capacity = imageSize;
    buffer->position = 0;
    // fmemopen wants writable memory of at least one byte.
    Bytes patch(data + 2, data + size);
    FILE *stream = fmemopen(patch.data(), patch.size(), "rb");
    if (!stream) {
        MemBuffer_Free(buffer);
        return 0;
    }
    Ips_Apply(stream, buffer);
    GameFileFuzz_Check(buffer->size >= imageSize, "a patch never shrinks the image");
    GameFileFuzz_Check(buffer->size <= GAMEFILE_MAX_IMAGE, "the image cap holds");
    GameFileFuzz_Check(buffer->capacity >= buffer->size, "capacity");
    // A size beyond the allocation shows up under ASan here.
    if (buffer->size) {
        // The volatile keeps the compiler from dropping a read whose value is unused.
        volatile uint8_t last = buffer->data[buffer->size - 1];
        (void)last;
    }
    MemBuffer_Free(buffer);
    return 0;
}
TOLV_FUZZ_TARGET(Fuzz_GameFileIps, GameFileIps_Seeds)
