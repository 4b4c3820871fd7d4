// The "Debugger" and "Memory Viewer" windows on the headless platform: a breakpoint's
// stop with the registers shown, stepping and the cycles it counts, register edits,
// what the menu allows while the debugger holds a frame (Close waits for the frame's
// end, Exit resumes it), and the viewer's text, pokes, dumps and loads.
#include <gtest/gtest.h>

#include "support/window_rig.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/driver.h"
#include "core/files/safefile.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "frontend/app.h"
#include "frontend/dialogs/debugger.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "platform/plat_dlg.h"
#include "platform/plat_menu.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

namespace fs = std::filesystem;

namespace {

const std::string PROBE = std::string(TOLV_FIXTURE_DIR) + "/debugger_probe.nes";
constexpr int CROSSING = 0x80FC;             // bne to $8102, across the page

// What a pause runs: the test's script, called at every pass of the wait loop. A pause
// that is never resumed fails the test instead of hanging it.
std::function<void(int pass)> pauseScript;
int pausePasses;

void Debugger_TestPause(void)
{
    pausePasses++;
    if (pausePasses > 200) {
        ADD_FAILURE() << "the debugger was never resumed";
        debuggerRunState = -1;
        return;
    }
    if (pauseScript)
        pauseScript(pausePasses);
}

std::string Text(PlatDlg *dlg, int id)
{
    char text[4096];
    PlatCtl_GetText(dlg, id, text, sizeof text);
    return text;
}

std::string Log()
{
    static char text[MSGLOG_TEXT_MAX];
    MsgLog_Join(text);
    return text;
}

std::string LastBox()
{
    int n = PlatTest_MessageBoxCount();
    return n ? PlatTest_MessageBoxAt(n - 1)->text : "";
}

class DebuggerTest : public testing::Test {
protected:
    fs::path dir;
    PlatDlg *dbg = nullptr;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowRig_Start("debugger", &dir));
        pauseScript = nullptr;
        pausePasses = 0;
        DebuggerPauseHook = Debugger_TestPause;
    }

    void TearDown() override
    {
        DebuggerPauseHook = nullptr;
        pauseScript = nullptr;
        DebugWindows_CloseAll();
        while (Debug_DeleteBreakpoint(0)) {
        }
        WindowRig_Stop(dir);
    }

    void OpenDebugger()
    {
        Game_OpenPath(PROBE.c_str());
        ASSERT_NE(currentGame, nullptr);
        ASSERT_TRUE(PlatTest_ChooseMenu(MENU_DEBUGGER));
        Main_PumpMessages();
        dbg = PlatTest_FindDialog("DEBUGGER");
        ASSERT_NE(dbg, nullptr);
        EXPECT_EQ(dbg, debuggerWindow);
    }

    // A breakpoint through the window's fields: last "" makes a one-address one.
    void AddBreakpoint(const char *first, const char *last, bool read, bool write, bool pc)
    {
        ASSERT_TRUE(PlatTest_Type(dbg, DBG_BP_FIRST, first));
        ASSERT_TRUE(PlatTest_Type(dbg, DBG_BP_LAST, last));
        const int boxes[3] = { DBG_BP_READ, DBG_BP_WRITE, DBG_BP_PC_SAME };
        const bool wanted[3] = { read, write, pc };
        for (int i = 0; i < 3; i++) {
            if (PlatCtl_GetCheck(dbg, boxes[i]) != wanted[i]) {
                ASSERT_TRUE(PlatTest_Click(dbg, boxes[i]));
            }
        }
        ASSERT_TRUE(PlatTest_Click(dbg, DBG_BP_ADD));
    }

    void Frames(int n)
    {
        for (int i = 0; i < n && currentGame; i++) {
            uint8_t *pixels = nullptr;
            int32_t *samples = nullptr;
            int32_t count = 0;
            Core_EmulateFrame(&pixels, &samples, &count, 0);
            lastFrame = pixels;
        }
    }

    std::string SelectedLine()
    {
        int sel = PlatList_GetSel(dbg, DBG_CODE);
        return sel < 0 ? "" : PlatList_GetText(dbg, DBG_CODE, sel);
    }
};

TEST_F(DebuggerTest, WithoutAGameTheDebuggerSaysSoInAnErrorBox)
{
    DebuggerDlg_Show();
    EXPECT_EQ(PlatTest_FindDialog("DEBUGGER"), nullptr);
    ASSERT_EQ(PlatTest_MessageBoxCount(), 1);
    EXPECT_STREQ(PlatTest_MessageBoxAt(0)->title, "Tolvane Error");
    EXPECT_STREQ(PlatTest_MessageBoxAt(0)->text,
                 "You must have a game loaded before you can screw up a game.");
}

// The stop comes before the store: memory still holds the old byte, the window shows the
// registers the instruction starts with. An edit of P keeps bits 5 and 4; a step runs
// exactly that one instruction and stops at the next.
TEST_F(DebuggerTest, AWriteBreakpointStopsBeforeTheWriteWithTheRegistersShown)
{
    OpenDebugger();
    EXPECT_FALSE(PlatCtl_IsEnabled(dbg, DBG_RUN));
    EXPECT_EQ(Text(dbg, DBG_RESET_VECTOR), "8000");
    AddBreakpoint("0300", "", false, true, false);
    ASSERT_EQ(PlatList_Count(dbg, DBG_BREAKPOINTS), 1);
    EXPECT_STREQ(PlatList_GetText(dbg, DBG_BREAKPOINTS, 0), " W  $0300 - $0300");
    // A second breakpoint on the same store: the instruction still stops once.
    AddBreakpoint("02FF", "0301", false, true, false);
    EXPECT_STREQ(PlatList_GetText(dbg, DBG_BREAKPOINTS, 1), " W  $02ff - $0301");
    // A third one, deleted again through its selected row.
    AddBreakpoint("8000", "FFFF", true, false, true);
    EXPECT_STREQ(PlatList_GetText(dbg, DBG_BREAKPOINTS, 2), "R P $8000 - $ffff");
    ASSERT_TRUE(PlatTest_Select(dbg, DBG_BREAKPOINTS, 2, PLAT_N_SELCHANGE));
    ASSERT_TRUE(PlatTest_Click(dbg, DBG_BP_DELETE));
    EXPECT_EQ(PlatList_Count(dbg, DBG_BREAKPOINTS), 2);
    EXPECT_FALSE(Debug_GetBreakpoint(2, nullptr, nullptr, nullptr, nullptr));

    struct Stop {
        std::string pc, a, x, y, sp, p, line;
        uint8_t stored;
        bool held, runEnabled;
    };
    static std::vector<Stop> stops;
    stops.clear();
    static uint8_t pBefore, pAfterEdit;
    pauseScript = [this](int) {
        Stop stop = { Text(dbg, DBG_PC), Text(dbg, DBG_A),  Text(dbg, DBG_X),
                      Text(dbg, DBG_Y),  Text(dbg, DBG_SP), Text(dbg, DBG_P),
                      SelectedLine(),    InternalRam[0x300], Debug_IsHoldingFrame() != 0,
                      PlatCtl_IsEnabled(dbg, DBG_RUN) };
        stops.push_back(stop);
        if (stops.size() == 1) {
            // P edited to FF: every bit but 5 and 4 set, those two as they were.
            pBefore = cpuPreviewBackup.p;
            PlatTest_Type(dbg, DBG_P, "FF");
            PlatTest_KillFocus(dbg, DBG_P);
            pAfterEdit = cpuPreviewBackup.p;
            cpuPreviewBackup.p = pBefore;
            PlatTest_Click(dbg, DBG_STEP);
        } else {
            PlatTest_Click(dbg, DBG_CLOSE);
        }
    };
    Frames(1);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].pc, "800B");
    EXPECT_EQ(stops[0].a, "12");
    EXPECT_EQ(stops[0].x, "34");
    EXPECT_EQ(stops[0].y, "56");
    EXPECT_EQ(stops[0].sp, "FF");
    EXPECT_EQ(stops[0].line, "800b: 8D 00 03 STA $0300");
    EXPECT_NE(stops[0].stored, 0x12);         // not yet written
    EXPECT_TRUE(stops[0].held);
    EXPECT_TRUE(stops[0].runEnabled);
    EXPECT_EQ(pAfterEdit & 0xCF, 0xCF);
    EXPECT_EQ(pAfterEdit & 0x30, pBefore & 0x30);
    // One step: the store done, stopped at the next instruction.
    EXPECT_EQ(stops[1].pc, "800E");
    EXPECT_EQ(stops[1].stored, 0x12);
    EXPECT_EQ(stops[1].line.substr(0, 24), "800e: EE 01 03 INC $0301");
    // Closed: running again, no step hook, the breakpoints kept but passing.
    EXPECT_EQ(debuggerWindow, nullptr);
    EXPECT_EQ(debuggerRunState, -1);
    EXPECT_EQ(cpuState.instructionHook, nullptr);
    EXPECT_FALSE(Debug_IsHoldingFrame());
    EXPECT_TRUE(Debug_GetBreakpoint(1, nullptr, nullptr, nullptr, nullptr));
    pauseScript = [](int) { ADD_FAILURE() << "paused without a debugger window"; };
    Frames(1);
    EXPECT_GT(InternalRam[0x301], 2);
}

// Each step's cycles are those the processor charges: a taken branch across a page 4,
// one on its page 3. A double click on a code line moves the program counter there.
TEST_F(DebuggerTest, SteppingOverAPageCrossingBranchCountsItsCycles)
{
    OpenDebugger();
    AddBreakpoint("80FC", "", true, false, true);    // an execution breakpoint
    struct Stop {
        std::string pc;
        int32_t cycles;
    };
    static std::vector<Stop> stops;
    stops.clear();
    pauseScript = [this](int) {
        stops.push_back({ Text(dbg, DBG_PC), cpuTimestamp });
        if (stops.size() < 3) {
            PlatTest_Click(dbg, DBG_STEP);
            return;
        }
        if (stops.size() == 3) {
            // At $8106: the code from $80FC, and back to $8102 (its sixth line).
            PlatTest_Scroll(dbg, DBG_CODE_SCROLL, PLAT_SB_THUMBPOSITION, CROSSING - 32768);
            EXPECT_EQ(std::string(PlatList_GetText(dbg, DBG_CODE, 0)), "80fc: D0 04    BNE $8102");
            EXPECT_EQ(std::string(PlatList_GetText(dbg, DBG_CODE, 1)), "80fe: EA       NOP");
            PlatTest_Select(dbg, DBG_CODE, 5, PLAT_N_DBLCLK);
            EXPECT_EQ(Text(dbg, DBG_PC), "8102");
            EXPECT_EQ(SelectedLine(), "8102: D0 02    BNE $8106");
            PlatTest_Click(dbg, DBG_STEP);
            return;
        }
        PlatTest_Click(dbg, DBG_CLOSE);
    };
    Frames(1);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0].pc, "80FC");
    EXPECT_EQ(stops[1].pc, "8102");
    EXPECT_EQ(stops[2].pc, "8106");
    EXPECT_EQ(stops[3].pc, "8106");
    EXPECT_EQ(stops[1].cycles - stops[0].cycles, 4);
    EXPECT_EQ(stops[2].cycles - stops[1].cycles, 3);
    EXPECT_EQ(stops[3].cycles - stops[2].cycles, 3);
}

// While the debugger holds a frame the menu greys what would load a game or a state,
// power, reset or switch the video system; what gets through anyway is refused.
TEST_F(DebuggerTest, WhileHeldTheMenuGreysWhatWouldPullTheGameAway)
{
    RecentFiles_Add(PROBE.c_str());
    OpenDebugger();
    AddBreakpoint("0300", "", false, true, false);
    static std::vector<int> enabled;
    enabled.clear();
    pauseScript = [this](int pass) {
        if (pass == 1) {
            EXPECT_FALSE(PlatTest_ChooseMenu(MENU_OPEN));   // the menu loop greyed it
            for (int id : { MENU_OPEN, MENU_RECENT_FILES, MENU_LOAD_STATE_FROM,
                            MENU_SAVE_STATE_AS, MENU_RESET, MENU_POWER, MENU_PAL, MENU_CLOSE,
                            MENU_EXIT })
                enabled.push_back(PlatMenu_IsEnabled(id));
            Game_OpenPath(PROBE.c_str());
            MainWindow_Command(MENU_PAL);
            PlatTest_Click(dbg, DBG_RESET);
            return;
        }
        PlatTest_Click(dbg, DBG_CLOSE);
    };
    Frames(1);
    EXPECT_EQ(enabled, (std::vector<int>{ 0, 0, 0, 0, 0, 0, 0, 1, 1 }));
    EXPECT_NE(Log().find("Opening a game is not possible while the debugger"),
              std::string::npos);
    EXPECT_NE(Log().find("Changing the video system is not possible"), std::string::npos);
    EXPECT_NE(Log().find("Reset is not possible"), std::string::npos);
    // Afterwards everything is back.
    ASSERT_TRUE(PlatTest_ChooseMenu(MENU_OPEN));
    Main_PumpMessages();                     // the Open dialog, cancelled
    for (int id : { MENU_OPEN, MENU_RECENT_FILES, MENU_LOAD_STATE_FROM, MENU_RESET, MENU_PAL })
        EXPECT_TRUE(PlatMenu_IsEnabled(id)) << id;
}

// ---- The whole program: Close and Exit during a pause -----------------------------------

int appFrames;
std::function<void(int frame)> appFrameScript;

void Debugger_TestFrame(void)
{
    appFrames++;
    if (appFrameScript)
        appFrameScript(appFrames);
    if (appFrames > 300)
        Main_RequestExit();
}

class DebuggerAppTest : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        PlatTest_Reset();
        Host_InstallHeadless();
        Settings_ResetDefaults();
        HostInput_LoadDefaults();
        char name[] = "/tmp/tolv-debugger-app-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        PlatTest_SetExeFolder(dir.c_str());
        appFrames = 0;
        appFrameScript = nullptr;
        AppFrameHook = Debugger_TestFrame;
        pauseScript = nullptr;
        pausePasses = 0;
        DebuggerPauseHook = Debugger_TestPause;
    }

    void TearDown() override
    {
        AppFrameHook = nullptr;
        DebuggerPauseHook = nullptr;
        while (Debug_DeleteBreakpoint(0)) {
        }
        Debug_SetStepHook(nullptr);
        PlatTest_OnMessageBox(nullptr);
        PlatTest_Reset();
        Host_InstallHeadless();
        Settings_ResetDefaults();
        fs::remove_all(dir);
    }

    // Runs the program on the probe; at frame 2 the debugger opens from the menu with a
    // write breakpoint on $0300, and frame 3 stops on it, where `chosen` is chosen.
    void RunWithStopAndChoose(int chosen)
    {
        appFrameScript = [](int frame) {
            if (frame == 2) {
                ASSERT_TRUE(PlatTest_ChooseMenu(MENU_DEBUGGER));
                Main_PumpMessages();
                PlatDlg *dbg = PlatTest_FindDialog("DEBUGGER");
                ASSERT_NE(dbg, nullptr);
                PlatTest_Type(dbg, DBG_BP_FIRST, "0300");
                PlatTest_Click(dbg, DBG_BP_WRITE);
                PlatTest_Click(dbg, DBG_BP_ADD);
            }
            if (!currentGame) {
                PlatEvent close = {};
                close.kind = PLAT_EV_CLOSE;
                PlatTest_PushEvent(&close);
            }
        };
        static int chosenId;
        chosenId = chosen;
        pauseScript = [](int pass) {
            if (pass == 1) {
                ASSERT_TRUE(PlatTest_ChooseMenu(chosenId));
                return;
            }
            if (pass == 2) {
                // Chosen and handled in the pump of this pass: the game is still there.
                stillLoaded = currentGame != nullptr && loadedGame != nullptr;
                windowGone = debuggerWindow == nullptr;
            }
        };
        std::string game = PROBE;
        std::vector<char *> argv = { (char *)"tolvane", game.data(), nullptr };
        EXPECT_EQ(App_Main(2, argv.data()), 0);
    }

    static bool stillLoaded, windowGone;
};
bool DebuggerAppTest::stillLoaded;
bool DebuggerAppTest::windowGone;

TEST_F(DebuggerAppTest, CloseDuringAPauseClosesTheGameWhenTheFrameHasEnded)
{
    stillLoaded = windowGone = false;
    RunWithStopAndChoose(MENU_CLOSE);
    EXPECT_TRUE(stillLoaded);
    EXPECT_TRUE(windowGone);                 // Close closes the debugger first: it resumes
    EXPECT_EQ(pausePasses, 2);
    EXPECT_EQ(appFrames, 4);                 // frame 3 ended, then one pass without a game
    EXPECT_EQ(currentGame, nullptr);
    EXPECT_EQ(loadedGame, nullptr);
    EXPECT_FALSE(Debug_IsHoldingFrame());
}

TEST_F(DebuggerAppTest, ExitDuringAPauseResumesTheFrameAndThenExits)
{
    stillLoaded = windowGone = false;
    RunWithStopAndChoose(MENU_EXIT);
    EXPECT_TRUE(stillLoaded);
    EXPECT_EQ(pausePasses, 2);
    EXPECT_EQ(appFrames, 3);                 // the held frame ran out, and that was all
    EXPECT_EQ(currentGame, nullptr);
    EXPECT_EQ(loadedGame, nullptr);
    EXPECT_FALSE(Debug_IsHoldingFrame());
}

// ---- The memory viewer -------------------------------------------------------------------

class MemViewTest : public DebuggerTest {
protected:
    PlatDlg *mem = nullptr;
    std::string answer;

    void OpenViewer()
    {
        OpenDebugger();
        ASSERT_TRUE(PlatTest_Click(dbg, DBG_MEMORY));
        mem = PlatTest_FindDialog("MEMVIEW");
        ASSERT_NE(mem, nullptr);
        PlatTest_OnFileDialog([this](const PlatFileDlgSpec *spec, char *path, int max) {
            EXPECT_STREQ(spec->filters[0].label, "Raw dump(*.dmp)");
            EXPECT_STREQ(spec->filters[0].patterns, "*.dmp");
            EXPECT_FALSE(spec->overwritePrompt);
            EXPECT_STREQ(spec->title, spec->save ? "Dump Memory As..." : "Load Memory...");
            EXPECT_EQ(spec->mustExist, !spec->save);
            if (answer.empty() || (int)answer.size() >= max)
                return false;
            std::strcpy(path, answer.c_str());
            return true;
        });
    }

    void Dump(const char *first, const char *last, const std::string &path)
    {
        answer = path;
        PlatTest_Type(mem, MEMVIEW_DUMP_FIRST, first);
        PlatTest_Type(mem, MEMVIEW_DUMP_LAST, last);
        ASSERT_TRUE(PlatTest_Click(mem, MEMVIEW_DUMP));
    }

    void Load(const char *address, const std::string &path)
    {
        answer = path;
        PlatTest_Type(mem, MEMVIEW_LOAD_ADDRESS, address);
        ASSERT_TRUE(PlatTest_Click(mem, MEMVIEW_LOAD));
    }

    void WriteFile(const std::string &path, size_t size, uint8_t fill)
    {
        std::ofstream out(path, std::ios::binary);
        std::string bytes(size, (char)fill);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }
};

TEST_F(MemViewTest, TheTextShowsSixteenLinesAndWrapsAfterFFFF)
{
    OpenViewer();
    InternalRam[0x00] = 0xAB;
    InternalRam[0x0F] = 0xCD;
    MemViewDlg_Update();
    std::string text = Text(mem, MEMVIEW_TEXT);
    EXPECT_EQ(text.substr(0, 12), "000x: AB 00 ");
    EXPECT_EQ(text.substr(6 + 45, 4), "CD\r\n");
    EXPECT_EQ(text.size(), 16u * 55u);
    ASSERT_TRUE(PlatTest_Scroll(mem, MEMVIEW_SCROLL, PLAT_SB_BOTTOM, 0));
    EXPECT_EQ(memViewLine, 4095);
    text = Text(mem, MEMVIEW_TEXT);
    EXPECT_EQ(text.substr(0, 6), "fffx: ");
    EXPECT_EQ(text.substr(55, 12), "000x: AB 00 ");
    EXPECT_EQ(text.substr(15 * 55, 6), "00ex: ");
    ASSERT_TRUE(PlatTest_Scroll(mem, MEMVIEW_SCROLL, PLAT_SB_LINEDOWN, 0));
    EXPECT_EQ(memViewLine, 4095);            // kept within 0 .. 4095
    ASSERT_TRUE(PlatTest_Scroll(mem, MEMVIEW_SCROLL, PLAT_SB_PAGEUP, 0));
    EXPECT_EQ(memViewLine, 4079);
}

TEST_F(MemViewTest, PokeGoesThroughTheBusAndHLStoreIntoTheROMPage)
{
    OpenViewer();
    uint8_t rom = Debug_Peek(0x9000);
    PlatTest_Type(mem, MEMVIEW_POKE_ADDRESS, "9000");
    PlatTest_Type(mem, MEMVIEW_POKE_VALUE, "77");
    ASSERT_TRUE(PlatTest_Click(mem, MEMVIEW_POKE));
    EXPECT_EQ(Debug_Peek(0x9000), rom);        // the ROM's write handler takes nothing
    ASSERT_TRUE(PlatTest_Click(mem, MEMVIEW_HL_STORE));
    EXPECT_EQ(Debug_Peek(0x9000), 0x77);
    PlatTest_Type(mem, MEMVIEW_POKE_ADDRESS, "0212");
    PlatTest_Type(mem, MEMVIEW_POKE_VALUE, "5A");
    ASSERT_TRUE(PlatTest_Click(mem, MEMVIEW_POKE));
    EXPECT_EQ(InternalRam[0x212], 0x5A);
    ASSERT_TRUE(PlatTest_Scroll(mem, MEMVIEW_SCROLL, PLAT_SB_THUMBPOSITION, 0x21));
    EXPECT_EQ(Text(mem, MEMVIEW_TEXT).substr(0, 15), "021x: 00 00 5A ");
}

// A dump read back equals memory; a dump that cannot be written, an empty range, an empty
// or over-long load file and a folder each get a clear message and change nothing else.
TEST_F(MemViewTest, DumpsAndLoadsReportWhatWentWrong)
{
    OpenViewer();
    for (int i = 0; i < 0x20; i++)
        InternalRam[0x100 + i] = (uint8_t)(i * 7);
    std::string good = (dir / "ram.dmp").string();
    Dump("0100", "011F", good);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 0x20u);
    for (int i = 0; i < 0x20; i++)
        EXPECT_EQ((uint8_t)bytes[i], InternalRam[0x100 + i]) << i;
    EXPECT_EQ(PlatTest_MessageBoxCount(), 0) << LastBox();

    struct Case {
        const char *what;
        std::function<void()> act;
        const char *says;
    };
    std::string missing = (dir / "missing" / "x.dmp").string();
    std::string empty = (dir / "empty.dmp").string();
    std::string longFile = (dir / "long.dmp").string();
    WriteFile(empty, 0, 0);
    WriteFile(longFile, 100, 0x3C);
    const Case cases[] = {
        { "unwritable", [&] { Dump("0000", "000F", missing); }, "could not be written" },
        { "failed close", [&] {
              safeFileFailCommits = 1;
              Dump("0000", "000F", good);
              safeFileFailCommits = 0;
          }, "could not be written" },
        { "backwards range", [&] { Dump("0010", "0000", (dir / "none.dmp").string()); },
          "lies before the first" },
        { "empty load", [&] { Load("0200", empty); }, "is empty" },
        { "long load", [&] { Load("FFF0", longFile); }, "only its first 16 of 100 bytes" },
        { "folder", [&] { Load("0200", dir.string()); }, "is a folder" },
    };
    for (const Case &c : cases) {
        int before = PlatTest_MessageBoxCount();
        c.act();
        ASSERT_EQ(PlatTest_MessageBoxCount(), before + 1) << c.what;
        EXPECT_NE(LastBox().find(c.says), std::string::npos) << c.what << ": " << LastBox();
        EXPECT_STREQ(PlatTest_MessageBoxAt(before)->title, "Tolvane Error") << c.what;
    }
    EXPECT_FALSE(fs::exists(dir / "none.dmp"));
    bytes.assign(0x20, 0);
    std::ifstream again(good, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), 0x20u);          // the failed write left the old dump
    // A load that fits writes through the handlers.
    std::string small = (dir / "small.dmp").string();
    WriteFile(small, 16, 0x99);
    int before = PlatTest_MessageBoxCount();
    Load("0200", small);
    EXPECT_EQ(PlatTest_MessageBoxCount(), before);
    EXPECT_EQ(InternalRam[0x200], 0x99);
    EXPECT_EQ(InternalRam[0x20F], 0x99);
    EXPECT_EQ(InternalRam[0x210], 0x00);
}

} // namespace
