#pragma once
// The network-play client: its settings (the configuration's network sub-table), the TCP
// connection and the login, the transport the core's network play calls through the host
// services, and the console of the "Network Play" window (frontend/dialogs/
// netplay_dialog.h).
//
// Login (numbers little-endian), sent once after connecting:
//   0   u32 length of the rest, 97 + nickname length
//   4   16  game digest: MD5 of the ROM digest followed by the game key (ROM digest alone
//           without a key)
//   20  16  MD5 of the password (16 zero bytes without one)
//   36  64  zero bytes
//   100 1   local players 1-4
//   101 n   nickname without terminator
// The server answers one byte, the frame divisor (1-255; 0 is refused).
//
// The protocol has no encryption and no authentication of the server: the traffic,
// nickname included, goes in clear, and the password's unsalted MD5 is all it proves.
//
// Everything runs on the UI thread. Every wait for the network is bounded: a receive that
// gets nothing for netRecvTimeoutMs gives up, and the connection is dropped.

#include <cstdint>
#include <vector>

#include "frontend/common/config_file.h"
#include "platform/plat_dlg.h"

extern int remotetport;                      // server TCP port; 4046
extern int netlocalplayers;                  // local players 1-4; 1
extern char *netgamekey;                     // game key, or null
extern char *netplayhost;                    // server host name or dotted address, or null
extern char *netplaynick;                    // nickname, or null
// The password, held in memory only for as long as the program runs: its row is
// always written empty and a stored value is never read, so the window asks for it
// again in every run. Only its MD5 leaves the machine.
extern char *netpassword;

// remotetport, netlocalplayers, netgamekey, netplayhost, netplaynick, netpassword.
extern const ConfigEntry NETPLAY_CONFIG_TABLE[];

// The defaults above (frees the strings).
void NetClient_ResetSettings(void);

// Connection state: the socket (-1 none), sockets started, logged in.
extern int netSocket;
extern int netSocketsStarted;
extern int netConnected;
// Milliseconds a receive waits for the next byte before the connection counts as lost
// (10,000).
extern int netRecvTimeoutMs;

// The "Network Play" window while it exists, else null.
extern PlatDlg *netDlgWindow;

// The console: a ring of the last 64 lines; count runs for the program's life.
enum { NET_CONSOLE_LINES = 64 };
struct NetConsoleRing {
    char *lines[NET_CONSOLE_LINES];
    int count;
};
extern NetConsoleRing netConsole;

// Adds a line to the console of the open window (nothing without a window) and shows
// the last 64 lines, oldest first, scrolled to the end.
void NetConsole_Print(const char *text);
// "*** Winsock: text".
void NetConsole_PrintSocketError(const char *text);
// Forgets every console line.
void NetConsole_Clear(void);

// The login record from the settings and the loaded game's ROM digest.
std::vector<uint8_t> Net_BuildHello(const uint8_t romMd5[16]);

// Connects to netplayhost:remotetport and logs in (a game must be loaded). 1 when
// network play runs; 0 with the reason on the console, disconnected.
int Net_Connect(void);
// Host services: close the connection and end network play; show chat text; send and
// receive (1 when everything went through, 0 otherwise: error, closed, or silent past
// the time limit).
void Net_Disconnect(void);
void Net_ShowText(const char *text);
int Net_Send(const uint8_t *data, uint32_t length);
int Net_Recv(uint8_t *buffer, uint32_t length);
// Exactly length bytes within the time limit; 1 or 0.
int Net_RecvExact(uint8_t *buffer, uint32_t length);
