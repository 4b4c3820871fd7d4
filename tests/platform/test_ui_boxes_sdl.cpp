// Message boxes of the SDL backend without a display: the error box still reaches the
// user on standard error, before and after the backend starts, and never blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/msglog.h"
#include "platform/plat.h"
#include "platform/plat_ui.h"

namespace {

TEST(UiBoxesSdl, WithoutDisplayBoxesGoToStandardError)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    // Before anything has started, as when the core fails to start.
    testing::internal::CaptureStderr();
    EXPECT_EQ(PlatUi_MessageBox("Tolvane Error", "Core init failed.", PLAT_MB_OK,
                                PLAT_MB_ICON_ERROR, true),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tolvane Error: Core init failed.\n");

    ASSERT_TRUE(Plat_Init(0, nullptr));
    ASSERT_TRUE(PlatWin_Create("Tolvane", 256, 240));
    testing::internal::CaptureStderr();
    MsgLogFullscreenHook = nullptr;
    MsgLog_Error("DirectDraw: Error creating primary surface.");
    // A question without anyone to answer it is answered No.
    EXPECT_EQ(PlatUi_MessageBox("Exit Tolvane?", "Are you sure?", PLAT_MB_YESNO,
                                PLAT_MB_ICON_QUESTION, false),
              0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Tolvane Error: DirectDraw: Error creating primary surface.\n"),
              std::string::npos);
    EXPECT_NE(err.find("Exit Tolvane?: Are you sure?\n"), std::string::npos);
    Plat_Shutdown();
}

} // namespace
