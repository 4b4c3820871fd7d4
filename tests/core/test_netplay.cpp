// Network play in the core over a scripted transport: the server's bytes come from a
// buffer, what the client sends is collected, and a disconnect ends network play as the
// front end's does.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/cheat.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/netplay.h"
#include "core/ppu/video.h"
#include "core/state.h"
#include "support/test_rig.h"

namespace {

std::vector<uint8_t> serverBytes;            // what the server sends, in order
// Index of the next unread byte of serverBytes. It moves only after a full read, so it never
// passes the end and the unsigned subtraction in Fake_Recv cannot wrap.
size_t serverAt;
std::vector<uint8_t> clientBytes;            // what the client sent
// A count rather than a flag, so that a second disconnect for one failure also makes Lost() false.
int disconnects;
std::vector<std::string> shown;

int Fake_Send(const uint8_t *data, uint32_t length)
{
    clientBytes.insert(clientBytes.end(), data, data + length);
    return 1;
}

// A closed connection: the server's bytes end.
int Fake_Recv(uint8_t *buffer, uint32_t length)
{
    // A read is all or nothing: with 3 bytes left and 5 asked for it fails, and neither the buffer
    // nor serverAt changes.
    if (serverBytes.size() - serverAt < length)
        return 0;
    std::memcpy(buffer, serverBytes.data() + serverAt, length);
    serverAt += length;
    return 1;
}

void Fake_Disconnect(void)
{
    // Counted before the activity check, so a call made after play has stopped still shows up.
    disconnects++;
    if (NetPlay_IsActive())
        NetPlay_Stop();
}

void Fake_ShowText(const char *text)
{
    shown.emplace_back(text);
}

void Le32(std::vector<uint8_t> *out, uint32_t v)
{
    // Lowest byte first, whatever the host's byte order: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; i++)
        out->push_back(uint8_t(v >> (8 * i)));
}

// A server packet: four pad bytes (or a payload length) and the command.
void Packet(std::vector<uint8_t> *out, uint32_t first4, int command)
{
    Le32(out, first4);
    out->push_back(uint8_t(command));
}

// Command 0 marks the packet that ends an exchange. The tests put it after their other packets,
// and its four bytes become the pads of the frame.
void Pads(std::vector<uint8_t> *out, uint8_t p1, uint8_t p2, uint8_t p3 = 0, uint8_t p4 = 0)
{
    out->insert(out->end(), {p1, p2, p3, p4, 0});
}

// Builds a file block: four bytes of unpacked size, then the zlib stream. The buffer starts at
// zlib's worst-case size and is cut to the length compress2 reports through packed.
std::vector<uint8_t> Pack(const std::vector<uint8_t> &file, int level = 7)
{
    uLongf packed = compressBound(uLong(file.size()));
    std::vector<uint8_t> out(4 + packed);
    compress2(out.data() + 4, &packed, file.data(), uLong(file.size()), level);
    out.resize(4 + packed);
    uint32_t size = uint32_t(file.size());
    std::memcpy(out.data(), &size, 4);
    return out;
}

void FileBlock(std::vector<uint8_t> *out, int command, const std::vector<uint8_t> &block)
{
    // The length sent is that of the whole block, with its four size bytes, and not that of the
    // unpacked file.
    Packet(out, uint32_t(block.size()), command);
    out->insert(out->end(), block.begin(), block.end());
}

// Fixture that puts the scripted transport into the host services. The buffers are globals that
// outlive a test, so SetUp has to clear them all; one test also calls it again for each of its
// cases, with no TearDown in between.
class NetPlayCore : public testing::Test {
protected:
    void SetUp() override
    {
        TestRig_Start();
        hostServices.Net_Send = Fake_Send;
        hostServices.Net_Recv = Fake_Recv;
        hostServices.Net_Disconnect = Fake_Disconnect;
        hostServices.Net_ShowText = Fake_ShowText;
        serverBytes.clear();
        serverAt = 0;
        clientBytes.clear();
        disconnects = 0;
        shown.clear();
        // A message left from an earlier case would otherwise satisfy the text check in Lost().
        Video_ClearMessage();
    }
    void TearDown() override
    {
        if (NetPlay_IsActive())
            NetPlay_Stop();
        TestRig_Close();
        Host_InstallHeadless();
    }
    // True only when play has stopped, exactly one disconnect was counted and the loss message is
    // still showing. The tests run left to right, so the string is built only once left is known
    // to be positive.
    bool Lost()
    {
        int left;
        const char *message = Video_CurrentMessage(&left);
        return !NetPlay_IsActive() && disconnects == 1 && left > 0 &&
               std::string(message) == "Network error/connection lost!";
    }
};

TEST_F(NetPlayCore, DivisorThreeExchangesEveryThirdFrameAndReusesThePads)
{
    ASSERT_EQ(NetPlay_Start(1, 3), 1);
    // Two replies are enough for six frames, as only frames 0 and 3 exchange. One exchange more
    // would find the stream empty and end play, which the last check would catch.
    Pads(&serverBytes, 0x11, 0x22);
    Pads(&serverBytes, 0x33, 0x44);
    for (int frame = 0; frame < 6; frame++) {
        // The local pad differs in each frame, so the byte sent shows which frame it was read in:
        // 0x40 for the first exchange, 0x43 for the second.
        uint8_t pads[4] = {uint8_t(0x40 + frame), 0, 0, 0};
        size_t before = clientBytes.size();
        NetPlay_Exchange(pads);
        bool exchanged = frame % 3 == 0;
        EXPECT_EQ(clientBytes.size() - before, exchanged ? 1u : 0u) << frame;
        if (exchanged) {
            EXPECT_EQ(clientBytes.back(), 0x40 + frame);
        }
        // Frames 0 to 2 hold the first reply and 3 to 5 the second. In both replies pad 2 is pad 1
        // plus 0x11: 0x11 and 0x22, then 0x33 and 0x44.
        uint8_t want = frame < 3 ? 0x11 : 0x33;
        EXPECT_EQ(pads[0], want) << frame;
        EXPECT_EQ(pads[1], want + 0x11) << frame;
    }
    EXPECT_TRUE(NetPlay_IsActive());
}

TEST_F(NetPlayCore, InputAndCommandPacketsAreLaidOutForTheLocalPlayers)
{
    ASSERT_EQ(NetPlay_Start(1, 1), 1);
    Pads(&serverBytes, 0, 0);
    uint8_t pads[4] = {0xFF, 0x12, 0x34, 0x56};
    NetPlay_Exchange(pads);
    EXPECT_EQ(clientBytes, std::vector<uint8_t>{0x0F});   // FF would start a command
    clientBytes.clear();
    ASSERT_EQ(NetPlay_SendText("hi"), 1);
    // With one local player a command is FF, the payload length in four bytes with the lowest
    // first, the command byte and the payload.
    EXPECT_EQ(clientBytes, (std::vector<uint8_t>{0xFF, 2, 0, 0, 0, 0x90, 'h', 'i'}));
    NetPlay_Stop();

    ASSERT_EQ(NetPlay_Start(3, 1), 1);
    clientBytes.clear();
    Pads(&serverBytes, 0, 0);
    uint8_t three[4] = {1, 2, 3, 4};
    NetPlay_Exchange(three);
    EXPECT_EQ(clientBytes, (std::vector<uint8_t>{1, 2, 3}));
    clientBytes.clear();
    Input_IssueCommand(CONSOLE_CMD_RESET);   // sent, not executed
    ASSERT_EQ(NetPlay_SendText("hi"), 1);
    // The FF marker takes the place of an input packet, so with three local players two zero bytes
    // pad it to three. The length follows: 0 for the reset, which has no payload, and 2 for the
    // text.
    EXPECT_EQ(clientBytes, (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0, 0, 1,   //
                                                 0xFF, 0, 0, 2, 0, 0, 0, 0x90, 'h', 'i'}));
}

TEST_F(NetPlayCore, LocalPlayersAreClampedAndDivisorZeroIsRefused)
{
    EXPECT_EQ(NetPlay_Start(1, 0), 0);
    EXPECT_FALSE(NetPlay_IsActive());
    ASSERT_EQ(NetPlay_Start(9, 1), 1);
    EXPECT_EQ(netPlay.localPlayers, 4);
    NetPlay_Stop();
    ASSERT_EQ(NetPlay_Start(-2, 1), 1);
    EXPECT_EQ(netPlay.localPlayers, 1);
}

TEST_F(NetPlayCore, ChatIsShownWithoutControlCharacters)
{
    ASSERT_EQ(NetPlay_Start(1, 1), 1);
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, \x01b
    // and \x7Fd would each be read as one escape. Of the seven bytes, the three control characters
    // must go.
    std::string text = "a\x01" "b\nc\x7F" "d";
    Packet(&serverBytes, uint32_t(text.size()), NET_CMD_TEXT);
    serverBytes.insert(serverBytes.end(), text.begin(), text.end());
    Pads(&serverBytes, 7, 8);
    uint8_t pads[4] = {};
    NetPlay_Exchange(pads);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "abcd");
    EXPECT_EQ(pads[0], 7);
}

// Every way a server can break the protocol ends network play as a lost connection;
// the frame keeps its local pads.
TEST_F(NetPlayCore, HostileServerDataEndsAsALostConnection)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> stream;
    };
    std::vector<Case> cases;
    // The builder parameter is auto because each lambda has its own type. It fills the stream the
    // server sends before its bytes run out.
    auto add = [&](const char *what, auto build) {
        Case c{what, {}};
        build(&c.stream);
        cases.push_back(c);
    };
    add("closed at once", [](std::vector<uint8_t> *) {});
    add("packet cut short", [](std::vector<uint8_t> *s) { s->insert(s->end(), {1, 2, 3}); });
    add("chat too long", [](std::vector<uint8_t> *s) {
        // One byte over the limit, with the whole text and a closing pad packet behind it, so the
        // stream does not run dry and the length itself has to be refused.
        Packet(s, NET_TEXT_MAX + 1, NET_CMD_TEXT);
        s->resize(s->size() + NET_TEXT_MAX + 1, 'x');
        Pads(s, 0, 0);
    });
    add("chat cut short", [](std::vector<uint8_t> *s) {
        Packet(s, 10, NET_CMD_TEXT);
        s->insert(s->end(), {'a', 'b'});
    });
    add("state block too long", [](std::vector<uint8_t> *s) {
        Packet(s, NET_FILE_MAX + 1, NET_CMD_STATE);
        s->resize(s->size() + NET_FILE_MAX + 1);
        Pads(s, 0, 0);
    });
    add("block shorter than its size field", [](std::vector<uint8_t> *s) {
        // Three bytes cannot hold the four-byte unpacked size that starts a block.
        Packet(s, 3, NET_CMD_CHEATS);
        s->insert(s->end(), {1, 0, 0});
        Pads(s, 0, 0);
    });
    add("block cut short", [](std::vector<uint8_t> *s) {
        std::vector<uint8_t> block = Pack(std::vector<uint8_t>(1000, 'q'));
        // The header announces the full block while the last two bytes are held back, so the
        // payload read fails.
        Packet(s, uint32_t(block.size()), NET_CMD_CHEATS);
        s->insert(s->end(), block.begin(), block.end() - 2);
    });
    add("declared size too large", [](std::vector<uint8_t> *s) {
        std::vector<uint8_t> block = Pack(std::vector<uint8_t>(100, 'q'));
        // Only the size field is overwritten; the zlib stream behind it stays valid.
        uint32_t huge = NET_FILE_MAX + 1;
        std::memcpy(block.data(), &huge, 4);
        FileBlock(s, NET_CMD_CHEATS, block);
        Pads(s, 0, 0);
    });
    add("unpacks to more than declared", [](std::vector<uint8_t> *s) {
        std::vector<uint8_t> block = Pack(std::vector<uint8_t>(100, 'q'));
        // The stream unpacks to 100 bytes, one more than the size now declared.
        uint32_t less = 99;
        std::memcpy(block.data(), &less, 4);
        FileBlock(s, NET_CMD_CHEATS, block);
        Pads(s, 0, 0);
    });
    add("unpacks to less than declared", [](std::vector<uint8_t> *s) {
        std::vector<uint8_t> block = Pack(std::vector<uint8_t>(100, 'q'));
        // Here the stream unpacks without error but yields 100 bytes where 101 were declared, so
        // the resulting length has to be compared too.
        uint32_t more = 101;
        std::memcpy(block.data(), &more, 4);
        FileBlock(s, NET_CMD_CHEATS, block);
        Pads(s, 0, 0);
    });
    add("not zlib data", [](std::vector<uint8_t> *s) {
        std::vector<uint8_t> block = {10, 0, 0, 0, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
        FileBlock(s, NET_CMD_STATE, block);
        Pads(s, 0, 0);
    });
    add("commands without end", [](std::vector<uint8_t> *s) {
        // Writes NET_EXCHANGE_PACKETS_MAX + 2 packets, none of them with the command 0 that would
        // end the exchange.
        for (int i = 0; i <= NET_EXCHANGE_PACKETS_MAX + 1; i++)
            Packet(s, 0, 0x85);
    });
    for (const Case &c : cases) {
        // Each case needs fresh counters, as Lost() expects exactly one disconnect. This must come
        // before the stream is assigned, because SetUp empties serverBytes.
        SetUp();
        serverBytes = c.stream;
        ASSERT_EQ(NetPlay_Start(1, 1), 1);
        uint8_t pads[4] = {0x21, 0x22, 0x23, 0x24};
        NetPlay_Exchange(pads);
        EXPECT_TRUE(Lost()) << c.what;
        EXPECT_EQ(pads[0], 0x21) << c.what;   // the local pads stay
        EXPECT_EQ(pads[1], 0x22) << c.what;
        EXPECT_TRUE(shown.empty()) << c.what;
        EXPECT_EQ(Cheat_Count(), 0) << c.what;
        // Once stopped, later frames neither send nor receive.
        size_t sent = clientBytes.size();
        NetPlay_Exchange(pads);
        EXPECT_EQ(clientBytes.size(), sent) << c.what;
    }
}

TEST_F(NetPlayCore, UnknownCommandsDoNothingAndTheExchangeGoesOn)
{
    ASSERT_EQ(NetPlay_Start(1, 1), 1);
    // The first four bytes must not be taken as a payload length for these commands, even those
    // from 0x80 up. Each packet uses just five bytes, so all 30 bytes, pads included, are read.
    for (int command : {0x1B, 0x7F, 0x83, 0x91, 0xFF})
        Packet(&serverBytes, 0x12345678, command);
    Pads(&serverBytes, 5, 6);
    uint8_t pads[4] = {};
    NetPlay_Exchange(pads);
    EXPECT_TRUE(NetPlay_IsActive());
    EXPECT_EQ(serverAt, serverBytes.size());
    EXPECT_EQ(pads[0], 5);
    EXPECT_EQ(pads[1], 6);
}

// With a game: the server's reset, cheat list and state reach the machine, and a request
// uploads the current state (the cheat file first, when there is one).
TEST_F(NetPlayCore, ServerCommandsCheatsStatesAndRequestsWithAGame)
{
    ASSERT_TRUE(TestRig_LoadImage(std::string(TOLV_FIXTURE_DIR) + "/netplay_pads.nes"));
    // Static because the ports are given its address and TearDown runs after the test body has
    // returned. Each pad has one byte, 0x80, which differs from what the server sends in the
    // second exchange.
    static uint32_t localPads = 0x8080;      // what this machine's pads 1 and 2 hold
    Input_SetPort(0, PORT_DEVICE_GAMEPAD, &localPads, 0);
    Input_SetPort(1, PORT_DEVICE_GAMEPAD, &localPads, 0);
    TestRig_RunFrames(10);
    // The counter must be well above zero, or the later check for 0 would not prove that the reset
    // ran.
    ASSERT_GE(TestRig_Peek(0x0305), 5);
    std::vector<uint8_t> saved;
    ASSERT_EQ(State_WriteMemory(&saved), 1);
    // Read with no frame run since the save, so it matches the counter inside the saved state.
    uint8_t frameAtSave = TestRig_Peek(0x0305);

    ASSERT_EQ(NetPlay_Start(1, 1), 1);
    // Exchange 1: a reset between two packets, then the pads.
    Packet(&serverBytes, 0, CONSOLE_CMD_RESET);
    Pads(&serverBytes, 0x81, 0x42);
    TestRig_RunFrames(1);
    EXPECT_EQ(TestRig_Peek(0x0305), 0);      // the reset ran and cleared the counter page
    // Exchange 2: the server's cheats, then its state.
    std::string cheats = "0010:05:from the server\n";
    FileBlock(&serverBytes, NET_CMD_CHEATS,
              Pack(std::vector<uint8_t>(cheats.begin(), cheats.end())));
    FileBlock(&serverBytes, NET_CMD_STATE, Pack(saved));
    Pads(&serverBytes, 0x01, 0x02);
    TestRig_RunFrames(1);
    EXPECT_EQ(Cheat_Count(), 1);
    int left;
    EXPECT_STREQ(Video_CurrentMessage(&left), "Remote state loaded.");
    // The state is loaded before the frame runs, so the counter is one past the saved value
    // instead of going on from the 0 left by the reset. The cast keeps the sum in a byte.
    EXPECT_EQ(TestRig_Peek(0x0305), uint8_t(frameAtSave + 1));
    // The server's pads, not the local ones (the game shifts A into bit 7).
    EXPECT_EQ(TestRig_Peek(0x0300), 0x80);
    // The game stores the buttons in reverse bit order, so the server's 0x02 moves from bit 1 to
    // bit 6 and reads 0x40.
    EXPECT_EQ(TestRig_Peek(0x0301), 0x40);
    // The value comes from the server's cheat line, which sets address 0010 to 05.
    EXPECT_EQ(TestRig_Peek(0x0010), 0x05);
    // Exchange 3: a request uploads the state as it now stands.
    Packet(&serverBytes, 0, NET_CMD_REQUEST);
    Pads(&serverBytes, 0, 0);
    clientBytes.clear();
    TestRig_RunFrames(1);
    ASSERT_TRUE(NetPlay_IsActive());
    // The input byte, then FF len 80 and the block.
    ASSERT_GT(clientBytes.size(), 1u + 6u + 4u);
    EXPECT_EQ(clientBytes[1], 0xFF);
    EXPECT_EQ(clientBytes[6], NET_CMD_STATE);
    uint32_t length, size;
    std::memcpy(&length, &clientBytes[2], 4);
    // The block starts at index 7, and its length counts the size field, which is why length - 4
    // bytes are left for the zlib stream.
    ASSERT_EQ(clientBytes.size(), 7u + length);
    std::memcpy(&size, &clientBytes[7], 4);
    std::vector<uint8_t> unpacked(size);
    // Passed in as the room available and returned as the bytes written, so it can then be
    // compared with the declared size.
    uLongf got = size;
    ASSERT_EQ(uncompress(unpacked.data(), &got, &clientBytes[11], length - 4), Z_OK);
    ASSERT_EQ(got, size);
    EXPECT_EQ(State_ReadMemory(unpacked.data(), unpacked.size(), 1), 1);
    NetPlay_Stop();
    EXPECT_EQ(Cheat_Count(), 0);             // the server's cheats are dropped unsaved
}

TEST_F(NetPlayCore, ABadStateFromTheServerIsReportedAndPlayGoesOn)
{
    ASSERT_TRUE(TestRig_LoadImage(std::string(TOLV_FIXTURE_DIR) + "/netplay_pads.nes"));
    TestRig_RunFrames(5);
    ASSERT_EQ(NetPlay_Start(1, 1), 1);
    // The block is well formed and unpacks to its declared 64 bytes, so the failure comes from
    // reading the state. That is an error message, while a block that does not unpack ends the
    // connection.
    FileBlock(&serverBytes, NET_CMD_STATE, Pack(std::vector<uint8_t>(64, 0x55)));
    Pads(&serverBytes, 0, 0);
    TestRig_RunFrames(1);
    EXPECT_TRUE(NetPlay_IsActive());
    // Asserted rather than expected, because back() on an empty list is undefined.
    ASSERT_FALSE(headlessHost.errors.empty());
    EXPECT_EQ(headlessHost.errors.back(), "File error.  (K)ill, (M)aim, (D)estroy?");
}

TEST_F(NetPlayCore, ASendFailureIsALostConnection)
{
    ASSERT_EQ(NetPlay_Start(2, 1), 1);
    // Swapped in after the start, so the failure falls on the exchange. A lambda without captures
    // converts to the plain function pointer.
    hostServices.Net_Send = [](const uint8_t *, uint32_t) { return 0; };
    uint8_t pads[4] = {1, 2, 3, 4};
    NetPlay_Exchange(pads);
    EXPECT_TRUE(Lost());
    EXPECT_EQ(pads[0], 1);
    // Sending after play has ended just returns 0; the count below shows that it causes no second
    // disconnect.
    EXPECT_EQ(NetPlay_SendText("x"), 0);
    EXPECT_EQ(disconnects, 1);
}

}  // namespace
