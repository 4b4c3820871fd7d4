#pragma once
// The program's front end on the headless platform, set up as start-up does as far as
// the main window (in a fresh folder of its own, sound off) and taken down again: the
// common ground of the tests that drive the main window and its dialogs by id, and, for
// the tests that run the whole program, its fresh start alone.
//
//     void SetUp() override { ASSERT_NO_FATAL_FAILURE(WindowRig_Start("mine", &dir)); }
//     void TearDown() override { WindowRig_Stop(dir); }
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/debug.h"
#include "core/driver.h"
#include "core/host.h"
#include "frontend/app.h"
#include "frontend/display.h"
#include "frontend/host_input.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "platform/plat_sys.h"
#include "platform/plat_test.h"
#include "platform/plat_ui.h"

// A fresh start for a test of the front end: the headless platform and host, an empty
// message log, the default settings and input bindings, and a new program folder
// /tmp/tolv-<tag>-XXXXXX. The tests that run the whole program (App_Run) stop here.
inline void WindowRig_FreshHost(const char *tag, std::filesystem::path *dir)
{
    PlatTest_Reset();
    Host_InstallHeadless();
    for (char *&slot : messageLog.slots) {
        std::free(slot);
        slot = nullptr;
    }
    messageLog.count = 0;
    Settings_ResetDefaults();
    HostInput_LoadDefaults();
    std::string name = std::string("/tmp/tolv-") + tag + "-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    *dir = name;
    PlatTest_SetExeFolder(name.c_str());
}

// The same, then start-up as far as the main window.
inline void WindowRig_Start(const char *tag, std::filesystem::path *dir)
{
    ASSERT_NO_FATAL_FAILURE(WindowRig_FreshHost(tag, dir));
    ASSERT_TRUE(Plat_Init(0, nullptr));
    App_InstallHostServices();
    ASSERT_TRUE(Core_Init());
    Main_LocateExeFolder();
    Main_ChooseDataFolder();
    Main_MakeDefaultFolders();
    Main_ApplyDirectories();
    Main_ApplyRenderedLines();
    soundon = 0;
    currentGame = nullptr;
    exitRequested = 0;
    ASSERT_TRUE(MainWindow_Create());
    ASSERT_TRUE(Display_SetMode(0));
}

// Closes the game, the window, the core and the platform, puts the settings back to
// their defaults and removes the folder.
inline void WindowRig_Stop(const std::filesystem::path &dir)
{
    debugHoldingFrame = 0;
    if (currentGame)
        Core_Close();
    currentGame = nullptr;
    lastFrame = nullptr;
    Display_Reset();
    MainWindow_Destroy();
    Core_Shutdown();
    PlatTest_OnMessageBox(nullptr);
    PlatTest_OnFileDialog(nullptr);
    Plat_Shutdown();
    PlatTest_Reset();
    Host_InstallHeadless();
    Settings_ResetDefaults();
    std::filesystem::remove_all(dir);
}
