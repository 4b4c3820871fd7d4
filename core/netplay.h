#pragma once
// Network play, the core side: once per frame the input step exchanges the pad bytes
// with the server, which also sends commands, states, cheat files and chat text.

// Non-zero while connected to a server (after a successful login).
int NetPlay_IsActive(void);
