// Server byte streams of any content for the network-play receive path. Byte 0 is the
// login answer (the frame divisor), byte 1 picks the local players, the rest is what the
// server sends, read by as many exchanges as it feeds. The connection "closes" where the
// bytes end. Whatever arrives, network play either goes on or ends as a lost connection;
// the pads are the server's after a completed exchange and the local ones otherwise,
// and nothing is written but the temporary files of received blocks.

#include <cstring>

#include <zlib.h>

#include "core/cheat.h"
#include "core/netplay.h"
#include "fuzz/fuzz.h"

static void NetPlayStream_Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "network-play promise broken: %s\n", what);
        std::abort();
    }
}

static const uint8_t *streamData;
static size_t streamLeft;
static size_t streamSent;
static int streamDisconnects;

static int NetPlayStream_Recv(uint8_t *buffer, uint32_t length)
{
    if (streamLeft < length)
        return 0;
    std::memcpy(buffer, streamData, length);
    streamData += length;
    streamLeft -= length;
    return 1;
}

static int NetPlayStream_Send(const uint8_t *data, uint32_t length)
{
    (void)data;
    streamSent += length;
    return 1;
}

static void NetPlayStream_Disconnect(void)
{
    streamDisconnects++;
    if (NetPlay_IsActive())
        NetPlay_Stop();
}

static FILE *NetPlayStream_NoFiles(const char *path, const char *mode)
{
    (void)path;
    (void)mode;
    return nullptr;                          // no cheat file, and nothing written
}

static void Le32(std::vector<uint8_t> *out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back(uint8_t(v >> (8 * i)));
}

static void NetPlayStream_Seeds(FuzzSeeds *seeds)
{
    // Pads only, divisor 1 and 3.
    seeds->push_back({1, 1, 1, 2, 3, 4, 0, 5, 6, 7, 8, 0});
    seeds->push_back({3, 2, 9, 9, 9, 9, 0});
    seeds->push_back({0, 1, 1, 2, 3, 4, 0});                  // divisor 0
    // Chat with control characters, a reset, an unknown command, then pads.
    std::vector<uint8_t> s = {1, 1};
    Le32(&s, 4);
    s.push_back(0x90);
    s.insert(s.end(), {'h', 0x01, 'i', '\n'});
    s.insert(s.end(), {0, 0, 0, 0, 1, 0, 0, 0, 0, 0x85, 1, 2, 3, 4, 0});
    seeds->push_back(s);
    // A cheat block (stored, level 0), a request, a bad block.
    std::vector<uint8_t> c = {1, 4};
    const char cheat[] = "0010:05:x\n";
    std::vector<uint8_t> block;
    Le32(&block, sizeof cheat - 1);
    uLongf packed = compressBound(sizeof cheat - 1);
    std::vector<uint8_t> z(packed);
    compress2(z.data(), &packed, (const Bytef *)cheat, sizeof cheat - 1, 7);
    block.insert(block.end(), z.begin(), z.begin() + packed);
    Le32(&c, uint32_t(block.size()));
    c.push_back(0x82);
    c.insert(c.end(), block.begin(), block.end());
    c.insert(c.end(), {0, 0, 0, 0, 0x81, 1, 1, 1, 1, 0});
    Le32(&c, 2);
    c.push_back(0x80);
    c.insert(c.end(), {7, 7, 1, 1, 1, 1, 0});
    seeds->push_back(c);
}

int Fuzz_NetPlayStream(const uint8_t *data, size_t size)
{
    Fuzz_ResetHost();
    if (size < 2)
        return 0;
    hostServices.Net_Recv = NetPlayStream_Recv;
    hostServices.Net_Send = NetPlayStream_Send;
    hostServices.Net_Disconnect = NetPlayStream_Disconnect;
    hostServices.Driver_OpenFile = NetPlayStream_NoFiles;
    streamData = data + 2;
    streamLeft = size - 2;
    streamSent = 0;
    streamDisconnects = 0;
    int divisor = data[0];
    if (!NetPlay_Start(data[1] % 6, divisor)) {
        NetPlayStream_Check(divisor == 0, "only a divisor of 0 is refused");
        NetPlayStream_Check(!NetPlay_IsActive(), "a refused login stays inactive");
        return 0;
    }
    NetPlayStream_Check(netPlay.localPlayers >= 1 && netPlay.localPlayers <= 4,
                        "local players 1-4");
    // Every frame either consumes bytes or reuses the last pads; the stream ends the run.
    for (int frame = 0; NetPlay_IsActive() && frame < 4096; frame++) {
        uint8_t pads[4] = {0x5A, 0x5B, 0x5C, 0x5D};
        size_t before = streamLeft;
        int exchanges = netPlay.counter == 0;
        NetPlay_Exchange(pads);
        if (!NetPlay_IsActive()) {
            NetPlayStream_Check(streamDisconnects == 1, "one disconnect");
            NetPlayStream_Check(pads[0] == 0x5A && pads[3] == 0x5D, "local pads stay");
            break;
        }
        NetPlayStream_Check(exchanges ? streamLeft < before : streamLeft == before,
                            "exchanges on the divisor's frames only");
        NetPlayStream_Check(std::memcmp(pads, netPlay.lastPacket, 4) == 0,
                            "the server's pads are used");
    }
    if (NetPlay_IsActive())
        NetPlay_Stop();
    Cheat_SaveFile(nullptr, 1);
    return 0;
}

TOLV_FUZZ_TARGET(Fuzz_NetPlayStream, NetPlayStream_Seeds)
