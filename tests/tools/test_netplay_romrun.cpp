// Two romrun processes play the same game over network play against the test server,
// each with input of its own: both must end on the same picture and the same RAM, with
// the server's cheat list, state, request and chat all delivered.

#include <cstdio>
#include <set>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tools/netplay_server.h"

namespace {

std::string Game()
{
    return std::string(TOLV_FIXTURE_DIR) + "/netplay_pads.nes";
}

std::string Line(const std::string &out, const std::string &key)
{
    size_t at = out.find(key + ": ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

struct Peer {
    FILE *pipe = nullptr;
    std::string out;
    int status = -1;
};

void Launch(Peer *peer, int port, const std::string &presses, const std::string &nick)
{
    std::string command = std::string(TOLV_BINARY_DIR) + "/tools/romrun/romrun " + Game() +
                          " --frames 600 --sound-rate 0 --ram 0010:1 --ram 0300:6" +
                          " --base-dir " + std::string(TOLV_BINARY_DIR) + "/netplay-peer-" +
                          nick + " --net 127.0.0.1:" + std::to_string(port) + " --net-nick " +
                          nick + " " + presses + " 2>/dev/null";
    peer->pipe = popen(command.c_str(), "r");
}

void Finish(Peer *peer)
{
    if (!peer->pipe)
        return;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, peer->pipe)) > 0)
        peer->out.append(buffer, got);
    int raw = pclose(peer->pipe);
    peer->status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(NetPlayRomRun, TwoClientsWithOwnInputEndInStep)
{
    nettest::Server server;
    server.divisor = 2;
    ASSERT_TRUE(server.Listen());
    using A = nettest::Action;
    server.script = {
        {20, A::CHEATS, -1, 0, "0010:05:server cheat\n"},
        {40, A::TEXT, -1, 0, "hello from the server"},
        {60, A::REQUEST, 0, 0, ""},
        {62, A::RELAY_STATE, -1, 0, ""},
        {90, A::COMMAND, -1, 1, ""},         // reset on every machine
    };
    server.Start();
    Peer first, second;
    Launch(&first, server.port, "--press A+RIGHT@10-200 --press SELECT@400-420", "one");
    Launch(&second, server.port, "--press START@30-40 --press B+LEFT@250-590", "two");
    Finish(&first);
    Finish(&second);
    server.Join();

    for (const Peer *peer : {&first, &second}) {
        EXPECT_EQ(peer->status, 0) << peer->out;
        EXPECT_EQ(Line(peer->out, "frames"), "frames: 600");
        EXPECT_EQ(Line(peer->out, "netplay"), "netplay: on");
        EXPECT_EQ(Line(peer->out, "chat"), "chat: hello from the server");
        EXPECT_EQ(Line(peer->out, "ram 0010"), "ram 0010: 05");   // the server's cheat
    }
    EXPECT_FALSE(Line(first.out, "frame_hash").empty());
    EXPECT_EQ(Line(first.out, "frame_hash"), Line(second.out, "frame_hash"));
    EXPECT_EQ(Line(first.out, "ram 0300"), Line(second.out, "ram 0300"));

    std::lock_guard<std::mutex> lock(server.mutex);
    EXPECT_EQ(server.seen.exchanges, 300);   // 600 frames, every second one exchanges
    ASSERT_EQ(server.seen.hellos.size(), 2u);
    EXPECT_EQ(server.seen.hellos[0].size(), 101u + 3u);
    EXPECT_EQ(server.seen.statesUploaded.size(), 1u);   // the answer to the request
    // Each machine's pad went into its own slot (pad 1 for the one that logged in
    // first), and both machines ran on both.
    std::set<int> relayed = {server.seen.padsOr[0], server.seen.padsOr[1]};
    EXPECT_EQ(relayed, (std::set<int>{0x01 | 0x80 | 0x04, 0x08 | 0x02 | 0x40}));
    EXPECT_EQ(server.seen.padsOr[2] | server.seen.padsOr[3], 0);
}

}  // namespace
