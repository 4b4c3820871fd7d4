// The "Add Cheat" dialog in the real program: Tolvane runs under Xvfb on a probe game, the
// test opens NES > Cheats... from the keyboard, types a Game Genie code into "Name:",
// presses "Add Game Genie" and "Close", and ends the program; the game's cheat file
// beside the program then holds the code as a read-substitute cheat.
//
// Needs Xvfb, the X test extension's library (libxtst6, loaded at run time), ImageMagick's
// import and the tolvane program built in this build tree; skips without them.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testroms.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

TEST(CheatsDialogXvfb, AGameGenieCodeTypedInTheDialogIsKeptInTheCheatFile)
{
    XvfbSession session;
    if (std::string why = session.Missing(); !why.empty())
        GTEST_SKIP() << why;
    std::string probeImage = std::string(TOLV_FIXTURE_DIR) + "/hotkeys_probe.nes";
    ASSERT_TRUE(fs::exists(probeImage)) << probeImage;
    ASSERT_TRUE(session.Start("xvfb-cheats", 1024, 768, 120, true)) << session.error;
    XClient &x = session.x;
    fs::path game = session.AddFile(probeImage, "PROBE.nes");
    ASSERT_TRUE(session.Run({ game.string() }));
    XWindow window = session.WaitForMain(30);
    ASSERT_NE(window, 0u) << "the window did not appear (program output " << session.log << ")";
    Sleep(500);
    session.Focus(window);

    // Alt + N opens the NES menu; the first Down marks "Power", the next "Cheats...", and
    // Space chooses it.
    x.Tap({ XK_ALT_L, 'n' });
    Sleep(400);
    x.Tap({ XK_DOWN }, 30);
    Sleep(150);
    x.Tap({ XK_DOWN }, 30);
    Sleep(150);
    x.Tap({ XK_SPACE });

    XWindow dialog = session.WaitForTitled("Add Cheat", 10);
    XvfbImage screen;
    if (!dialog)
        session.Grab(&screen);
    ASSERT_NE(dialog, 0u) << "the dialog did not open (screenshot " << session.shot << ")";
    Sleep(500);
    session.Focus(dialog);
    int dx = 0, dy = 0, dw = 0, dh = 0;
    ASSERT_TRUE(x.Geometry(dialog, &dx, &dy, &dw, &dh));
    EXPECT_EQ(dw, 620 + 16);
    EXPECT_EQ(dh, 490 + 16);
    // Controls lie at their template positions inside an 8-pixel margin.
    auto press = [&](int cx, int cy) {
        x.Click(dx + 8 + cx, dy + 8 + cy);
        Sleep(250);
    };
    press(450 + 40, 216 + 11);               // "Name:"
    x.Type("SXIOPO");
    Sleep(250);
    press(384 + 114, 382 + 13);              // "Add Game Genie"
    press(520 + 46, 456 + 13);               // "Close"
    EXPECT_TRUE(session.WaitFor([&] { return x.FindTitled("Add Cheat") == 0; }, 5))
        << "Close ended the dialog";

    // Closing the game at the program's end writes the list.
    session.StopProgram();
    std::string text;
    EXPECT_TRUE(Test_ReadFile((session.folder / "cheats" / "PROBE.cht").string(), &text))
        << "no cheat file in " << session.folder;
    EXPECT_EQ(text, "S91d9:ad:SXIOPO\n");
    if (!HasFailure())
        fs::remove_all(session.folder);
    else
        std::printf("program output: %s\n", session.log.c_str());
}

}  // namespace
