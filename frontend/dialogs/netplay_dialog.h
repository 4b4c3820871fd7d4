#pragma once
// The "Network Play" window (NETMOO): the client's settings, the Connect/Disconnect
// button, the console of connection messages and chat, and the chat line. Modeless, one
// at most, with no owner; the main window's menu opens it with NetDlg_Show.

#include "platform/plat_dlg.h"

enum {
    NETDLG_CONSOLE = 101,                    // read-only, the last 64 console lines
    NETDLG_CHAT = 102,                       // chat line: Enter sends it
    NETDLG_NICK = 203,
    NETDLG_HOST = 200,
    NETDLG_PORT = 201,
    NETDLG_PLAYERS = 204,                    // "1" to "4"
    NETDLG_GAMEKEY = 205,
    NETDLG_PASSWORD = 206,                   // shown as stars
    NETDLG_CONNECT = 250,                    // "Connect" / "Disconnect"
};

// The chat line's length limit.
constexpr int NETDLG_CHAT_MAX = 1023;
// The settings fields' length limit.
constexpr int NETDLG_FIELD_MAX = 255;

extern const PlatDlgTemplate NetDlgTemplate;

// The window, created when it does not exist yet.
PlatDlg *NetDlg_Show(void);
intptr_t NetDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
// Host, nickname, game key and password (an empty field clears its setting), the port
// and the local players, from the window into the settings.
void NetDlg_ReadSettings(PlatDlg *dlg);
// Enables or greys the settings fields 200-206.
void NetDlg_EnableSettings(PlatDlg *dlg, int enabled);
