#pragma once
// The core driver: the console core's front door. It starts and stops the core, loads a
// game by trying the loaders in a fixed order, powers and resets the machine in a fixed
// order of components, runs one video frame per call with pause and single-frame
// advance, chooses the video system (NTSC or PAL), holds the core's settings, and carries
// the core's report entry points.

#include <cstdarg>
#include <cstdint>

struct GameFile;

// printf-style reports, formatted into 2048 bytes (longer results are cut to 2047
// characters). Core_Message goes to the message log only and carries its own line
// ends; Core_Error goes to the log and an error box. Never pass outside text (titles,
// file names) as the format: use "%s".
void Core_Message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Core_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- The loaded game -------------------------------------------------------------------

constexpr int32_t GAME_KIND_CART = 0;        // cartridge
constexpr int32_t GAME_KIND_VS = 1;          // VS UniSystem arcade cartridge
constexpr int32_t GAME_KIND_FDS = 2;         // Disk System
constexpr int32_t GAME_KIND_NSF = 3;         // NSF music

constexpr int32_t VIDEO_SYSTEM_NTSC = 0;
constexpr int32_t VIDEO_SYSTEM_PAL = 1;
constexpr int32_t VIDEO_SYSTEM_EITHER = 2;

// The game currently loaded. Allocated zero-filled by Core_LoadGame (kind 0, videoSystem
// 2, the three device fields -1), filled in place by the loader that takes the file,
// freed by Core_CloseGame.
struct LoadedGame {
    char *title;                             // from a UNIF name chunk (Mem_Alloc'd, owned),
                                             // else null; outside text: never a format
    int32_t kind;                            // GAME_KIND_
    int32_t videoSystem;                     // VIDEO_SYSTEM_; loaders set 0 or 1 where the
                                             // file says so
    int32_t port1Device;                     // device type wanted on port 1, -1 none
    int32_t port2Device;                     // the same for port 2
    int32_t expansionDevice;                 // the same for the expansion port
    int32_t inputHint;                       // 1 one board, 3 VS, 4 NSF; 0 none
    uint8_t romMd5[16];                      // MD5 of the ROM data, filled by the loader
};
// Null while no game is loaded.
extern LoadedGame *loadedGame;

// Game event codes, the argument of GameEventHook.
constexpr int GAME_EVENT_RESET = 1;
constexpr int GAME_EVENT_POWER = 2;
constexpr int GAME_EVENT_CLOSE = 3;

// Set by every loader when it takes a file; the loader powers, resets and closes its
// board (and saves battery RAM at close) from it. Called only while a game is loaded;
// the driver never clears it.
extern void (*GameEventHook)(int event);

// ---- Loaders -----------------------------------------------------------------------------

// One game-image loader. Load returns non-zero when it took the file (and then filled
// loadedGame, set GameEventHook and set up the board); 0 when the file is not its format
// or it failed (it reports its own errors and frees what it allocated). The file is
// rewound before each loader. The table is tried in order (iNES, NSF, UNIF, Disk System)
// and ends with a row whose Load is null.
struct GameLoader {
    const char *name;
    int (*Load)(const char *path, GameFile *file);
};
extern const GameLoader GameLoaderTable[];
// The table Core_LoadGame walks: GameLoaderTable, unless a test put its own there.
extern const GameLoader *coreLoaders;

// ---- Settings ------------------------------------------------------------------------------

struct CoreSettings {
    int32_t palPreference;                   // non-zero: games for either system run as PAL
    int32_t volumePercent;                   // 100
    int32_t gameGenieEnabled;                // load the Game Genie image with the next game
    int32_t firstLine, lastLine;             // shown lines of the active system (inclusive)
    int32_t ntscFirstLine;                   // 8
    int32_t palFirstLine;                    // 0
    int32_t ntscLastLine;                    // 231
    int32_t palLastLine;                     // 239
    int32_t snapshotNaming;                  // screenshot names carry the game name
    int32_t soundRate;                       // Hz, 0 = sound off
    int32_t soundQuality;                    // 0 low, 1 high, 2 highest
    int32_t lowPass;                         // extra low-pass switch
};
extern CoreSettings coreSettings;

// Non-zero: the renderer and the sound path leave every shortcut they take and go the
// literal way (the background tile by tile through the general tile loop, all 64 sprites
// looked at on every line, the cycles mixed afresh every frame, every filter sum tap by
// tap). The results are the same bit for bit; the fast-versus-literal test sets it (with
// the processor in its hooked loop) to show that they are. 0 in normal use.
extern int32_t coreLiteralPaths;

// ---- Driver state --------------------------------------------------------------------------

constexpr int32_t PAUSE_PAUSED = 1;
constexpr int32_t PAUSE_ADVANCE = 2;
// Bit 0 paused, bit 1 frame advance pending.
extern int32_t pauseState;
// Toggled at the start of every emulated frame (turbo buttons read it).
extern int32_t frameParity;
// The active video system: non-zero PAL. Set by Core_ApplyVideoSystem only.
extern int32_t palFlag;
// Path of the last game loaded successfully (the movie code reloads from it). Paths
// longer than 2047 characters are refused at load, so this is never a cut path.
constexpr int CORE_PATH_MAX = 2047;
extern char lastGamePath[CORE_PATH_MAX + 1];
// Set by the movie code while it reloads a game: power-on then records no power command.
extern int32_t powerRecordSuppressed;

// Called with the name of each step of loading, closing, power-on, reset and a frame
// just before the step runs (loaders by their table name, the game events as
// "GAME_EVENT_POWER" ...). Null normally; tests record the order through it.
extern void (*CoreStepHook)(const char *step);

// ---- Operations --------------------------------------------------------------------------

// Once at start-up: settings defaulted, frame buffers allocated, PPU and CPU tables
// built, maps reset. 1, or 0 when the frame buffers cannot be allocated.
int Core_Init(void);
// At exit: closes a loaded game, frees the frame buffers and the Game Genie image.
void Core_Shutdown(void);

// Closes the loaded game (if any), then opens the file (IPS patch beside it applied),
// tries the loaders, applies the video system and powers the game. Returns the new
// record, or null with an error box: "Error opening \"%s\"!" or "An error occurred while
// loading the file.". A failed load leaves no game loaded.
LoadedGame *Core_LoadGame(const char *path);
// Only while a game is loaded: stops network play and the movie, saves the cheats, sends
// the close event (battery RAM saved), empties the board's state registry, leaves Game
// Genie mode, points every map back at unmapped memory and frees the record.
void Core_CloseGame(void);
// The front end's name for Core_CloseGame.
void Core_Close(void);
// Clears the hook slots a game sets (closing a loaded game first). Part of each load.
void Core_ClearGameHooks(void);

// Power-on: records console command 2 into a movie being recorded (unless suppressed,
// also with no game); with a game: cheat RAM map, Game Genie, RAM pattern, default bus
// handlers, input, sound, picture unit, the power event, VS, processor, read cheats.
void Core_Power(void);
// Records console command 1 into a movie being recorded (also with no game); with a
// game: the reset event, sound, picture unit, processor reset request.
void Core_Reset(void);

// One frame. pixels: FrameBuffer, or null when skip is non-zero; samples: the sound
// output buffer; count: its samples (0 while paused and for an advanced frame). While
// paused nothing runs: the last unpaused frame is shown again with fresh overlays.
void Core_EmulateFrame(uint8_t **pixels, int32_t **samples, int32_t *count, int skip);

// The video system: the game's when it names one, else palPreference.
void Core_ApplyVideoSystem(void);
void Core_SetPalPreference(int on);
void Core_SetRenderedLines(int ntscFirst, int ntscLast, int palFirst, int palLast);
// Copies the shown-line pair of the system (pal non-zero: PAL) into firstLine/lastLine;
// Ppu_SetVideoSystem calls it.
void Core_SelectShownLines(int pal);
// Writes firstLine/lastLine into the non-null outputs; returns the PAL flag.
int Core_GetRenderedLines(int *first, int *last);
void Core_SetGameGenieEnabled(int on);
void Core_SetSnapshotNaming(int flag);
// Frame rate, unsigned 8.24 fixed point: 60.0998 Hz NTSC, 50.0070 Hz PAL.
constexpr uint32_t CORE_FRAME_RATE_NTSC = 0x3C198DFFu;
constexpr uint32_t CORE_FRAME_RATE_PAL = 0x3201C980u;
uint32_t Core_GetFrameRate(void);

// Bit 0 of pauseState.
int Core_IsPaused(void);
// Paused <-> running; a pending frame advance is cancelled either way.
void Core_TogglePause(void);
// Runs exactly one frame at the next Core_EmulateFrame and stays paused after it.
void Core_FrameAdvance(void);

// The power-on RAM pattern: 00 00 00 00 FF FF FF FF repeated (byte i is $FF exactly when
// bit 2 of i is set).
void Core_FillRamPattern(uint8_t *memory, int32_t length);
