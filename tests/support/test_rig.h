#pragma once
// A small console rig for the tests: start the core headless, load an iNES image, power
// it, run frames, read the $6000 result protocol, poke the bus and hash the picture.
//
// Loading goes through Core_LoadGame with the core's own loader table, so the driver's
// whole load and power order runs and every image meets the real iNES loader: mapper 0
// runs on the legacy defaults (PRG banks first and last, CHR ROM or CHR RAM, 8 KiB of work
// RAM at $6000-$7FFF for the $6000 result protocol).
//
// Usable before the picture unit runs frames: loading, the bus and the page maps work on
// their own; frame-driven helpers then simply see nothing happen.

#include <cstdint>
#include <string>
#include <vector>

// Installs the headless host (clearing what it captured) and initialises the core the
// first time; a loaded game is closed. Every other TestRig_ call starts the rig itself.
void TestRig_Start(void);

// Loads and powers an image file; false (with the core's error in headlessHost.errors)
// when no loader takes it.
bool TestRig_LoadImage(const std::string &path);
// The same for an image in memory (written to a temporary file first).
bool TestRig_LoadImageBytes(const std::vector<uint8_t> &image);
// Closes the loaded game (nothing when none is loaded).
void TestRig_Close(void);

// An iNES image (mapper, header byte 6 flags) whose every 8 KiB of PRG holds its bank
// number in every byte and every 1 KiB of CHR likewise; chrKiB 0 means CHR RAM. It holds
// no program: read banks through the bus without running frames.
std::vector<uint8_t> TestRig_BankedImage(int prgKiB, int chrKiB, int mapper, uint8_t flags6);

// Runs frames through Core_EmulateFrame (unpausing first). Returns the frames run: fewer
// when the processor jammed.
int TestRig_RunFrames(int frames);

// The $6000 result protocol of the public test programs and the fixtures: $6000 status
// ($80 running, $81 press Reset: the rig resets 10 frames later and goes on, $00-$7F the
// result), DE B0 61 at $6001-$6003 marking the data valid, text from $6004.
struct TestRigResult {
    int status;                              // $00-$7F, or -1 timed out, -2 jammed
    std::string text;                        // up to 1 KiB from $6004
    int frames;                              // frames run
};
TestRigResult TestRig_RunUntilResult(int maxFrames);
// A readable one-line account of a result, for test failure messages.
std::string TestRig_Describe(const TestRigResult &result);

// Processor bus. Peek reads with debugPeekActive set (no side effects); Read and Write
// call the installed handlers with all their side effects.
uint8_t TestRig_Peek(uint16_t address);
uint8_t TestRig_Read(uint16_t address);
void TestRig_Write(uint16_t address, uint8_t value);
// The byte the pattern map shows at a PPU address $0000-$1FFF, and the nametable byte at
// $2000-$2FFF (no catch-up, no side effects).
uint8_t TestRig_PatternByte(uint16_t address);
uint8_t TestRig_NametableByte(uint16_t address);

// MD5 of the picture rows 0-239 of FrameBuffer, as 32 lower-case hex digits (standard
// order); "" before the core has frame buffers.
std::string TestRig_FrameHash(void);
