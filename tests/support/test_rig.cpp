// The test rig: the headless core, loading images through the real loaders.
#include "support/test_rig.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/cart.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/files/md5.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace {

// Set by the first TestRig_Start and not cleared in this file, so Core_Init runs once however many
// tests share the process.
bool rigStarted = false;

void Rig_EnsureStarted(void)
{
    if (!rigStarted)
        TestRig_Start();
}

} // namespace

void TestRig_Start(void)
{
    // Done on every call, not just the first, so each start begins with nothing captured from an
    // earlier test.
    Host_InstallHeadless();
    if (!rigStarted) {
        if (!Core_Init())
            std::fprintf(stderr, "test rig: Core_Init failed\n");
        rigStarted = true;
    }
    if (loadedGame)
        Core_CloseGame();
    // The core offers a toggle, not a setter, so the state is checked first; an unconditional call
    // would pause a running core.
    if (Core_IsPaused())
        Core_TogglePause();
    coreLoaders = GameLoaderTable;
}

bool TestRig_LoadImage(const std::string &path)
{
    Rig_EnsureStarted();
    // Restored before each load, so a loader table left by an earlier test cannot decide which
    // loader runs.
    coreLoaders = GameLoaderTable;
    return Core_LoadGame(path.c_str()) != nullptr;
}

bool TestRig_LoadImageBytes(const std::vector<uint8_t> &image)
{
    char name[] = "/tmp/tolv_rig_XXXXXX.nes";
    // The 4 is the length of the ".nes" suffix, which mkstemps keeps while it replaces the six X's
    // before it.
    int fd = mkstemps(name, 4);
    if (fd < 0)
        return false;
    bool written = write(fd, image.data(), image.size()) == ssize_t(image.size());
    // close comes first in the expression so the descriptor is released even after a short or
    // failed write.
    written = (close(fd) == 0) && written;
    bool loaded = written && TestRig_LoadImage(name);
    unlink(name);
    return loaded;
}

void TestRig_Close(void)
{
    if (loadedGame)
        Core_CloseGame();
}

std::vector<uint8_t> TestRig_BankedImage(int prgKiB, int chrKiB, int mapper, uint8_t flags6)
{
    std::vector<uint8_t> image(16, 0);
    std::memcpy(image.data(), "NES\x1A", 4);
    // The header counts PRG in 16 KiB units and CHR in 8 KiB units, so 32 and 8 give 2 and 1.
    // Sizes must be multiples of these, or the header and the data disagree.
    image[4] = uint8_t(prgKiB / 16);
    image[5] = uint8_t(chrKiB / 8);
    // The mapper number is split by nibble: mapper 0x45 puts 0x50 in byte 6, above the flags, and
    // 0x40 in byte 7.
    image[6] = uint8_t((flags6 & 0x0F) | ((mapper & 0x0F) << 4));
    image[7] = uint8_t(mapper & 0xF0);
    for (int bank = 0; bank < prgKiB / 8; bank++)
        image.insert(image.end(), 8192, uint8_t(bank));
    for (int bank = 0; bank < chrKiB; bank++)
        image.insert(image.end(), 1024, uint8_t(bank));
    return image;
}

int TestRig_RunFrames(int frames)
{
    Rig_EnsureStarted();
    if (Core_IsPaused())
        Core_TogglePause();
    int run = 0;
    // Checked before every frame, so with no game loaded the result is 0.
    while (run < frames && loadedGame && !cpuState.jammed) {
        uint8_t *pixels;
        int32_t *samples;
        int32_t count;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        run++;
    }
    return run;
}

static bool Rig_ResultValid(void)
{
    return TestRig_Peek(0x6001) == 0xDE && TestRig_Peek(0x6002) == 0xB0 &&
           TestRig_Peek(0x6003) == 0x61;
}

TestRigResult TestRig_RunUntilResult(int maxFrames)
{
    TestRigResult result{-1, "", 0};
    int resetAt = -1;
    while (result.frames < maxFrames) {
        // One frame at a time, so the status is looked at after each. Zero frames run means a jam,
        // or no game loaded, and both give -2.
        if (TestRig_RunFrames(1) == 0) {
            result.status = -2;
            break;
        }
        result.frames++;
        if (!Rig_ResultValid())
            continue;
        uint8_t status = TestRig_Peek(0x6000);
        if (status == 0x81) {
            // The program asks for the Reset button; it must come at least 100 ms later.
            if (resetAt < 0)
                resetAt = result.frames + 10;
            // The first sighting at frame 30 sets the reset for frame 40, about 167 ms later at 60
            // frames a second. Clearing resetAt lets a later request start a new wait.
            if (result.frames >= resetAt) {
                Core_Reset();
                resetAt = -1;
            }
            continue;
        }
        // Any other status cancels a pending reset.
        resetAt = -1;
        if (status < 0x80) {
            result.status = status;
            break;
        }
    }
    // Text is collected after a timeout or jam too, provided the marker bytes are there.
    if (loadedGame && Rig_ResultValid()) {
        for (uint16_t a = 0x6004; a < 0x6004 + 1024; a++) {
            uint8_t c = TestRig_Peek(a);
            if (c == 0)
                break;
            result.text += char(c);
        }
    }
    return result;
}

std::string TestRig_Describe(const TestRigResult &result)
{
    char head[96];
    if (result.status == -1)
        std::snprintf(head, sizeof head, "no result after %d frames", result.frames);
    else if (result.status == -2)
        std::snprintf(head, sizeof head, "processor jammed after %d frames", result.frames);
    else
        std::snprintf(head, sizeof head, "status $%02X after %d frames", result.status,
                      result.frames);
    return std::string(head) + (result.text.empty() ? "" : ": " + result.text);
}

uint8_t TestRig_Peek(uint16_t address)
{
    Rig_EnsureStarted();
    ReadHandler handler = BusReadTable[address];
    if (!handler)
        return 0;
    // The old value is put back, not 0, so a peek made while another is active does not end it
    // early.
    int32_t saved = debugPeekActive;
    debugPeekActive = 1;
    uint8_t value = handler(address);
    debugPeekActive = saved;
    return value;
}

uint8_t TestRig_Read(uint16_t address)
{
    Rig_EnsureStarted();
    ReadHandler handler = BusReadTable[address];
    return handler ? handler(address) : 0;
}

void TestRig_Write(uint16_t address, uint8_t value)
{
    Rig_EnsureStarted();
    WriteHandler handler = BusWriteTable[address];
    if (handler)
        handler(address, value);
}

uint8_t TestRig_PatternByte(uint16_t address)
{
    // Bits 10-12 pick the 1 KiB page and the low ten bits the byte: $1234 is page 4, offset $234.
    return ChrPageMap[(address >> 10) & 7][address & 0x3FF];
}

uint8_t TestRig_NametableByte(uint16_t address)
{
    // $2C05 gives map entry 3, offset 5.
    return NametableMap[(address >> 10) & 3][address & 0x3FF];
}

std::string TestRig_FrameHash(void)
{
    if (!FrameBuffer)
        return "";
    Md5Context md5;
    uint8_t digest[16];
    Md5_Init(&md5);
    Md5_Update(&md5, FrameBuffer, FRAME_STRIDE * FRAME_PICTURE_ROWS);
    Md5_Final(&md5, digest);
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        // High nibble first, so 0xA5 becomes "a5".
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}
