/*
 * Runs one game from start to finish without a window and gathers what it did into a RomRunResult.
 * RomRun_Run starts the core, loads the game, prepares the movie, state, log, network and capture
 * in a fixed order, then emulates frame by frame. Afterwards it reads memory, picture and movie
 * figures while the game is still open, and only then closes it. The helpers hash, peek, trace and
 * write files for it. The core, the host services and the trace file are global, so runs in one
 * process must follow one another.
 */
#include "tools/romrun/romrun.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <zlib.h>

#include "core/apu/apu.h"
#include "core/files/bytes.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/ppu/video.h"
#include "core/netplay.h"
#include "core/ppu/palette.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"
#include "core/files/soundlog.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

// Volatile because a signal handler sets it: the frame loop must read it afresh before each frame.
volatile int romRunStopRequested;

static const int ROMRUN_WIDTH = 256;
static const int ROMRUN_HEIGHT = 240;

// The caller must pass a full picture: 256 x 240 = 61440 bytes are read without a length check.
uint64_t RomRun_HashFrame(const uint8_t *frame)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < ROMRUN_WIDTH * ROMRUN_HEIGHT; i++) {
        hash ^= frame[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Each sample is hashed as four bytes, lowest first, so the result does not depend on the byte
// order of the machine. With no samples it is the start value, not 0.
static uint64_t RomRun_HashSamples(const int32_t *samples, int32_t count)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int32_t i = 0; i < count; i++) {
        uint32_t value = uint32_t(samples[i]);
        for (int b = 0; b < 4; b++) {
            hash ^= (value >> (8 * b)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

// A whole state or none: through a temporary file renamed over the target.
static bool RomRun_SaveState(const std::string &path)
{
    SafeFile *out = SafeFile_Begin(path.c_str());
    if (!out)
        return false;
    // A begun file has to end in either an abort or a commit; a failed write must not replace the
    // earlier state.
    if (!State_Write(SafeFile_Stream(out))) {
        SafeFile_Abort(out);
        return false;
    }
    return SafeFile_Commit(out) == 1;
}

static bool RomRun_LoadState(const std::string &path)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    int loaded = State_Read(in, 1);
    std::fclose(in);
    return loaded == 1;
}

// Splits the text at the first @, then reads the names before it and the frames after it. The
// buttons are filled in as names are found, so press is only usable after a true return.
// "A+RIGHT@10-200" gives both bits and the frames 10 to 200.
bool RomRun_ParsePress(const std::string &text, RomRunPress *press, std::string *reason)
{
    static const struct {
        const char *name;
        uint8_t bit;
    } buttons[] = {{"A", PAD_A},       {"B", PAD_B},       {"SELECT", PAD_SELECT},
                   {"START", PAD_START}, {"UP", PAD_UP},   {"DOWN", PAD_DOWN},
                   {"LEFT", PAD_LEFT},   {"RIGHT", PAD_RIGHT}};
    size_t at = text.find('@');
    if (at == std::string::npos || at == 0) {
        *reason = "expected BUTTONS@FRAME[-FRAME], got \"" + text + "\"";
        return false;
    }
    press->buttons = 0;
    std::string names = text.substr(0, at);
    size_t start = 0;
    // The <= lets a trailing plus count as an empty name: for "A+" the second round starts at 2,
    // the length of the text, finds "" and refuses it.
    while (start <= names.size()) {
        size_t plus = names.find('+', start);
        std::string name = names.substr(start, plus == std::string::npos ? std::string::npos
                                                                          : plus - start);
        bool found = false;
        for (const auto &button : buttons) {
            if (strcasecmp(name.c_str(), button.name) == 0) {
                press->buttons |= button.bit;
                found = true;
            }
        }
        if (!found) {
            *reason = "unknown button \"" + name + "\" (A, B, SELECT, START, UP, DOWN, LEFT, RIGHT)";
            return false;
        }
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    int first = -1, last = -1;
    char extra;
    std::string frames = text.substr(at + 1);
    // The result is the number of items read: 1 for "30", which then serves as first and last
    // frame, 2 for "30-40", and 3 when something follows the second number, which is refused.
    int n = std::sscanf(frames.c_str(), "%d-%d%c", &first, &last, &extra);
    if (n == 1)
        last = first;
    if ((n != 1 && n != 2) || first < 0 || last < first) {
        *reason = "bad frame range \"" + frames + "\" (FRAME or FIRST-LAST)";
        return false;
    }
    press->firstFrame = first;
    press->lastFrame = last;
    return true;
}

// Reads a byte through the bus handlers with the peek flag raised. The flag gets its former value
// back rather than 0, so a peek inside another one does not end the outer one. Addresses wrap at
// 64 KB.
static uint8_t RomRun_Peek(uint32_t address)
{
    int32_t previous = debugPeekActive;
    debugPeekActive = 1;
    uint8_t value = BusReadTable[address & 0xFFFF](address & 0xFFFF);
    debugPeekActive = previous;
    return value;
}

// Until these three bytes are in place, the value at $6000 is no status and must not be acted on.
static bool RomRun_HasSignature(void)
{
    return RomRun_Peek(0x6001) == 0xDE && RomRun_Peek(0x6002) == 0xB0 &&
           RomRun_Peek(0x6003) == 0x61;
}

static FILE *romRunTrace;
static uint64_t romRunTraceStart;

// The timestamp is widened with its sign before the addition, so a negative one counts back from
// the base.
static uint64_t RomRun_Cycles(void)
{
    return cpuTimestampBase + uint64_t(int64_t(cpuTimestamp));
}

// Called by the CPU through the hook that RomRun_Run sets; romRunTrace must be open as long as the
// hook is. Cycles count from the start of the trace plus 7, where nestest's own log begins.
static void RomRun_TraceInstruction(CpuState *state)
{
    (void)state;
    char line[128];
    Cpu_FormatTrace(line, sizeof line, 7 + RomRun_Cycles() - romRunTraceStart);
    std::fputs(line, romRunTrace);
    std::fputc('\n', romRunTrace);
}

// Does nothing: it is there so that the CPU has a hook to call when hookedLoop is asked for
// without a trace.
static void RomRun_NoHook(CpuState *state)
{
    (void)state;
}

// Turns the palette indices into RGB and writes them as PNG for a .png name in either case,
// otherwise as binary PPM. The colours come from the host services, which must be installed. A
// frame of the wrong size is refused, including the empty one left when no frame ran.
bool RomRun_WriteFrame(const std::string &path, const std::vector<uint8_t> &frame)
{
    if (frame.size() != size_t(ROMRUN_WIDTH * ROMRUN_HEIGHT))
        return false;
    std::vector<uint8_t> rgb(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); i++)
        hostServices.Display_GetPaletteEntry(frame[i], &rgb[i * 3], &rgb[i * 3 + 1],
                                             &rgb[i * 3 + 2]);
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok;
    bool png = path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
    if (!png) {
        ok = std::fprintf(out, "P6\n%d %d\n255\n", ROMRUN_WIDTH, ROMRUN_HEIGHT) > 0 &&
             std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    } else {
        // Rows with filter byte 0, one IDAT chunk.
        std::vector<uint8_t> raw;
        // PNG wants a filter byte before each row, so a row takes 1 + 256 x 3 = 769 bytes.
        for (int y = 0; y < ROMRUN_HEIGHT; y++) {
            raw.push_back(0);
            raw.insert(raw.end(), rgb.begin() + y * ROMRUN_WIDTH * 3,
                       rgb.begin() + (y + 1) * ROMRUN_WIDTH * 3);
        }
        // The buffer has room for the worst case; compress then lowers packedSize to the bytes
        // really used, which is the length IDAT must carry.
        uLongf packedSize = compressBound(uLong(raw.size()));
        std::vector<uint8_t> packed(packedSize);
        ok = compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) == Z_OK;
        // Writes one PNG chunk: length, type, data and checksum, with both numbers highest byte
        // first. The checksum covers type and data but not the length. Once ok is false nothing
        // more is written.
        auto chunk = [&](const char *type, const uint8_t *data, uint32_t length) {
            uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                               uint8_t(length)};
            std::memcpy(head + 4, type, 4);
            uint32_t crc = Crc32_Update(0, head + 4, 4);
            if (length)                      // zlib restarts on a null buffer
                crc = Crc32_Update(crc, data, length);
            uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                               uint8_t(crc)};
            ok = ok && std::fwrite(head, 1, 8, out) == 8 &&
                 (length == 0 || std::fwrite(data, 1, length, out) == length) &&
                 std::fwrite(tail, 1, 4, out) == 4;
        };
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        ok = ok && std::fwrite(signature, 1, 8, out) == 8;
        // Width 256 (0, 0, 1, 0) and height 240 as four bytes each, then 8 bits per channel and
        // colour type 2, plain RGB.
        const uint8_t ihdr[13] = {0, 0, 1, 0, 0, 0, 0, 240, 8, 2, 0, 0, 0};
        chunk("IHDR", ihdr, 13);
        chunk("IDAT", packed.data(), uint32_t(packedSize));
        chunk("IEND", nullptr, 0);
    }
    // Closing comes first in the expression so that it happens even after a failure; it can itself
    // fail when the last buffered bytes do not reach the disk.
    ok = (std::fclose(out) == 0) && ok;
    return ok;
}

// The result keeps loaded true once the game is open, even if a later step fails; such a failure
// shows only in error. The command line relies on this to tell exit status 2 from 1.
RomRunResult RomRun_Run(const RomRunOptions &options)
{
    RomRunResult result;
    Host_InstallHeadless();
    if (!Core_Init()) {
        result.error = "the core could not start";
        return result;
    }
    if (!options.baseDir.empty()) {
        Paths_SetBaseDir(options.baseDir.c_str());
        // Taking an error code keeps a folder that cannot be made from throwing; the run goes on.
        std::error_code error;
        std::filesystem::create_directories(options.baseDir + "/sav", error);
    }
    Core_SetPalPreference(options.pal ? 1 : 0);
    Apu_SetRate(options.soundRate);
    Apu_SetQuality(options.soundQuality);

    // Static because the input ports are given its address, which must not point into a finished
    // call. It therefore has to be cleared for each run.
    static uint32_t padWord;                 // pads 1-4, one byte each, as the front end keeps them
    padWord = 0;
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, &padWord, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, &padWord, 0);

    // The host's error list may hold entries from earlier runs, so only one added during this load
    // is taken as the reason.
    size_t errorsBefore = headlessHost.errors.size();
    if (!Core_LoadGame(options.game.c_str())) {
        result.error = headlessHost.errors.size() > errorsBefore
                           ? headlessHost.errors.back()
                           : "the game could not be loaded";
        Core_Shutdown();
        return result;
    }
    result.loaded = true;

    // The pending reset is cleared because it would otherwise replace the program counter set
    // here. 0x24 is the interrupt-disable flag with the unused bit 5 set.
    if (options.startPc >= 0) {
        // nestest's automation mode: no reset sequence, the registers it documents.
        cpuState.pendingInterrupts &= ~INT_RESET_PENDING;
        cpuState.pc = uint16_t(options.startPc);
        cpuState.a = cpuState.x = cpuState.y = 0;
        cpuState.p = 0x24;
        cpuState.s = 0xFD;
    }
    if (options.hookedLoop && options.traceFile.empty())
        Cpu_SetHooks(RomRun_NoHook, nullptr, nullptr);
    if (!options.traceFile.empty()) {
        romRunTrace = std::fopen(options.traceFile.c_str(), "w");
        if (romRunTrace) {
            romRunTraceStart = RomRun_Cycles();
            Cpu_SetHooks(RomRun_TraceInstruction, nullptr, nullptr);
        }
    }
    // Raised by the first step that fails. The remaining preparation and all frames are then
    // skipped, but the results are still read and the game is closed in the normal way.
    bool stateFailed = false;
    if (!options.moviePlay.empty()) {
        Movie_StartPlayback(options.moviePlay.c_str(), options.movieReadOnly ? 1 : 0);
        if (!Movie_IsPlaying()) {
            result.error = "the movie " + options.moviePlay + " could not be played";
            stateFailed = true;
        }
    }
    if (!stateFailed && !options.loadState.empty() && !RomRun_LoadState(options.loadState)) {
        result.error = "the state " + options.loadState + " could not be loaded";
        stateFailed = true;
    }
    // Takes the number of frames completed so far: 0 before the loop, then frame + 1 after each
    // one, so a state for 20 is written after the frame with index 19. A failed write stops the
    // loop before its next frame.
    auto saveStatesAt = [&](int32_t frames) {
        for (const auto &save : options.saveStates)
            if (save.first == frames && !RomRun_SaveState(save.second)) {
                result.error = "the state " + save.second + " could not be written";
                stateFailed = true;
            }
    };
    if (!stateFailed && !options.movieRecord.empty()) {
        Movie_StartRecording(options.movieRecord.c_str(), options.movieRecordFlags, nullptr);
        if (!Movie_IsRecording()) {
            result.error = "the movie " + options.movieRecord + " could not be recorded";
            stateFailed = true;
        }
    }
    FILE *frameLog = nullptr;
    if (!stateFailed && !options.frameLog.empty()) {
        frameLog = std::fopen(options.frameLog.c_str(), "w");
        if (!frameLog) {
            result.error = "the frame log " + options.frameLog + " could not be written";
            stateFailed = true;
        }
    }
    if (!stateFailed && options.netConnect) {
        std::string reason;
        if (!options.netConnect(&reason)) {
            result.error = "network play did not start: " + reason;
            stateFailed = true;
        }
    }
    bool capturing = false;
    if (!stateFailed && options.captureStart) {
        std::string reason;
        capturing = options.captureStart(&reason);
        if (!capturing) {
            result.error = "the capture did not start: " + reason;
            stateFailed = true;
        }
    }
    if (!stateFailed)
        saveStatesAt(0);
    bool wav = !stateFailed && !options.wavOut.empty() && options.soundRate > 0 &&
               Wav_Begin(options.wavOut.c_str());

    int resetWait = -1;
    uint8_t *pixels = nullptr;
    // The clock starts after all preparation, so seconds covers the frame loop only, with the logs
    // and states written inside it.
    auto start = std::chrono::steady_clock::now();
    for (int32_t frame = 0; frame < options.frames && !romRunStopRequested && !stateFailed;
         frame++) {
        // Overlapping presses add up: with A@0-10 and B@5-20 both buttons are held in frame 7. The
        // result fills the lowest byte of the pad word, pad 1, and leaves the other pads released.
        uint8_t pad = 0;
        for (const RomRunPress &press : options.presses)
            if (frame >= press.firstFrame && frame <= press.lastFrame)
                pad |= press.buttons;
        padWord = pad;
        // Issued before the frame is emulated, so a command for frame 0 comes ahead of any
        // emulation.
        for (const auto &command : options.diskCommands)
            if (command.first == frame)
                Input_IssueCommand(command.second);

        int32_t *samples = nullptr;
        int32_t count = 0;
        Core_EmulateFrame(&pixels, &samples, &count, 0);
        result.frames = frame + 1;
        // Widened before the sign is changed, because the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        for (int32_t i = 0; i < count; i++)
            result.soundEnergy += uint64_t(samples[i] < 0 ? -int64_t(samples[i]) : samples[i]);
        result.soundSamples += uint64_t(count);
        result.lastSoundCount = count;
        result.lastSoundHash = RomRun_HashSamples(samples, count);
        if (capturing && options.captureSound)
            options.captureSound(samples, count);
        // The log hashes the kept copy of the picture, while frame_hash comes from the buffer the
        // core returned, so the two can differ for the same frame.
        if (frameLog)
            Video_KeepCleanFrame();
        if (frameLog && FrameBufferBackup)
            std::fprintf(frameLog, "%016llx %d %016llx\n",
                         (unsigned long long)RomRun_HashFrame(FrameBufferBackup), count,
                         (unsigned long long)result.lastSoundHash);
        saveStatesAt(frame + 1);
        // Checked after the states are written, so a state asked for at this very frame is still
        // saved.
        if (cpuState.jammed) {
            result.jammed = true;
            break;
        }
        // A status of $80 means still running, and a value below it is the final code that ends
        // the run. $81 without resetOnRequest just runs on to the frame limit.
        if (options.untilResult && RomRun_HasSignature()) {
            uint8_t status = RomRun_Peek(0x6000);
            if (status == 0x81 && options.resetOnRequest) {
                // The first sighting sets the count to 6 and each later one lowers it, so the
                // reset comes six frames after the request, about 100 ms at 60 frames a second.
                // The count then returns to -1, ready for another request.
                if (resetWait < 0)
                    resetWait = 6;           // the programs want at least 100 ms
                else if (--resetWait == 0) {
                    Core_Reset();
                    resetWait = -1;
                }
            } else if (status < 0x80) {
                break;
            }
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (wav)
        Wav_End();
    // Only a capture that started is ended. A failure here replaces an earlier error in the
    // result.
    std::string captureReason;
    if (capturing && options.captureEnd && !options.captureEnd(&captureReason))
        result.error = captureReason;
    if (frameLog && std::fclose(frameLog) != 0)
        result.error = "the frame log " + options.frameLog + " could not be written";
    if (options.hookedLoop)
        Cpu_SetHooks(nullptr, nullptr, nullptr);
    // The hook goes before the file it writes to is closed. Clearing the pointer keeps a later run
    // without a trace from closing the file again.
    if (romRunTrace) {
        Cpu_SetHooks(nullptr, nullptr, nullptr);
        std::fclose(romRunTrace);
        romRunTrace = nullptr;
    }

    // Null when no frame ran; the picture then stays empty and its hash 0. The copy is made before
    // the game and the core are closed.
    if (pixels) {
        result.lastFrame.assign(pixels, pixels + ROMRUN_WIDTH * ROMRUN_HEIGHT);
        result.frameHash = RomRun_HashFrame(pixels);
    }
    result.hasResult = RomRun_HasSignature();
    // Read even without the signature, so the status is -1 only for a game that did not load.
    result.status = RomRun_Peek(0x6000);
    // The text ends at the first zero byte, or at $7FFF if there is none.
    if (result.hasResult)
        for (uint32_t a = 0x6004; a < 0x8000; a++) {
            uint8_t c = RomRun_Peek(a);
            if (!c)
                break;
            result.text += char(c);
        }
    for (const auto &dump : options.ramDumps) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < dump.second; i++)
            bytes.push_back(RomRun_Peek(dump.first + i));
        result.ram.push_back(bytes);
    }
    // Has to be asked before the game is closed, since that ends network play.
    result.netPlayAtEnd = NetPlay_IsActive() != 0;
    result.zpF8 = InternalRam[0xF8];
    result.zpF0 = InternalRam[0xF0];
    if (!options.frameOut.empty() && !stateFailed &&
        !RomRun_WriteFrame(options.frameOut, result.lastFrame))
        result.error = "the frame could not be written to " + options.frameOut;

    // Taken while the movie is still open; after the close the mode would no longer show a
    // recording.
    result.movieMode = Movie_GetMode();
    result.movieFrames = Movie_GetFrameCount();
    result.movieRerecords = Movie_GetRerecordCount();

    // Closing the game ends a recording: the movie file is written then.
    size_t errorsAtClose = headlessHost.errors.size();
    bool recording = Movie_IsRecording();
    Core_CloseGame();
    if (recording && headlessHost.errors.size() > errorsAtClose)
        result.error = "the movie " + options.movieRecord + " could not be written";
    Core_Shutdown();
    return result;
}
