// The network-play client: connection, login, transport and console.
#include "frontend/netplay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/driver.h"
#include "core/files/bytes.h"
#include "core/files/md5.h"
#include "core/netplay.h"
#include "frontend/dialogs/netplay_dialog.h"
#include "frontend/pacing.h"
#include "platform/plat_sock.h"

int remotetport = 4046;
int netlocalplayers = 1;
char *netgamekey;
char *netplayhost;
char *netplaynick;
char *netpassword;

// Text rows hold the address of the pointer, not the text, so the table stays valid after
// NetClient_ResetSettings frees a string and nulls it. The row of nulls closes the table, since
// its extern declaration gives no length.
const ConfigEntry NETPLAY_CONFIG_TABLE[] = {
    { "remotetport", &remotetport, 4 },
    { "netlocalplayers", &netlocalplayers, 4 },
    { "netgamekey", &netgamekey, CONFIG_STRING },
    { "netplayhost", &netplayhost, CONFIG_STRING },
    { "netplaynick", &netplaynick, CONFIG_STRING },
    { "netpassword", &netpassword, CONFIG_SECRET },
    { nullptr, nullptr, 0 },
};

// Tests for an open socket use >= 0, so 0 counts as a valid descriptor and only a negative value
// means none.
int netSocket = -1;
int netSocketsStarted;
int netConnected;
int netRecvTimeoutMs = 10000;
PlatDlg *netDlgWindow;
NetConsoleRing netConsole;

// The steps of a readability wait: short, so a time limit is kept to within 100 ms.
static const int NET_WAIT_STEP_MS = 100;
// The nickname goes whole into the login's length field; the window's field holds 255.
static const size_t NET_NICK_MAX = 255;

// The four strings must be heap blocks or null. Each is nulled once freed, so calling this again
// is harmless.
void NetClient_ResetSettings(void)
{
    remotetport = 4046;
    netlocalplayers = 1;
    for (char **text : { &netgamekey, &netplayhost, &netplaynick, &netpassword }) {
        if (text == &netpassword && *text)   // no copy of it lingers in freed memory
            std::memset(*text, 0, std::strlen(*text));
        std::free(*text);
        *text = nullptr;
    }
}

// ---- Console ---------------------------------------------------------------------

void NetConsole_Print(const char *text)
{
    if (!netDlgWindow)
        return;
    // The copy is made before the old line is freed, so a failed allocation leaves the ring and
    // its count as they were.
    char *copy = strdup(text ? text : "");
    if (!copy)
        return;
    // Once the ring is full, this slot holds the oldest line, which is freed and replaced.
    int slot = netConsole.count % NET_CONSOLE_LINES;
    if (netConsole.count >= NET_CONSOLE_LINES)
        std::free(netConsole.lines[slot]);
    netConsole.lines[slot] = copy;
    // Past INT_MAX the count continues from a full ring at the same slot.
    if (netConsole.count == 0x7FFFFFFF)
        netConsole.count = NET_CONSOLE_LINES + (int)(0x80000000u % NET_CONSOLE_LINES);
    else
        netConsole.count++;
    int count = netConsole.count;
    // In a full ring the oldest line sits in the slot the next one will take. After 65 lines count
    // is 65, so first is 1: slots 1 to 63 are joined, then slot 0 with the newest line.
    int first = count < NET_CONSOLE_LINES ? 0 : count % NET_CONSOLE_LINES;
    int n = count < NET_CONSOLE_LINES ? count : NET_CONSOLE_LINES;
    std::string joined;
    for (int k = 0; k < n; k++) {
        if (k)
            joined += "\r\n";
        const char *line = netConsole.lines[(first + k) % NET_CONSOLE_LINES];
        joined += line ? line : "";
    }
    PlatCtl_SetText(netDlgWindow, NETDLG_CONSOLE, joined.c_str());
    PlatCtl_ScrollLines(netDlgWindow, NETDLG_CONSOLE, NET_CONSOLE_LINES);
}

void NetConsole_PrintSocketError(const char *text)
{
    std::string line = std::string("*** Winsock: ") + (text ? text : "");
    NetConsole_Print(line.c_str());
}

// The slots and the count must be reset together: NetConsole_Print frees a slot's old line only
// once count reaches 64. The window keeps its old text until the next print.
void NetConsole_Clear(void)
{
    for (char *&line : netConsole.lines) {
        std::free(line);
        line = nullptr;
    }
    netConsole.count = 0;
}

// ---- Login -----------------------------------------------------------------------

std::vector<uint8_t> Net_BuildHello(const uint8_t romMd5[16])
{
    size_t nickLength = netplaynick ? std::strlen(netplaynick) : 0;
    if (nickLength > NET_NICK_MAX)
        nickLength = NET_NICK_MAX;
    // The zero fill is part of the record: bytes 36-99 are never written afterwards, and the
    // password digest at 20 stays zero without a password.
    std::vector<uint8_t> hello(101 + nickLength, 0);
    // The length field does not count its own four bytes. A three-letter nickname gives a record
    // of 104 bytes and a field of 100.
    Mem_WriteLe32(hello.data(), (uint32_t)(97 + nickLength));
    if (netgamekey) {
        Md5Context context;
        Md5_Init(&context);
        Md5_Update(&context, romMd5, 16);
        Md5_Update(&context, (const uint8_t *)netgamekey, (uint32_t)std::strlen(netgamekey));
        Md5_Final(&context, hello.data() + 4);
    } else {
        std::memcpy(hello.data() + 4, romMd5, 16);
    }
    if (netpassword) {
        Md5Context context;
        Md5_Init(&context);
        Md5_Update(&context, (const uint8_t *)netpassword, (uint32_t)std::strlen(netpassword));
        Md5_Final(&context, hello.data() + 20);
        std::memset(&context, 0, sizeof context);
    }
    // Clamped so that the byte sent stays within 1-4 whatever the setting holds: 0 goes out as 1,
    // and 9 as 4.
    int players = netlocalplayers < 1 ? 1 : netlocalplayers > 4 ? 4 : netlocalplayers;
    hello[100] = (uint8_t)players;
    if (nickLength)
        std::memcpy(hello.data() + 101, netplaynick, nickLength);
    return hello;
}

// Works in stages, each failure undoing the ones before it through Net_Disconnect. The game check
// comes first because the login needs the ROM digest.
int Net_Connect(void)
{
    if (!loadedGame)
        return 0;
    if (!PlatSock_Startup()) {
        NetConsole_Print("*** Error initializing WIndows Sockets.");
        return 0;
    }
    // Set before anything else can fail, so that Net_Disconnect pairs the successful startup with
    // one cleanup. A failed startup returns above without it.
    netSocketsStarted = 1;
    int fd = PlatSock_Create();
    if (fd < 0) {
        NetConsole_PrintSocketError("Error creating stream socket.");
        Net_Disconnect();
        return 0;
    }
    uint32_t ip = 0;
    if (!PlatSock_IsDotted(netplayhost, &ip)) {
        NetConsole_Print("*** Looking up host name...");
        if (!PlatSock_Resolve(netplayhost, &ip)) {
            NetConsole_PrintSocketError("Error getting host network information.");
            // Until the connection stands, the descriptor is only in fd. Net_Disconnect closes
            // netSocket alone, so fd has to be closed here.
            PlatSock_Close(fd);
            Net_Disconnect();
            return 0;
        }
    }
    NetConsole_Print("*** Connecting to remote host...");
    if (!PlatSock_Connect(fd, ip, remotetport)) {
        NetConsole_PrintSocketError("Error connecting to remote host.");
        PlatSock_Close(fd);
        Net_Disconnect();
        return 0;
    }
    // From here Net_Disconnect owns the socket. Net_Send and Net_RecvExact also need netSocket
    // set, so this must precede the login.
    netSocket = fd;
    NetConsole_Print("*** Sending initialization data to server...");
    std::vector<uint8_t> hello = Net_BuildHello(loadedGame->romMd5);
    if (!Net_Send(hello.data(), (uint32_t)hello.size())) {
        Net_Disconnect();
        return 0;
    }
    uint8_t divisor = 0;
    // Net_RecvExact is used rather than Net_Recv, so the login reply leaves DRIVER_NET_PENDING
    // alone.
    if (!Net_RecvExact(&divisor, 1)) {
        NetConsole_Print("*** The server did not answer the login.");
        Net_Disconnect();
        return 0;
    }
    if (divisor == 0) {
        // Every frame number is divided by it.
        NetConsole_Print("*** The server answered the login with a frame divisor of 0.");
        Net_Disconnect();
        return 0;
    }
    if (!NetPlay_Start(netlocalplayers, divisor)) {
        Net_Disconnect();
        return 0;
    }
    NetConsole_Print("*** Connection established.");
    netConnected = 1;
    // Failure here is only reported on standard output; the connection is kept.
    if (!PlatSock_SetNoDelay(netSocket))
        std::puts("Nodelay fail");
    return 1;
}

// Serves both a running connection and a login that failed halfway: each resource is released only
// if its variable says it is held, then marked released, so a repeated call closes nothing twice.
// The console line is printed on every call while the window is open.
void Net_Disconnect(void)
{
    NetConsole_Print("*** Connection lost.");
    if (netDlgWindow) {
        PlatCtl_SetText(netDlgWindow, NETDLG_CONNECT, "Connect");
        NetDlg_EnableSettings(netDlgWindow, 1);
    }
    if (netSocket >= 0) {
        PlatSock_Close(netSocket);
        netSocket = -1;
    }
    if (netSocketsStarted) {
        PlatSock_Cleanup();
        netSocketsStarted = 0;
    }
    // Driver_UpdateFrame does not throttle while any driver flag is set, so a bit left over from
    // the connection would keep the game running unpaced.
    driverFlags &= ~DRIVER_NET_PENDING;
    netConnected = 0;
    NetPlay_Stop();
}

void Net_ShowText(const char *text)
{
    NetConsole_Print(text);
}

// A length of 0 succeeds without touching the socket, provided one is open. After a failure, part
// of the data may already have gone out.
int Net_Send(const uint8_t *data, uint32_t length)
{
    if (netSocket < 0)
        return 0;
    while (length) {
        // The platform's send takes an int count.
        int chunk = length > 0x40000000u ? 0x40000000 : (int)length;
        if (!PlatSock_Send(netSocket, data, chunk))
            return 0;
        data += chunk;
        length -= (uint32_t)chunk;
    }
    return 1;
}

int Net_RecvExact(uint8_t *buffer, uint32_t length)
{
    if (netSocket < 0)
        return 0;
    // One limit for the whole call: a server that trickles bytes is bounded too.
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(netRecvTimeoutMs);
    while (length) {
        // Zero means nothing arrived during this step, and the time limit is checked then; a
        // negative result ends the receive at once.
        int ready = PlatSock_WaitReadable(netSocket, NET_WAIT_STEP_MS);
        if (ready < 0)
            return 0;
        if (ready == 0) {
            if (Clock::now() >= deadline) {
                char line[96];
                std::snprintf(line, sizeof line, "*** The server did not send its data within %d s.",
                              netRecvTimeoutMs / 1000);
                NetConsole_Print(line);
                return 0;
            }
            continue;
        }
        // Never asks for more than is still missing, so bytes of the next message stay in the
        // socket for the next call.
        int chunk = length > 0x40000000u ? 0x40000000 : (int)length;
        int got = PlatSock_Recv(netSocket, buffer, chunk);
        if (got <= 0)
            return 0;                        // closed, or an error
        // A stream may deliver fewer bytes than asked for. If 10 are wanted and 4 arrive, the
        // buffer moves on by 4 and the loop waits for the other 6.
        buffer += got;
        length -= (uint32_t)got;
    }
    return 1;
}

int Net_Recv(uint8_t *buffer, uint32_t length)
{
    // Cleared before the receive, so the flag describes only the state after this call and stays
    // clear when the receive fails.
    driverFlags &= ~DRIVER_NET_PENDING;
    if (!Net_RecvExact(buffer, length))
        return 0;
    // More has arrived already: the frame loop stops waiting until this machine has
    // caught up with the server.
    if (PlatSock_Pending(netSocket) > 0)
        driverFlags |= DRIVER_NET_PENDING;
    return 1;
}
