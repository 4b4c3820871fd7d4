#pragma once
// Network play, the core side: once per frame the input step exchanges the pad bytes
// with the server, which also sends commands, states, cheat files and chat text.

#include <cstdio>

// Commands that carry a file.
constexpr int NET_CMD_STATE = 0x80;
constexpr int NET_CMD_CHEATS = 0x82;

// Non-zero while connected to a server (after a successful login).
int NetPlay_IsActive(void);
// Sends the whole file behind the stream (read from its start) as a packed file block
// under the command. The stream is a tmpfile(): no fixed temporary name is shared. 1 when
// sent, 0 when not (nothing sent, or the connection was lost).
int NetPlay_SendFile(int command, FILE *stream);
