#pragma once
// Network play, the core side. The front end's client connects to a server and logs in,
// then hands over: once per frame the input step calls NetPlay_Exchange, which sends
// this machine's pad bytes and receives the four pad bytes every player then uses, so
// all machines run the same input. Around the pad bytes the server sends commands:
// console commands, a state to load, a request for the cheat file and the current
// state, a cheat file to use, chat text.
//
// Packets (numbers little-endian):
//   client command: FF, localPlayers - 1 zero bytes, u32 payload length, command, payload
//   client input:   the first localPlayers pad bytes (a pad-1 byte of FF goes as 0F, so
//                   input never starts with FF)
//   server packet:  4 pad bytes, command. Commands 0x80, 0x82 and 0x90 carry a payload
//                   whose u32 length is in the pad bytes; command 0 ends the exchange.
//   file block:     u32 size of the file, the file packed by zlib's compress2 (level 7).
//
// The server is outside input and may be hostile: every length is checked before use,
// a file block must unpack to exactly its declared size, chat text loses its control
// characters, and anything out of bounds ends network play as a lost connection; the
// frame then runs on the local pads. Received files live in tmpfile() streams only.

#include <cstdint>
#include <cstdio>

// Server and client commands beyond the console commands 1-26.
constexpr int NET_CMD_STATE = 0x80;          // a file block holding a save state
constexpr int NET_CMD_REQUEST = 0x81;        // server: upload the cheat file, then the state
constexpr int NET_CMD_CHEATS = 0x82;         // a file block holding a cheat file
constexpr int NET_CMD_TEXT = 0x90;           // chat text without terminator

// Largest payload of a file block, and largest file it may unpack to.
constexpr uint32_t NET_FILE_MAX = 500000;
// Largest chat text.
constexpr uint32_t NET_TEXT_MAX = 100000;
// Most command packets the server may send within one exchange before the packet with
// command 0: a server that never ends the exchange would otherwise hold the frame.
constexpr int NET_EXCHANGE_PACKETS_MAX = 1024;

struct NetPlayState {
    int active;                              // NetPlay_Start sets it, NetPlay_Stop clears it
    int localPlayers;                        // pad bytes this client sends, 1-4
    int frameDivisor;                        // exchange on every frameDivisor-th frame, >= 1
    int counter;                             // 0 when the next frame exchanges
    uint8_t lastPacket[5];                   // the last server packet with command 0
};
extern NetPlayState netPlay;

// Non-zero while network play runs.
int NetPlay_IsActive(void);
// After a successful login: localPlayers (clamped to 1-4) and the server's divisor. The
// game's cheats are saved if modified and reloaded from its file. A divisor of 0 (or
// negative) cannot pace the exchange: 0 and nothing starts (the client disconnects).
int NetPlay_Start(int localPlayers, int frameDivisor);
// From the host's disconnect: network play ends; the cheat list, which may hold the
// server's cheats, is dropped unsaved and the game's own cheat file is read again.
void NetPlay_Stop(void);
// "Network error/connection lost!" on the screen, then the host's disconnect.
void NetPlay_ConnectionLost(void);
// Once per frame while active, from the input step: pads are this machine's four pad
// bytes on entry and the server's on return (unchanged when the connection is lost).
void NetPlay_Exchange(uint8_t pads[4]);
// The command header with the payload length; the caller sends the payload. 1 when
// sent; 0 when inactive or the send failed (connection lost).
int NetPlay_SendCommand(int command, uint32_t length);
// Chat text as NET_CMD_TEXT. 0 when inactive, when the text is longer than
// NET_TEXT_MAX (nothing sent) or the send failed.
int NetPlay_SendText(const char *text);
// Sends the whole file behind the stream (read from its start) as a file block under the
// command. The stream is the caller's (a tmpfile() or the cheat file): no fixed temporary
// name is shared. 1 when sent, 0 when not (inactive, unreadable, larger than
// NET_FILE_MAX, or the connection was lost).
int NetPlay_SendFile(int command, FILE *stream);
// Receives a file block of length payload bytes into a tmpfile() and returns it at its
// start (the caller closes it); null when the block is refused (connection lost) or no
// temporary file could be made (reported; the connection stays).
FILE *NetPlay_ReceiveFile(uint32_t length);

