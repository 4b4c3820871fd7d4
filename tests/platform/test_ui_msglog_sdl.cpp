// The UI layer on the SDL backend under X (an Xvfb server is started when DISPLAY is
// unset): the message log opens in a window of its own and draws its text, and modal
// dialogs run their nested loop both in their own window and inside the main window.
#include "frontend/msglog.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/plat.h"
#include "platform/plat_ui.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/ui_sdl.h"
#include "platform/ui_internal.h"

// SDL's X11 start-up keeps a D-Bus connection for the life of the process; that is
// the system library's, not a leak of ours.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libdbus-1.so\n";
}

namespace {

pid_t xvfbPid = -1;

// Starts Xvfb on a free display (it names the display on a pipe); false when it
// cannot be found or does not come up.
bool StartXvfb(std::string *why)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
        *why = "Xvfb is not installed (Debian package xvfb)";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    xvfbPid = fork();
    if (xvfbPid == 0) {
        close(fds[0]);
        char fd[16];
        std::snprintf(fd, sizeof fd, "%d", fds[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24",
              "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string display;
    struct pollfd p = {fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (xvfbPid < 0 || display.empty()) {
        *why = "Xvfb did not start";
        return false;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
}

class UiSdl : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char *display = std::getenv("DISPLAY");
        if (!display || !display[0]) {
            if (!StartXvfb(&skipWhy))
                return;
        }
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The software renderer draws into X images: no GL driver in the sanitised run.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        ready = true;
    }
    static void TearDownTestSuite()
    {
        if (xvfbPid > 0) {
            kill(xvfbPid, SIGTERM);
            waitpid(xvfbPid, nullptr, 0);
            xvfbPid = -1;
        }
    }
    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << skipWhy;
        ASSERT_TRUE(Plat_Init(0, nullptr)) << SDL_GetError();
        ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
        PlatWin_Show(false);
        alarm(60);                           // a loop waiting for a click that missed
    }
    void TearDown() override
    {
        if (!ready)
            return;
        alarm(0);
        if (msgLogWindow)
            PlatDlg_Destroy(msgLogWindow);
        PlatMenuLoopHook = nullptr;
        Plat_Shutdown();
    }
    static void Pump(int frames)
    {
        for (int i = 0; i < frames; i++) {
            PlatEvent event;
            while (Plat_PollEvent(&event)) {
            }
            SDL_Delay(20);
        }
    }
    static bool ready;
    static std::string skipWhy;
};
bool UiSdl::ready;
std::string UiSdl::skipWhy;

TEST_F(UiSdl, MessageLogDrawsItsTextInItsOwnWindow)
{
    for (int k = 0; k < 12; k++)
        MsgLog_Message(("Loaded line " + std::to_string(k) + " of the message log.\n").c_str());
    MsgLog_Show();
    ASSERT_NE(msgLogWindow, nullptr);
    Pump(15);

    std::string path = testing::TempDir() + "tolv_msglog.bmp";
    ASSERT_TRUE(PlatDlg_SavePicture(msgLogWindow, path.c_str())); // its own window
    SDL_Surface *loaded = SDL_LoadBMP(path.c_str());
    ASSERT_NE(loaded, nullptr);
    SDL_Surface *shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, MsgLogTemplate.w + 16);
    // Not blank: the light background with dark text on it, in the edit field's area.
    long dark = 0, light = 0;
    for (int y = 0; y < shot->h; y++) {
        const uint32_t *row = (const uint32_t *)((const uint8_t *)shot->pixels + y * shot->pitch);
        for (int x = 0; x < shot->w; x++) {
            uint32_t p = row[x];
            int luma = (int)(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            dark += luma < 96;
            light += luma > 200;
        }
    }
    SDL_FreeSurface(shot);
    std::remove(path.c_str());
    EXPECT_GT(dark, 200);                    // the glyphs of twelve lines
    EXPECT_GT(light, (long)MsgLogTemplate.w * MsgLogTemplate.h / 2);

    MsgLog_Show();                           // still one window
    EXPECT_EQ(uiDialogs.size(), 1u);
}

// A modal dialog ended from its own timer, drawn in its own window (too large for the
// main window) or inside the main window (small enough).
int ticks;
intptr_t TickingProc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    if (e->kind == PLAT_DLG_INIT)
        PlatDlg_SetTimer(dlg, 666, 25);
    if (e->kind == PLAT_DLG_TIMER && ++ticks == 3)
        PlatDlg_End(dlg, 42);
    return 0;
}

TEST_F(UiSdl, ModalLoopRunsInOwnWindowAndInsideTheMainWindow)
{
    const PlatControl big[] = {{PLAT_CTL_BUTTON, 1, "Close", 400, 300, 76, 24, 0}};
    const PlatDlgTemplate bigTpl = {"BIG", "Big", big, 1, 480, 330};
    const PlatControl small[] = {{PLAT_CTL_BUTTON, 1, "Close", 10, 10, 60, 24, 0}};
    const PlatDlgTemplate smallTpl = {"SMALL", "Small", small, 1, 120, 50};
    Pump(2);
    for (const PlatDlgTemplate *tpl : {&bigTpl, &smallTpl}) {
        SCOPED_TRACE(tpl->name);
        ticks = 0;
        EXPECT_EQ(PlatDlg_RunModal(tpl, TickingProc, nullptr, nullptr), 42);
        EXPECT_EQ(ticks, 3);
        EXPECT_TRUE(uiDialogs.empty());
    }
}

TEST_F(UiSdl, MenuBarTakesItsHeightFromTheClientArea)
{
    const PlatMenuItem items[] = {{PLAT_MENU_POPUP, 0, "&File"},
                                  {PLAT_MENU_ITEM, 130, "E&xit\tF12"},
                                  {PLAT_MENU_END_POPUP, 0, nullptr},
                                  {PLAT_MENU_END, 0, nullptr}};
    PlatMenu *menu = PlatMenu_Load(items);
    ASSERT_NE(menu, nullptr);
    int w, h, ow, oh;
    PlatWin_GetOuterSize(&ow, &oh);
    PlatMenu_Attach(menu);
    Pump(3);
    PlatWin_GetClientSize(&w, &h);
    EXPECT_EQ(h, oh - PlatUiSdl_MenuBarHeight());
    EXPECT_GT(PlatUiSdl_MenuBarHeight(), 0);
    PlatMenu_Destroy(menu);
    EXPECT_EQ(PlatUiSdl_MenuBarHeight(), 0);
}

// A left click as the system delivers it: the pointer moves there, then the button
// goes down and up on that window.
void Click(SDL_Window *window, int x, int y)
{
    SDL_WarpMouseInWindow(window, x, y);
    SDL_PumpEvents();
    SDL_Delay(30);
    for (uint8_t state : {(uint8_t)SDL_PRESSED, (uint8_t)SDL_RELEASED}) {
        SDL_Event e = {};
        e.type = state == SDL_PRESSED ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = state;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

// The pointer opens the File menu: the loop hook runs while the emulation is held, the
// item chosen inside the loop arrives as a command once the loop has ended.
int hookCalls;
TEST_F(UiSdl, PointerChoosesAMenuItemThroughTheMenuLoop)
{
    const PlatMenuItem items[] = {{PLAT_MENU_POPUP, 0, "&File"},
                                  {PLAT_MENU_ITEM, 100, "&Open..."},
                                  {PLAT_MENU_ITEM, 130, "E&xit\tF12"},
                                  {PLAT_MENU_END_POPUP, 0, nullptr},
                                  {PLAT_MENU_END, 0, nullptr}};
    PlatMenu *menu = PlatMenu_Load(items);
    PlatMenu_Attach(menu);
    Pump(3);
    hookCalls = 0;
    PlatMenuLoopHook = [] {
        hookCalls++;
        PlatMenu_Enable(100, false);         // greyed on entry, as 143 and 152 are
        // The second item of the popup, one menu-bar height below the first.
        Click(PlatSdl_MainWindow(), 30, PlatUiSdl_MenuBarHeight() + 8 + 19);
    };
    Click(PlatSdl_MainWindow(), 14, 9);
    std::vector<int> commands;
    bool loopEvent = false;
    for (int i = 0; i < 40 && commands.empty(); i++) {
        PlatEvent event;
        while (Plat_PollEvent(&event)) {
            if (event.kind == PLAT_EV_MENU_COMMAND)
                commands.push_back(event.command.id);
            loopEvent = loopEvent || event.kind == PLAT_EV_MENU_LOOP;
        }
        SDL_Delay(20);
    }
    EXPECT_EQ(hookCalls, 1);
    EXPECT_FALSE(loopEvent);                 // the hook stood in for the event
    EXPECT_EQ(commands, std::vector<int>{130});

    // Alt+F opens the same popup from the keyboard; the loop runs before it returns.
    EXPECT_FALSE(PlatMenu_OpenByKey('q'));   // no popup has that mnemonic
    PlatMenuLoopHook = [] {
        hookCalls++;
        // The pointer still rests on "Exit"; the button goes down a little later.
        SDL_AddTimer(100, [](uint32_t, void *) -> uint32_t {
            for (uint32_t type : {(uint32_t)SDL_MOUSEBUTTONDOWN, (uint32_t)SDL_MOUSEBUTTONUP}) {
                SDL_Event e = {};
                e.type = type;
                e.button.windowID = SDL_GetWindowID(PlatSdl_MainWindow());
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                SDL_PushEvent(&e);
            }
            return 0;
        }, nullptr);
    };
    EXPECT_TRUE(PlatMenu_OpenByKey('F'));
    EXPECT_EQ(hookCalls, 2);
    commands.clear();
    PlatEvent event;
    while (Plat_PollEvent(&event))
        if (event.kind == PLAT_EV_MENU_COMMAND)
            commands.push_back(event.command.id);
    EXPECT_EQ(commands, std::vector<int>{130});
    PlatMenu_Destroy(menu);
}

// The pointer presses "Close" in the message log's own window.
TEST_F(UiSdl, PointerClosesTheMessageLog)
{
    MsgLog_Show();
    ASSERT_NE(msgLogWindow, nullptr);
    Pump(5);
    SDL_Window *window = ((UiSdlDialog *)msgLogWindow->host)->own->window;
    Click(window, 8 + 396 + 38, 8 + 278 + 12);
    for (int i = 0; i < 20 && msgLogWindow; i++)
        Pump(1);
    EXPECT_EQ(msgLogWindow, nullptr);
}

// The file dialogs are dialogs of the model too: a helper window's timer acts on the
// open dialog as a user would (select, double-click, type, press a button).
std::vector<std::function<void(PlatDlg *)>> steps;
intptr_t DriverProc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    if (e->kind == PLAT_DLG_INIT)
        PlatDlg_SetTimer(dlg, 1, 30);
    if (e->kind != PLAT_DLG_TIMER || steps.empty())
        return 0;
    for (PlatDlg *other : uiDialogs) {
        if (std::strncmp(PlatDlg_Name(other), "PLAT_", 5) == 0) {
            auto step = steps.front();
            steps.erase(steps.begin());
            step(other);
            break;
        }
    }
    return 0;
}

UiControl *Ctl(PlatDlg *d, int id)
{
    return Ui_FindControl(d, id);
}

TEST_F(UiSdl, FileDialogsListFoldersFirstAndAcceptAChoice)
{
    char tmpl[] = "/tmp/tolv_ui_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    for (const char *name : {"/Game.NES", "/notes.txt", "/sub/inner.nes"}) {
        FILE *f = std::fopen((dir + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    const PlatControl none[] = {{PLAT_CTL_STATIC, 1, "", 0, 0, 10, 10, 0}};
    const PlatDlgTemplate driverTpl = {"DRIVER", "Driver", none, 1, 40, 20};
    PlatDlg *driver = PlatDlg_CreateModeless(&driverTpl, DriverProc, nullptr, nullptr);
    ASSERT_NE(driver, nullptr);

    const PlatFileFilter filters[] = {{"All usable files(*.nes)", "*.nes"},
                                      {"All files (*.*)", "*.*"}};
    PlatFileDlgSpec spec = {};
    spec.title = "Tolvane Open File...";
    spec.filters = filters;
    spec.filterCount = 2;
    spec.initialDir = dir.c_str();
    spec.mustExist = true;
    std::vector<std::string> shown;
    steps = {
        [&](PlatDlg *d) {
            EXPECT_STREQ(PlatDlg_GetTitle(d), "Tolvane Open File...");
            for (int i = 0; i < PlatList_Count(d, 20); i++)
                shown.push_back(PlatList_GetText(d, 20, i));
            Ui_UserSelect(d, Ctl(d, 20), 0, PLAT_N_DBLCLK); // into sub/
        },
        [&](PlatDlg *d) {
            EXPECT_EQ(PlatList_Count(d, 20), 1);
            Ui_UserClick(d, Ctl(d, 12));                    // and up again
        },
        [&](PlatDlg *d) {
            Ui_UserSelect(d, Ctl(d, 20), 1, PLAT_N_SELCHANGE); // the file fills the name
            Ui_UserClick(d, Ctl(d, 1));
        },
    };
    char path[256] = "";
    ASSERT_TRUE(PlatUi_FileDialog(&spec, path, sizeof path));
    EXPECT_EQ(shown, (std::vector<std::string>{"sub/", "Game.NES"}));
    EXPECT_EQ(std::string(path), dir + "/Game.NES");

    // Saving: a typed name gets the default extension; Cancel gives nothing.
    PlatFileDlgSpec save = {};
    save.save = true;
    save.filters = filters;
    save.filterCount = 1;
    save.defExt = "nes";
    save.initialDir = dir.c_str();
    steps = {[&](PlatDlg *d) {
        Ui_UserSetText(d, Ctl(d, 31), "sub/new");
        Ui_UserClick(d, Ctl(d, 1));
    }};
    ASSERT_TRUE(PlatUi_FileDialog(&save, path, sizeof path));
    EXPECT_EQ(std::string(path), dir + "/sub/new.nes");
    steps = {[&](PlatDlg *d) { Ui_UserClick(d, Ctl(d, 2)); }};
    EXPECT_FALSE(PlatUi_FileDialog(&save, path, sizeof path));

    // The folder browser returns the folder chosen in its list.
    steps = {[&](PlatDlg *d) {
        Ui_UserSelect(d, Ctl(d, 20), 0, PLAT_N_SELCHANGE);
        Ui_UserClick(d, Ctl(d, 1));
    }};
    std::snprintf(path, sizeof path, "%s", dir.c_str());
    ASSERT_TRUE(PlatUi_BrowseFolder("Save States", path, sizeof path));
    EXPECT_EQ(std::string(path), dir + "/sub");

    // The codec choice offers full frames.
    steps = {[&](PlatDlg *d) { Ui_UserClick(d, Ctl(d, 1)); }};
    int codec = -1;
    EXPECT_TRUE(PlatUi_ChooseVideoCodec(&codec));
    EXPECT_EQ(codec, PLAT_CODEC_FULL_FRAMES);

    PlatDlg_Destroy(driver);
    for (const char *name : {"/Game.NES", "/notes.txt", "/sub/inner.nes"})
        std::remove((dir + name).c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
}

void PushKey(SDL_Window *window, SDL_Scancode sc)
{
    for (uint32_t type : {(uint32_t)SDL_KEYDOWN, (uint32_t)SDL_KEYUP}) {
        SDL_Event e = {};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        SDL_PushEvent(&e);
    }
}

std::vector<std::string> seen;
intptr_t RecordingProc(PlatDlg *dlg, const PlatDlgEvent *e)
{
    (void)dlg;
    if (e->kind == PLAT_DLG_COMMAND)
        seen.push_back("cmd " + std::to_string(e->id) + "/" + std::to_string(e->code));
    if (e->kind == PLAT_DLG_KEY)
        seen.push_back("key " + std::to_string(e->code));
    return 1;
}

// Typing reaches a number field within its limit, Enter presses the default button, and
// a dialog without OK and Cancel gets the keys themselves as DIK codes.
TEST_F(UiSdl, TypingAndKeysReachTheDialog)
{
    const PlatControl form[] = {{PLAT_CTL_EDIT, 200, "", 0, 0, 100, 20, PLAT_CS_NUMBER},
                                {PLAT_CTL_BUTTON, 1, "OK", 380, 260, 76, 24, PLAT_CS_DEFAULT}};
    const PlatDlgTemplate formTpl = {"FORM", "Form", form, 2, 460, 290};
    PlatDlg *d = PlatDlg_CreateModeless(&formTpl, RecordingProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    PlatCtl_LimitText(d, 200, 3);
    SDL_Window *window = ((UiSdlDialog *)d->host)->own->window;
    Pump(3);
    Click(window, 8 + 50, 8 + 10);
    Pump(3);
    seen.clear();
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(window);
    std::snprintf(text.text.text, sizeof text.text.text, "12a45");
    SDL_PushEvent(&text);
    Pump(3);
    char buf[16];
    PlatCtl_GetText(d, 200, buf, sizeof buf);
    EXPECT_STREQ(buf, "124");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "cmd 200/5");
    seen.clear();
    PushKey(window, SDL_SCANCODE_RETURN);
    Pump(3);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "cmd 1/0"), seen.end());
    PlatDlg_Destroy(d);

    const PlatControl capture[] = {{PLAT_CTL_STATIC, 100, "", 0, 0, 200, 20, 0},
                                   {PLAT_CTL_BUTTON, 201, "Close", 380, 260, 76, 24, 0}};
    const PlatDlgTemplate captureTpl = {"DWBDIALOG", "DWB!", capture, 2, 460, 290};
    d = PlatDlg_CreateModeless(&captureTpl, RecordingProc, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    window = ((UiSdlDialog *)d->host)->own->window;
    Pump(3);
    seen.clear();
    PushKey(window, SDL_SCANCODE_Z);
    PushKey(window, SDL_SCANCODE_ESCAPE);
    Pump(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"key 44", "key 1"})); // Z 0x2C, Escape 0x01
    PlatDlg_Destroy(d);
}

} // namespace
