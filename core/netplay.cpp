// Network play: the per-frame exchange with the server and the commands and files that
// travel around it.
#include "core/netplay.h"

#include <cstring>
#include <vector>

#include <zlib.h>

#include "core/cheat.h"
#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/paths.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "core/state.h"

NetPlayState netPlay;

// The level the peers' files are packed with; any level unpacks the same.
static const int NET_COMPRESS_LEVEL = 7;
// Console commands a server may send (reset, power, coin, DIP switches, disk).
static const int NET_CONSOLE_COMMAND_LAST = CONSOLE_CMD_NEXT_DISK_SIDE;

int NetPlay_IsActive(void)
{
    return netPlay.active;
}

int NetPlay_Start(int localPlayers, int frameDivisor)
{
    if (frameDivisor <= 0) {
        Core_Message("Network play: the server's frame divisor is %d; network play does "
                     "not start.\n",
                     frameDivisor);
        return 0;
    }
    Cheat_SaveFile(nullptr, 0);
    Cheat_LoadFile(nullptr);
    netPlay.localPlayers = localPlayers < 1 ? 1 : localPlayers > 4 ? 4 : localPlayers;
    netPlay.frameDivisor = frameDivisor;
    netPlay.counter = 0;
    std::memset(netPlay.lastPacket, 0, sizeof netPlay.lastPacket);
    netPlay.active = 1;
    return 1;
}

void NetPlay_Stop(void)
{
    if (!netPlay.active) {
        std::puts("Check your code!");
        return;
    }
    netPlay.active = 0;
    Cheat_SaveFile(nullptr, 1);
    Cheat_LoadFile(nullptr);
}

void NetPlay_ConnectionLost(void)
{
    Video_ShowMessage("Network error/connection lost!");
    hostServices.Net_Disconnect();
    // A host whose disconnect does not end network play (the headless one) still must
    // not leave the exchange running on a dead connection.
    if (netPlay.active)
        NetPlay_Stop();
}

static int NetPlay_Send(const uint8_t *data, uint32_t length)
{
    if (!netPlay.active)
        return 0;
    if (length && !hostServices.Net_Send(data, length)) {
        NetPlay_ConnectionLost();
        return 0;
    }
    return 1;
}

static int NetPlay_Recv(uint8_t *buffer, uint32_t length)
{
    if (!netPlay.active)
        return 0;
    if (length && !hostServices.Net_Recv(buffer, length)) {
        NetPlay_ConnectionLost();
        return 0;
    }
    return 1;
}

int NetPlay_SendCommand(int command, uint32_t length)
{
    if (!netPlay.active)
        return 0;
    uint8_t header[4 + 5];
    int players = netPlay.localPlayers;
    std::memset(header, 0, sizeof header);
    header[0] = 0xFF;
    Mem_WriteLe32(header + players, length);
    header[players + 4] = (uint8_t)command;
    return NetPlay_Send(header, (uint32_t)players + 5);
}

int NetPlay_SendText(const char *text)
{
    if (!netPlay.active || !text)
        return 0;
    size_t length = std::strlen(text);
    if (length > NET_TEXT_MAX) {
        Core_Message("Network play: a chat text of %zu bytes is too long to send.\n", length);
        return 0;
    }
    if (!NetPlay_SendCommand(NET_CMD_TEXT, (uint32_t)length))
        return 0;
    return NetPlay_Send((const uint8_t *)text, (uint32_t)length);
}

int NetPlay_SendFile(int command, FILE *stream)
{
    if (!netPlay.active || !stream)
        return 0;
    if (std::fseek(stream, 0, SEEK_END) != 0)
        return 0;
    long size = std::ftell(stream);
    if (size < 0 || std::fseek(stream, 0, SEEK_SET) != 0)
        return 0;
    if ((uint64_t)size > NET_FILE_MAX) {
        // The other players would refuse it and drop the connection.
        Core_Message("Network play: a file of %ld bytes is too large to send.\n", size);
        return 0;
    }
    std::vector<uint8_t> file((size_t)size + 1);
    if (size && std::fread(file.data(), 1, (size_t)size, stream) != (size_t)size)
        return 0;
    uLongf packedSize = compressBound((uLong)size);
    std::vector<uint8_t> block(4 + packedSize);
    if (compress2(block.data() + 4, &packedSize, file.data(), (uLong)size,
                  NET_COMPRESS_LEVEL) != Z_OK)
        return 0;
    Mem_WriteLe32(block.data(), (uint32_t)size);
    uint32_t blockLength = (uint32_t)packedSize + 4;
    if (!NetPlay_SendCommand(command, blockLength))
        return 0;
    return NetPlay_Send(block.data(), blockLength);
}

// The server broke the protocol: the reason goes to the log, and the connection is
// dropped as lost (nothing after the bad data can be trusted to be in step).
static void NetPlay_Refuse(const char *reason, uint32_t value)
{
    Core_Message("Network play: %s (%u); the connection is dropped.\n", reason, value);
    NetPlay_ConnectionLost();
}

FILE *NetPlay_ReceiveFile(uint32_t length)
{
    if (length > NET_FILE_MAX) {
        NetPlay_Refuse("the server sent a file block that is too long", length);
        return nullptr;
    }
    if (length < 4) {
        NetPlay_Refuse("the server sent a file block shorter than its size field", length);
        return nullptr;
    }
    std::vector<uint8_t> block(length);
    if (!NetPlay_Recv(block.data(), length))
        return nullptr;
    uint32_t size = Mem_ReadLe32(block.data());
    if (size > NET_FILE_MAX) {
        NetPlay_Refuse("the server's file is too large", size);
        return nullptr;
    }
    std::vector<uint8_t> file((size_t)size + 1);
    uLongf unpacked = size;
    if (uncompress(file.data(), &unpacked, block.data() + 4, length - 4) != Z_OK ||
        unpacked != size) {
        NetPlay_Refuse("the server's file block does not unpack to its declared size", size);
        return nullptr;
    }
    FILE *stream = std::tmpfile();
    int ok = stream != nullptr;
    ok = ok && (size == 0 || std::fwrite(file.data(), 1, size, stream) == size);
    ok = ok && std::fflush(stream) == 0 && std::fseek(stream, 0, SEEK_SET) == 0;
    if (!ok) {
        if (stream)
            std::fclose(stream);
        hostServices.MsgLog_Error("File error.  (K)ill, (M)aim, (D)estroy?");
        return nullptr;
    }
    return stream;
}

// The server asks for this machine's cheat file and current state (for a player who
// joins later).
static void NetPlay_Upload(void)
{
    char *path = Paths_Make(PATH_CHEATS, 0, nullptr);
    FILE *cheats = path ? hostServices.Driver_OpenFile(path, "rb") : nullptr;
    Mem_Free(path);
    if (cheats) {                            // a missing cheat file sends nothing
        NetPlay_SendFile(NET_CMD_CHEATS, cheats);
        std::fclose(cheats);
    }
    if (!netPlay.active)
        return;
    FILE *temp = std::tmpfile();
    if (!temp || !State_Write(temp) || std::fflush(temp) != 0) {
        if (temp)
            std::fclose(temp);
        hostServices.MsgLog_Error("File error.  (K)ill, (M)aim, (D)estroy?  Now!");
        return;
    }
    NetPlay_SendFile(NET_CMD_STATE, temp);
    std::fclose(temp);
}

// Chat text as the server sent it, made safe to show: terminated, control characters
// removed.
static void NetPlay_ReceiveText(uint32_t length)
{
    if (length > NET_TEXT_MAX) {
        NetPlay_Refuse("the server sent a chat text that is too long", length);
        return;
    }
    std::vector<uint8_t> text((size_t)length + 1);
    if (!NetPlay_Recv(text.data(), length))
        return;
    size_t kept = 0;
    for (uint32_t i = 0; i < length; i++)
        if (text[i] >= 0x20 && text[i] != 0x7F)
            text[kept++] = text[i];
    text[kept] = 0;
    hostServices.Net_ShowText((const char *)text.data());
}

// One command packet of an exchange. 1 to go on reading packets, 0 when the exchange
// ends here (network play ended or a transfer failed).
static int NetPlay_ExecuteServerCommand(const uint8_t packet[5])
{
    int command = packet[4];
    uint32_t length = Mem_ReadLe32(packet);
    switch (command) {
    case NET_CMD_STATE: {
        FILE *stream = NetPlay_ReceiveFile(length);
        if (!stream)
            return 0;
        if (State_Read(stream, 1))
            Video_ShowMessage("Remote state loaded.");
        else
            hostServices.MsgLog_Error("File error.  (K)ill, (M)aim, (D)estroy?");
        std::fclose(stream);
        break;
    }
    case NET_CMD_REQUEST:
        NetPlay_Upload();
        break;
    case NET_CMD_CHEATS: {
        FILE *stream = NetPlay_ReceiveFile(length);
        if (!stream)
            return 0;
        Cheat_SaveFile(nullptr, 1);
        Cheat_LoadFile(stream);
        std::fclose(stream);
        break;
    }
    case NET_CMD_TEXT:
        NetPlay_ReceiveText(length);
        break;
    default:
        if (command <= NET_CONSOLE_COMMAND_LAST)
            Input_ExecuteCommand(command);
        // Other codes carry no action and no payload: they do nothing.
        break;
    }
    return netPlay.active;
}

void NetPlay_Exchange(uint8_t pads[4])
{
    if (!netPlay.active)
        return;
    if (netPlay.counter != 0) {
        std::memcpy(pads, netPlay.lastPacket, 4);
        netPlay.counter = (netPlay.counter + 1) % netPlay.frameDivisor;
        return;
    }
    uint8_t out[4];
    std::memcpy(out, pads, 4);
    if (out[0] == 0xFF)
        out[0] = 0x0F;                       // FF would start a command
    if (!NetPlay_Send(out, (uint32_t)netPlay.localPlayers))
        return;
    uint8_t packet[5];
    for (int packets = 0;; packets++) {
        if (packets > NET_EXCHANGE_PACKETS_MAX) {
            NetPlay_Refuse("the server sent too many commands in one exchange",
                           (uint32_t)packets);
            return;
        }
        if (!NetPlay_Recv(packet, 5))
            return;
        if (packet[4] == 0)
            break;
        if (!NetPlay_ExecuteServerCommand(packet))
            return;
    }
    std::memcpy(pads, packet, 4);
    std::memcpy(netPlay.lastPacket, packet, 5);
    netPlay.counter = 1 % netPlay.frameDivisor;
}
