/*
 * Runs the console's life cycle: start-up, loading and closing one game at a time, power, reset,
 * frames and the choice of video system. A load closes the previous game, offers the file to the
 * loaders in turn, then sets the video system, powers the console and reads the game's side files.
 * loadedGame is the shared state that tells these steps whether there is a game, and pauseState
 * steers Core_EmulateFrame. Core_Init must come first because it allocates the frame buffers.
 */
#include "core/driver.h"

#include <cstdio>
#include <cstring>

#include "formats/vs.h"
#include "core/apu/apu.h"
#include "core/files/bytes.h"
#include "core/cart.h"
#include "core/cheat.h"
#include "core/debug.h"
#include "core/files/gamefile.h"
#include "core/genie.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/movie.h"
#include "core/netplay.h"
#include "core/ppu/palette.h"
#include "core/files/paths.h"
#include "core/ppu/ppu.h"
#include "core/state.h"
#include "core/state_slots.h"
#include "core/ppu/video.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

static const int REPORT_BUFFER_SIZE = 2048;

// Formats into a fixed buffer, so the host receives finished text. Anything beyond 2047 characters
// is cut.
void Core_Message(const char *format, ...)
{
    char text[REPORT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hostServices.MsgLog_Message(text);
}

void Core_Error(const char *format, ...)
{
    char text[REPORT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    hostServices.MsgLog_Error(text);
}

// Null when no game is loaded. Core_LoadGame allocates the record and Core_FreeRecord releases it.
LoadedGame *loadedGame;
void (*GameEventHook)(int event);
const GameLoader *coreLoaders = GameLoaderTable;
CoreSettings coreSettings;
int32_t coreLiteralPaths;
int32_t pauseState;
int32_t frameParity;
int32_t palFlag;
// One byte longer than the longest path Core_LoadGame accepts, for the NUL.
char lastGamePath[CORE_PATH_MAX + 1];
int32_t powerRecordSuppressed;
void (*CoreStepHook)(const char *step);

// Called just before the work it names, so the last name reported is the step that was entered
// most recently.
static inline void Core_Step(const char *step)
{
    if (CoreStepHook)
        CoreStepHook(step);
}

// While the debugger holds the processor inside a frame, whatever would pull the game
// out from under the half-run instruction is refused.
static int Core_RefuseWhileDebugging(const char *what)
{
    // Returns 1 after telling the user. Callers test it before they change anything, so a refused
    // command leaves the game as it was.
    if (!Debug_IsHoldingFrame())
        return 0;
    Core_Message("%s is not possible while the debugger is stopped inside a frame.\n", what);
    return 1;
}

// ---- Start and stop ----------------------------------------------------------------------

static void Core_DefaultSettings(void)
{
    // Resets every setting before the exceptions below. The NTSC range 8 to 231 shows 224 lines
    // and the PAL range 0 to 239 shows 240. Core_SelectShownLines later copies one pair into
    // firstLine and lastLine.
    coreSettings = CoreSettings{};
    coreSettings.volumePercent = 100;
    coreSettings.ntscFirstLine = 8;
    coreSettings.palFirstLine = 0;
    coreSettings.ntscLastLine = 231;
    coreSettings.palLastLine = 239;
}

int Core_Init(void)
{
    Core_DefaultSettings();
    // Done first, so a failed allocation returns before the other parts are set up.
    if (!Video_AllocBuffers())
        return 0;
    Ppu_Init();
    Cpu_Init();
    Cart_ResetMaps();
    pauseState = 0;
    return 1;
}

void Core_Shutdown(void)
{
    // Every way out closes the game, so its battery RAM is saved.
    if (loadedGame)
        Core_CloseGame();
    Video_FreeBuffers();
    GameGenie_FreeRom();
}

// ---- Loading and closing ---------------------------------------------------------------

void Core_ClearGameHooks(void)
{
    // The old game closes while its hooks are still in place, because closing sends it
    // GAME_EVENT_CLOSE.
    if (loadedGame)
        Core_CloseGame();
    StateRestoreHook = nullptr;
    PpuAddressHook = nullptr;
    LineIrqHook = nullptr;
    LineIrqQuietHook = nullptr;
    LineEndHook = nullptr;
    // Release has to run before the slots are overwritten below, or its pointer would be lost.
    if (ExpansionSoundHooks.Release)
        ExpansionSoundHooks.Release();
    Palette_SetBuiltinChoice(0);
    ExpansionSoundHooks = ExpansionSoundSlots{};
    CpuCycleHook = nullptr;
    Mmc5PpuLink.present = 0;
}

// Frees the title before the record that points to it. Clearing loadedGame makes a second call do
// nothing.
static void Core_FreeRecord(void)
{
    if (!loadedGame)
        return;
    Mem_Free(loadedGame->title);
    Mem_Free(loadedGame);
    loadedGame = nullptr;
}

LoadedGame *Core_LoadGame(const char *path)
{
    if (Core_RefuseWhileDebugging("Loading a game"))
        return nullptr;
    // Comes after the debugger test, so a refused load keeps the current game. A load that fails
    // further down has already closed it.
    Core_ClearGameHooks();

    LoadedGame *game = static_cast<LoadedGame *>(Mem_Alloc(sizeof(LoadedGame)));
    if (!game)
        return nullptr;
    std::memset(game, 0, sizeof *game);
    game->kind = GAME_KIND_CART;
    game->videoSystem = VIDEO_SYSTEM_EITHER;
    // The devices start at -1 instead of the zero left by memset, so a field no loader touched
    // differs from device 0.
    game->port1Device = -1;
    game->port2Device = -1;
    game->expansionDevice = -1;
    // Set before the loaders run, since Load is passed only the path and the file.
    loadedGame = game;

    const char *shownPath = path ? path : "";
    Core_Message("Loading %s...\n\n", shownPath);

    // A path that does not fit lastGamePath is refused rather than cut: a cut path could
    // name another existing file when the movie code reloads from it.
    GameFile *file = nullptr;
    // The order of the tests matters: strlen needs a non-null path, and the path is split only
    // once its length is accepted. A path of exactly CORE_PATH_MAX characters still fits.
    if (path && std::strlen(path) <= size_t(CORE_PATH_MAX) && Paths_SplitGamePath(path)) {
        char *ipsPath = Paths_Make(PATH_IPS, 0, nullptr);
        file = GameFile_Open(path, ipsPath, "rb", nullptr);
        Mem_Free(ipsPath);
    }
    // A null path, one that is too long, one that cannot be split and a file that does not open
    // all end here, with the previous game already closed.
    if (!file) {
        Core_Error("Error opening \"%s\"!", shownPath);
        Core_FreeRecord();
        return nullptr;
    }

    int taken = 0;
    // The table ends at an entry without Load. The first loader to return non-zero wins, so the
    // order of the table decides between loaders that would both accept a file.
    for (const GameLoader *loader = coreLoaders; loader && loader->Load; loader++) {
        // An earlier loader may have read part of the file, so each one starts from the beginning.
        GameFile_Rewind(file);
        Core_Step(loader->name);
        if (loader->Load(path, file)) {
            taken = 1;
            break;
        }
    }
    if (!taken) {
        Core_Error("An error occurred while loading the file.");
        GameFile_Close(file);
        // A loader that failed half-way has freed what it allocated: drop any map or
        // state item that may still lead there.
        State_ResetExtra(nullptr, nullptr);
        Cart_ResetMaps();
        Core_FreeRecord();
        return nullptr;
    }
    GameFile_Close(file);

    Core_Step("Core_ApplyVideoSystem");
    Core_ApplyVideoSystem();
    // Has to precede Core_Power, which calls GameGenie_Power.
    if (loadedGame->kind != GAME_KIND_NSF && coreSettings.gameGenieEnabled) {
        Core_Step("GameGenie_LoadRom");
        GameGenie_LoadRom();
    }
    Core_Power();
    Core_Step("State_ScanSlots");
    State_ScanSlots();
    Core_Step("Movie_ScanSlots");
    Movie_ScanSlots();
    // Core_CloseGame makes the same test, so the cheat file is neither read nor written for an
    // NSF.
    if (loadedGame->kind != GAME_KIND_NSF) {
        Core_Step("Palette_LoadGameFile");
        Palette_LoadGameFile();
        Core_Step("Cheat_LoadFile");
        Cheat_LoadFile(nullptr);
    }
    Core_Step("Palette_Select");
    Palette_Select();
    Video_ClearMessage();
    // Written only after success, so a failed load keeps the previous path.
    std::snprintf(lastGamePath, sizeof lastGamePath, "%s", path);
    return loadedGame;
}

// The console's own defaults over the whole bus: open bus, ignored writes, internal RAM
// and its mirrors.
static void Core_InstallDefaultHandlers(void)
{
    // Later calls replace earlier ones. Address $0900 first gets the open bus reader and ends with
    // Ram_ReadMirror, so the wide ranges must come first.
    Bus_MapReader(0x0000, 0xFFFF, Bus_OpenBusRead);
    Bus_MapWriter(0x0000, 0xFFFF, Bus_IgnoreWrite);
    Bus_MapReader(0x0000, 0x07FF, Ram_Read);
    Bus_MapWriter(0x0000, 0x07FF, Ram_Write);
    Bus_MapReader(0x0800, 0x1FFF, Ram_ReadMirror);
    Bus_MapWriter(0x0800, 0x1FFF, Ram_WriteMirror);
}

void Core_CloseGame(void)
{
    // Tested before the debugger refusal, so closing with no game loaded prints no message.
    if (!loadedGame)
        return;
    if (Core_RefuseWhileDebugging("Closing the game"))
        return;
    if (NetPlay_IsActive()) {
        Core_Step("Net_Disconnect");
        hostServices.Net_Disconnect();
    }
    Core_Step("Movie_Stop");
    Movie_Stop();
    Mem_Free(loadedGame->title);
    // Core_FreeRecord hands title to Mem_Free again, so the freed pointer must not stay here.
    loadedGame->title = nullptr;
    if (loadedGame->kind != GAME_KIND_NSF) {
        Core_Step("Cheat_SaveFile");
        Cheat_SaveFile(nullptr, 0);
    }
    // The handler is called while the maps and the game record still exist. The steps below then
    // drop what pointed into the board's memory.
    if (GameEventHook) {
        Core_Step("GAME_EVENT_CLOSE");
        GameEventHook(GAME_EVENT_CLOSE);
    }
    Core_Step("State_ResetExtra");
    State_ResetExtra(nullptr, nullptr);
    Core_Step("GameGenie_Detach");
    GameGenie_Detach();
    Core_Step("Cart_ResetMaps");
    // The board has freed its memory: no page map, nametable or bus handler may still
    // lead into it (viewers and the debugger read them with no game loaded).
    Cart_ResetMaps();
    Core_InstallDefaultHandlers();
    // Last, because the steps above still read the record's kind.
    Core_FreeRecord();
}

void Core_Close(void)
{
    Core_CloseGame();
}

// ---- Power and reset ---------------------------------------------------------------------

void Core_FillRamPattern(uint8_t *memory, int32_t length)
{
    // Bytes 0 to 3 become $00 and 4 to 7 become $FF, and the pattern repeats every eight bytes.
    for (int32_t i = 0; i < length; i++)
        memory[i] = (i & 4) ? 0xFF : 0x00;
}

void Core_Power(void)
{
    if (Core_RefuseWhileDebugging("Power"))
        return;
    // The command is recorded even with no game loaded, because that test comes afterwards. A
    // caller that sets powerRecordSuppressed gets the power cycle without the record.
    if (!powerRecordSuppressed) {
        Core_Step("Movie_RecordCommand(2)");
        Movie_RecordCommand(2);
    }
    if (!loadedGame)
        return;
    Core_Step("Apu_SetPowerStart");
    Apu_SetPowerStart();
    Core_Step("Cheat_ClearRamMap");
    // Emptied before internal RAM is entered, so entries from an earlier power-on do not pile up.
    Cheat_ClearRamMap();
    Core_Step("Cheat_AddRamPages");
    Cheat_AddRamPages(2, 0x0000, InternalRam);
    Core_Step("GameGenie_Power");
    GameGenie_Power();
    Core_Step("Core_FillRamPattern");
    Core_FillRamPattern(InternalRam, sizeof InternalRam);
    Core_Step("default handlers");
    // Covers the whole bus, so it must come before the steps that map their own addresses. Run
    // later, it would wipe out their handlers.
    Core_InstallDefaultHandlers();
    Core_Step("Input_Power");
    Input_Power();
    Core_Step("Apu_Power");
    Apu_Power();
    Core_Step("Ppu_Power");
    Ppu_Power();
    // Sent after the console's own parts are powered, so what the game maps here replaces their
    // handlers.
    if (GameEventHook) {
        Core_Step("GAME_EVENT_POWER");
        GameEventHook(GAME_EVENT_POWER);
    }
    if (loadedGame->kind == GAME_KIND_VS) {
        Core_Step("Vs_Power");
        Vs_Power();
    }
    Core_Step("Cpu_Power");
    cpuTimestampBase = 0;
    Cpu_Power();
    Core_Step("Cheat_ReinstallSubstitutes");
    // Comes last because the bus has been rebuilt above, which removed whatever was installed over
    // it before.
    Cheat_ReinstallSubstitutes();
}

// Unlike Core_Power, this neither refills InternalRam nor reinstalls the default handlers.
void Core_Reset(void)
{
    if (Core_RefuseWhileDebugging("Reset"))
        return;
    Core_Step("Movie_RecordCommand(1)");
    Movie_RecordCommand(1);
    if (!loadedGame)
        return;
    if (GameEventHook) {
        Core_Step("GAME_EVENT_RESET");
        GameEventHook(GAME_EVENT_RESET);
    }
    Core_Step("Apu_Reset");
    Apu_Reset();
    Core_Step("Ppu_Reset");
    Ppu_Reset();
    Core_Step("Cpu_RequestReset");
    Cpu_RequestReset();
}

// ---- Frames ------------------------------------------------------------------------------

void Core_EmulateFrame(uint8_t **pixels, int32_t **samples, int32_t *count, int skip)
{
    // Remembered in a local because an advance runs like a normal frame and is turned back into a
    // pause only at the end.
    int advancing = (pauseState & PAUSE_ADVANCE) != 0;
    if (advancing) {
        pauseState &= ~PAUSE_PAUSED;
    } else if ((pauseState & PAUSE_PAUSED) || !loadedGame) {
        // Paused (or nothing to run): the last unpaused frame with fresh overlays.
        if (loadedGame && FrameBuffer && FrameBufferBackup) {
            Video_KeepCleanFrame();
            // Video_FinishFrame works on FrameBuffer, so restoring the clean frame first keeps
            // overlays from piling up over repeated paused calls.
            std::memcpy(FrameBuffer, FrameBufferBackup, FRAME_BYTES);
            Video_FinishFrame();
        }
        *pixels = FrameBuffer;
        *samples = SoundOutput;
        *count = 0;
        return;
    }

    if (!loadedGame) {
        // A frame advance requested with no game: nothing runs.
        pauseState = PAUSE_PAUSED;
        *pixels = FrameBuffer;
        *samples = SoundOutput;
        *count = 0;
        return;
    }

    // Flips only for frames that really run, since the paused paths have already returned.
    frameParity ^= 1;
    Core_Step("Input_StartFrame");
    Input_StartFrame();
    // RAM patches go in after the input step and before the frame, so the game runs the whole
    // frame from the patched values.
    if (gameGenieMode != 1) {
        Core_Step("Cheat_ApplyRamPatches");
        Cheat_ApplyRamPatches();
    }
    Core_Step("Ppu_RunFrame");
    Ppu_RunFrame(skip);
    Core_Step("Apu_FlushFrame");
    *count = Apu_FlushFrame();
    // Moves the frame's cycles into the running total, then restarts the frame counter at 0, so
    // base plus counter keeps rising across frames. The cast through uint32_t prevents sign
    // extension. Apu_FlushFrame must run before the counter is cleared.
    cpuTimestampBase += uint64_t(uint32_t(cpuTimestamp));
    cpuTimestamp = 0;
    *pixels = skip ? nullptr : FrameBuffer;
    *samples = SoundOutput;

    if (advancing) {
        // The advanced frame's sound is dropped: it would only click.
        pauseState = PAUSE_PAUSED;
        *count = 0;
    }
}

int Core_IsPaused(void)
{
    // Returns the masked bit itself, so test it for non-zero instead of comparing it with 1.
    return pauseState & PAUSE_PAUSED;
}

void Core_TogglePause(void)
{
    // Assigns the whole state, so a pending PAUSE_ADVANCE is dropped too.
    pauseState = (pauseState & PAUSE_PAUSED) ? 0 : PAUSE_PAUSED;
    if (pauseState & PAUSE_PAUSED)
        Video_KeepCleanFrame();              // the paused frames start from it
}

void Core_FrameAdvance(void)
{
    // Only requests the advance. The next Core_EmulateFrame runs one frame and leaves PAUSE_PAUSED
    // alone set.
    pauseState |= PAUSE_PAUSED | PAUSE_ADVANCE;
}

// ---- Video system and settings -----------------------------------------------------------

void Core_SelectShownLines(int pal)
{
    coreSettings.firstLine = pal ? coreSettings.palFirstLine : coreSettings.ntscFirstLine;
    coreSettings.lastLine = pal ? coreSettings.palLastLine : coreSettings.ntscLastLine;
}

void Core_ApplyVideoSystem(void)
{
    if (Core_RefuseWhileDebugging("Changing the video system"))
        return;
    // The user's preference applies unless the game names NTSC or PAL. VIDEO_SYSTEM_EITHER, the
    // value a load starts from, leaves the preference in force.
    int system = coreSettings.palPreference;
    if (loadedGame && (loadedGame->videoSystem == VIDEO_SYSTEM_NTSC ||
                       loadedGame->videoSystem == VIDEO_SYSTEM_PAL))
        system = loadedGame->videoSystem;
    palFlag = system != 0;
    Cpu_SetVideoSystem(palFlag);
    Ppu_SetVideoSystem(palFlag);
    Core_SelectShownLines(palFlag);
    Apu_Configure();
}

void Core_SetPalPreference(int on)
{
    coreSettings.palPreference = on != 0;
    // Without a game only the preference is stored, and the next load applies it.
    if (loadedGame) {
        Core_ApplyVideoSystem();
        Palette_Select();
    }
}

void Core_SetRenderedLines(int ntscFirst, int ntscLast, int palFirst, int palLast)
{
    coreSettings.ntscFirstLine = ntscFirst;
    coreSettings.ntscLastLine = ntscLast;
    coreSettings.palFirstLine = palFirst;
    coreSettings.palLastLine = palLast;
    // Both pairs are stored, but only the one for the current system takes effect now. The other
    // waits for a change of system.
    Core_SelectShownLines(palFlag);
}

int Core_GetRenderedLines(int *first, int *last)
{
    if (first)
        *first = coreSettings.firstLine;
    if (last)
        *last = coreSettings.lastLine;
    // The result is the video system, not a success code. Either pointer may be null.
    return palFlag;
}

void Core_SetGameGenieEnabled(int on)
{
    // Core_LoadGame reads this when it decides whether to load the ROM, so this call does not
    // change a game already loaded.
    coreSettings.gameGenieEnabled = on != 0;
}

void Core_SetSnapshotNaming(int flag)
{
    // The path code has its own copy of the flag, so the two must change together.
    coreSettings.snapshotNaming = flag;
    pathsSnapshotNaming = flag;
}

uint32_t Core_GetFrameRate(void)
{
    // Follows the system in use, not the preference, which a game may override.
    return palFlag ? CORE_FRAME_RATE_PAL : CORE_FRAME_RATE_NTSC;
}
