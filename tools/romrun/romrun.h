#pragma once
// The headless runner: loads a game, runs it frame by frame without a window, optionally
// holding pad buttons, and reports what it saw. tools/romrun is its command line; tests
// and benchmarks call it directly.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RomRunPress {
    uint8_t buttons;                         // PAD_ bits of pad 1
    int32_t firstFrame, lastFrame;           // inclusive, counted from 0
};

struct RomRunOptions {
    std::string game;
    int32_t frames = 60;                     // frames to run (the limit with untilResult)
    bool untilResult = false;                // stop when the $6000 status leaves $80
    bool resetOnRequest = false;             // press reset when the status asks for it ($81)
    int32_t startPc = -1;                    // >= 0: begin there with the nestest registers
    std::string traceFile;                   // one line per instruction, nestest layout
    std::vector<RomRunPress> presses;
    std::vector<std::pair<uint32_t, uint32_t>> ramDumps;   // address, length
    std::string frameOut;                    // .ppm or .png of the last frame
    std::string wavOut;                      // the run's sound as a WAV file
    bool pal = false;
    int32_t soundRate = 48000;               // 0: no sound
    int32_t soundQuality = 0;
    std::string baseDir;                     // battery saves go to <baseDir>/sav; "" none
    bool hookedLoop = false;                 // run the debugger-hooked loop (empty hooks)
    // States written after the given number of frames of this run (0: before the first).
    std::vector<std::pair<int32_t, std::string>> saveStates;
    // A state loaded after power-on, before the first frame; frames count from it.
    std::string loadState;
    // Records the run's pad input (the presses) into this movie file, starting before
    // the first frame (after loadState) with movieRecordFlags: 8 from power-on (the game
    // reloaded without its battery RAM), 2 from a reset, 0 from now.
    std::string movieRecord;
    int32_t movieRecordFlags = 8;
    // Plays this movie from before the first frame (before loadState, which then is a
    // state load during the movie: re-recording from it, or moving within a read-only
    // movie); the presses count again once it has ended.
    std::string moviePlay;
    bool movieReadOnly = false;
    // One line per frame: the clean picture's hash, the sample count and the samples'
    // hash ("%016llx %d %016llx").
    std::string frameLog;
    // Console commands issued before the frame of that number: a disk game's eject or
    // insert (24) and next side (26).
    std::vector<std::pair<int32_t, int>> diskCommands;   // frame, command
    // Network play: called once the game is loaded, before the first frame; it connects
    // and logs in (the host's network services are its to install). False, with the
    // reason, ends the run before any frame. Network play ends when the game closes.
    std::function<bool(std::string *reason)> netConnect;
    // Video capture: captureStart is called once the game is loaded, before the first
    // frame (after netConnect; false, with the reason, ends the run before any frame),
    // captureSound with each frame's samples, captureEnd after the last frame, before the
    // game closes (false, with the reason: the run's error).
    std::function<bool(std::string *reason)> captureStart;
    std::function<void(const int32_t *samples, int32_t count)> captureSound;
    std::function<bool(std::string *reason)> captureEnd;
};

// Set from a signal handler: the run stops after the current frame and the game is
// closed as usual, so its battery RAM is saved.
extern volatile int romRunStopRequested;

struct RomRunResult {
    bool loaded = false;
    std::string error;                       // why it could not be loaded
    int32_t frames = 0;
    double seconds = 0;
    uint64_t frameHash = 0;                  // 64-bit FNV-1a of the last frame's palette indices
    bool jammed = false;
    bool hasResult = false;                  // the $6000 signature DE B0 61 was seen
    int32_t status = -1;                     // $6000 at the end
    std::string text;                        // from $6004
    std::vector<std::vector<uint8_t>> ram;   // one per requested dump
    uint8_t zpF8 = 0, zpF0 = 0;
    uint64_t soundSamples = 0;
    uint64_t soundEnergy = 0;                // sum of |sample|, to tell silence from sound
    int32_t lastSoundCount = 0;              // samples of the last frame
    uint64_t lastSoundHash = 0;              // 64-bit FNV-1a of the last frame's samples
    std::vector<uint8_t> lastFrame;          // 256 x 240 palette indices
    int32_t movieMode = 0;                   // Movie_GetMode at the end of the run
    uint32_t movieFrames = 0;                // its frame count then
    uint32_t movieRerecords = 0;
    bool netPlayAtEnd = false;               // network play still ran after the last frame
};

// Parses a BUTTONS@FRAME[-FRAME] argument (buttons A, B, SELECT, START, UP, DOWN, LEFT,
// RIGHT joined by +). False with a reason on a malformed one.
bool RomRun_ParsePress(const std::string &text, RomRunPress *press, std::string *reason);

// Runs one game. The core is initialised and shut down around the run.
RomRunResult RomRun_Run(const RomRunOptions &options);

// Writes the frame (palette indices, host palette of the headless services) as PPM or PNG
// chosen by the extension; false when it cannot be written.
bool RomRun_WriteFrame(const std::string &path, const std::vector<uint8_t> &frame);

uint64_t RomRun_HashFrame(const uint8_t *frame);
