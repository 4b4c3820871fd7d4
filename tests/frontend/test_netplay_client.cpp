// The network-play client: its login record, its window, its password handling and its
// behaviour against test servers on 127.0.0.1 that misbehave.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/files/md5.h"
#include "core/host.h"
#include "core/netplay.h"
#include "frontend/dialogs/netplay_dialog.h"
#include "frontend/netplay.h"
#include "frontend/settings.h"
#include "support/test_rig.h"
#include "support/testroms.h"
#include "tools/netplay_server.h"

namespace {

// Expected digests come from the core's own MD5, so the tests check which bytes are hashed and
// where the result goes, not the algorithm.
void Md5Of(const std::vector<uint8_t> &bytes, uint8_t out[16])
{
    Md5Context context;
    Md5_Init(&context);
    Md5_Update(&context, bytes.data(), uint32_t(bytes.size()));
    Md5_Final(&context, out);
}

std::string ConsoleText(void)
{
    char text[65536];
    PlatCtl_GetText(netDlgWindow, NETDLG_CONSOLE, text, sizeof text);
    return text;
}

// Drives the client through global settings, the dialog window and the host hooks. A connection
// test loads a game, lets a server listen, aims the settings at it, opens the window and connects.
// Console text and the connection globals then show the outcome.
class NetClient : public testing::Test {
protected:
    void SetUp() override
    {
        TestRig_Start();
        NetClient_ResetSettings();
        NetConsole_Clear();
        netRecvTimeoutMs = 10000;
        // Routes the core's network calls to the real client. TearDown ends by installing the
        // headless host again, so later tests do not reach it.
        hostServices.Net_Send = Net_Send;
        hostServices.Net_Recv = Net_Recv;
        hostServices.Net_Disconnect = Net_Disconnect;
        hostServices.Net_ShowText = Net_ShowText;
    }
    void TearDown() override
    {
        if (netDlgWindow)
            PlatTest_CloseBox(netDlgWindow);
        // Either sign of a live connection is enough, and the disconnect comes before the rig is
        // closed.
        if (netConnected || netSocket >= 0)
            Net_Disconnect();
        TestRig_Close();
        NetClient_ResetSettings();
        NetConsole_Clear();
        Host_InstallHeadless();
    }
    void LoadGame()
    {
        ASSERT_TRUE(TestRig_LoadImage(std::string(TOLV_FIXTURE_DIR) + "/netplay_pads.nes"));
    }
    // Call it after Listen, since it copies the server's port. The host is a heap copy because the
    // setting is released with free.
    void Aim(const nettest::Server &server)
    {
        netplayhost = strdup("127.0.0.1");
        remotetport = server.port;
    }
};

// The record is a 4-byte little-endian length, 16 bytes for the game, 16 for the password, 64 more
// bytes, one byte for the number of local players, then the nickname without a terminator. The
// length leaves itself out: 101 bytes give 97, and the five letters of the nickname make that 106
// and 102.
TEST_F(NetClient, LoginRecordLayout)
{
    uint8_t rom[16];
    for (int i = 0; i < 16; i++)
        rom[i] = uint8_t(0xA0 + i);
    std::vector<uint8_t> bare = Net_BuildHello(rom);
    ASSERT_EQ(bare.size(), 101u);
    EXPECT_EQ(nettest::ReadLe32(bare.data()), 97u);
    EXPECT_EQ(std::memcmp(bare.data() + 4, rom, 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(bare.begin() + 20, bare.begin() + 100),
              std::vector<uint8_t>(80, 0));
    EXPECT_EQ(bare[100], 1);

    netplaynick = strdup("Kalle");
    netgamekey = strdup("key");
    netpassword = strdup("sesame");
    netlocalplayers = 3;
    std::vector<uint8_t> full = Net_BuildHello(rom);
    ASSERT_EQ(full.size(), 106u);
    EXPECT_EQ(nettest::ReadLe32(full.data()), 102u);
    // With a game key, the game field becomes the MD5 of the ROM digest followed by the key, so
    // the same ROM under another key gives another value.
    std::vector<uint8_t> keyed(rom, rom + 16);
    keyed.insert(keyed.end(), {'k', 'e', 'y'});
    uint8_t digest[16];
    Md5Of(keyed, digest);
    EXPECT_EQ(std::memcmp(full.data() + 4, digest, 16), 0);
    Md5Of({'s', 'e', 's', 'a', 'm', 'e'}, digest);
    EXPECT_EQ(std::memcmp(full.data() + 20, digest, 16), 0);
    EXPECT_EQ(full[100], 3);
    EXPECT_EQ(std::string(full.begin() + 101, full.end()), "Kalle");
    // Nothing of the password itself is on the wire.
    EXPECT_EQ(std::string(full.begin(), full.end()).find("sesame"), std::string::npos);
}

TEST_F(NetClient, ThePasswordTypedInTheWindowNeverReachesTheConfigurationFile)
{
    PlatDlg *dlg = NetDlg_Show();
    ASSERT_NE(dlg, nullptr);
    EXPECT_STREQ(PlatDlg_Name(dlg), "NETMOO");
    EXPECT_STREQ(PlatDlg_GetTitle(dlg), "Network Play");
    ASSERT_TRUE(PlatTest_Type(dlg, NETDLG_PASSWORD, "pw-Zq81x!secret"));
    ASSERT_TRUE(PlatTest_Type(dlg, NETDLG_NICK, "nick"));
    ASSERT_TRUE(PlatTest_CloseBox(dlg));
    ASSERT_STREQ(netpassword, "pw-Zq81x!secret");   // kept for this run

    // The process id keeps test runs going on side by side from sharing a file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("tolv-netpw-" + std::to_string(getpid()) + ".cfg"))
                           .string();
    ASSERT_EQ(Config_Save(path.c_str(), MAIN_CONFIG_TABLE), 1);
    std::string file;
    Test_ReadFile(path, &file);
    // Proves that the network settings were written at all; without it the searches below would
    // pass on an empty file.
    EXPECT_NE(file.find("nick"), std::string::npos);
    // Pieces are searched for too, so a password saved split or cut short would also be found.
    for (const char *piece : {"pw-Zq81x!secret", "Zq81x", "secret"})
        EXPECT_EQ(file.find(piece), std::string::npos) << piece;
    uint8_t digest[16];
    std::string password = "pw-Zq81x!secret";
    Md5Of(std::vector<uint8_t>(password.begin(), password.end()), digest);
    EXPECT_EQ(file.find(std::string((const char *)digest, 16)), std::string::npos);

    // Both resets come before the load, so whatever is set afterwards was read from the file.
    Settings_ResetDefaults();
    NetClient_ResetSettings();
    ASSERT_EQ(Config_Load(path.c_str(), MAIN_CONFIG_TABLE), 1);
    EXPECT_EQ(netpassword, nullptr);         // the next run asks again
    EXPECT_STREQ(netplaynick, "nick");
    std::filesystem::remove(path);
}

TEST_F(NetClient, TheConsoleKeepsTheLast64Lines)
{
    ASSERT_NE(NetDlg_Show(), nullptr);
    for (int i = 0; i < 65; i++)
        NetConsole_Print(("line " + std::to_string(i)).c_str());
    std::string text = ConsoleText();
    EXPECT_EQ(text.rfind("line 1\r\n", 0), 0u);
    EXPECT_EQ(text.find("line 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nline 64"), std::string::npos);
}

// The server is listening, so it is the missing game that stops the attempt. Not even an error is
// printed.
TEST_F(NetClient, ConnectWithoutAGameDoesNothing)
{
    nettest::Server server;
    ASSERT_TRUE(server.Listen());
    Aim(server);
    PlatDlg *dlg = NetDlg_Show();
    ASSERT_TRUE(PlatTest_Click(dlg, NETDLG_CONNECT));
    EXPECT_FALSE(netConnected);
    EXPECT_EQ(ConsoleText(), "");
}

// Logins that must fail: each prints its reason, disconnects and leaves play local.
TEST_F(NetClient, BadLoginAnswersDisconnect)
{
    LoadGame();
    struct Case {
        const char *what;
        std::function<void(nettest::Server *)> setup;
        const char *reason;
    };
    // The login is answered by a single byte, the frame divisor. The cases cover a divisor of
    // zero, a connection shut before any answer, and a server that stays silent until the receive
    // timeout runs out.
    const Case cases[] = {
        {"divisor 0",
         [](nettest::Server *s) {
             s->afterLogin = [](int fd) { send(fd, "\0", 1, MSG_NOSIGNAL); };
         },
         "*** The server answered the login with a frame divisor of 0."},
        {"closed at once",
         [](nettest::Server *s) { s->onAccept = [](int fd) { shutdown(fd, SHUT_RDWR); }; },
         "*** The server did not answer the login."},
        {"silent", [](nettest::Server *s) { s->afterLogin = [](int) {}; },
         "*** The server did not answer the login."},
    };
    for (const Case &c : cases) {
        nettest::Server server;
        server.clientCount = 1;
        c.setup(&server);
        ASSERT_TRUE(server.Listen());
        server.Start();
        // Aim overwrites the pointer with a new copy, so the string of the previous round is
        // released first.
        std::free(netplayhost);
        Aim(server);
        // The silent case waits this long. The 5 second bound below would fail if the fixture's 10
        // seconds still applied.
        netRecvTimeoutMs = 300;
        PlatDlg *dlg = NetDlg_Show();
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(PlatTest_Click(dlg, NETDLG_CONNECT));
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
        EXPECT_FALSE(netConnected) << c.what;
        EXPECT_FALSE(NetPlay_IsActive()) << c.what;
        EXPECT_EQ(netSocket, -1) << c.what;
        std::string console = ConsoleText();
        EXPECT_NE(console.find(c.reason), std::string::npos) << c.what << "\n" << console;
        EXPECT_NE(console.find("*** Connection lost."), std::string::npos) << c.what;
        EXPECT_EQ(console.find("*** Connection established."), std::string::npos) << c.what;
        char caption[32];
        PlatCtl_GetText(dlg, NETDLG_CONNECT, caption, sizeof caption);
        EXPECT_STREQ(caption, "Connect") << c.what;
        PlatTest_CloseBox(dlg);
        server.Join();
        // Two cases expect the same message, so text left over from one round could satisfy the
        // next.
        NetConsole_Clear();
    }
}

TEST_F(NetClient, ConnectChatAndAServerThatGoesAway)
{
    LoadGame();
    nettest::Server server;
    server.clientCount = 1;
    // With a divisor of 2 pads are exchanged every second frame, so the four frames run below make
    // two exchanges.
    server.divisor = 2;
    ASSERT_TRUE(server.Listen());
    server.Start();
    Aim(server);
    PlatDlg *dlg = NetDlg_Show();
    PlatTest_Type(dlg, NETDLG_CHAT, "early\r\n");   // not connected: not sent
    ASSERT_TRUE(PlatTest_Click(dlg, NETDLG_CONNECT));
    ASSERT_TRUE(netConnected) << ConsoleText();
    EXPECT_TRUE(NetPlay_IsActive());
    EXPECT_EQ(netPlay.frameDivisor, 2);
    EXPECT_NE(ConsoleText().find("*** Connection established."), std::string::npos);
    char caption[32];
    PlatCtl_GetText(dlg, NETDLG_CONNECT, caption, sizeof caption);
    EXPECT_STREQ(caption, "Disconnect");
    EXPECT_FALSE(PlatCtl_IsEnabled(dlg, NETDLG_HOST));
    EXPECT_FALSE(PlatCtl_IsEnabled(dlg, NETDLG_PASSWORD));

    ASSERT_TRUE(PlatTest_Type(dlg, NETDLG_CHAT, "hi there\r\n"));
    // The line break sends the text and empties the field.
    char chat[64];
    PlatCtl_GetText(dlg, NETDLG_CHAT, chat, sizeof chat);
    EXPECT_STREQ(chat, "");
    TestRig_RunFrames(4);                    // two exchanges
    EXPECT_TRUE(NetPlay_IsActive());

    // The button ends it; the server sees the connection close and stops.
    ASSERT_TRUE(PlatTest_Click(dlg, NETDLG_CONNECT));
    EXPECT_FALSE(netConnected);
    EXPECT_FALSE(NetPlay_IsActive());
    EXPECT_TRUE(PlatCtl_IsEnabled(dlg, NETDLG_HOST));
    server.Join();
    // The record is filled by the server's thread, so it is read after Join and under the mutex.
    // It holds one text, which shows that the line typed before connecting was dropped.
    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_EQ(server.seen.texts, std::vector<std::string>{"hi there"});
    EXPECT_EQ(server.seen.exchanges, 2);
}

// On POSIX systems, writing to a socket whose peer has closed raises SIGPIPE, which by default
// ends the process. Reaching the checks at the end therefore shows that the client's sends
// suppress it.
TEST_F(NetClient, SendingToAClosedServerLosesTheConnectionWithoutASignal)
{
    LoadGame();
    nettest::Server server;
    server.clientCount = 1;
    // Sends a valid divisor of 1 before shutting down, so the login succeeds and the loss happens
    // during play.
    server.afterLogin = [](int fd) {
        send(fd, "\1", 1, MSG_NOSIGNAL);
        shutdown(fd, SHUT_RDWR);
    };
    ASSERT_TRUE(server.Listen());
    server.Start();
    Aim(server);
    ASSERT_NE(NetDlg_Show(), nullptr);
    ASSERT_EQ(Net_Connect(), 1);
    server.Join();
    // Sends into the closed connection until the system reports it.
    for (int i = 0; i < 50 && NetPlay_IsActive(); i++)
        NetPlay_SendText(std::string(4000, 'x').c_str());
    // A frame with play still active gives the loss another chance to show, in case the sends
    // alone did not reveal it.
    TestRig_RunFrames(1);
    EXPECT_FALSE(NetPlay_IsActive());
    EXPECT_FALSE(netConnected);
    EXPECT_NE(ConsoleText().find("*** Connection lost."), std::string::npos);
}

}  // namespace
