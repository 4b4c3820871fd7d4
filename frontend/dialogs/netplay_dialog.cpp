// The "Network Play" window.
#include "frontend/dialogs/netplay_dialog.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/driver.h"
#include "core/netplay.h"
#include "frontend/netplay.h"

// Runs the network play window on top of settings kept in globals, which outlive it. Creation
// raises the init event, which records the window in netDlgWindow and fills the fields from those
// settings; the fields go back into the settings just before a connection attempt and when the
// window closes. netConnected decides what the button does and whether the fields are greyed.
// Typing in the chat line goes through the change event, which sends the text once a line end
// turns up in it.
enum { NETDLG_TEXT_STYLE = PLAT_CS_MULTILINE | PLAT_CS_READONLY };

// clang-format off
static const PlatControl NetDlgControls[] = {
    // kind            id               text              x    y    w    h  style
    { PLAT_CTL_EDIT,   NETDLG_CONSOLE,  "",               8,   8, 424, 200, NETDLG_TEXT_STYLE },
    { PLAT_CTL_EDIT,   NETDLG_CHAT,     "",               8, 214, 424,  22, PLAT_CS_MULTILINE },
    { PLAT_CTL_STATIC, 0,               "Remote Host:",   8, 248,  90,  20, 0 },
    { PLAT_CTL_EDIT,   NETDLG_HOST,     "",             100, 246, 220,  22, 0 },
    { PLAT_CTL_EDIT,   NETDLG_PORT,     "",             330, 246, 102,  22, PLAT_CS_NUMBER },
    { PLAT_CTL_STATIC, 0,               "Local Players:", 8, 276,  90,  20, 0 },
    { PLAT_CTL_COMBO,  NETDLG_PLAYERS,  "",             100, 274,  60,  80, 0 },
    { PLAT_CTL_STATIC, 0,               "Nickname:",    170, 276,  70,  20, 0 },
    { PLAT_CTL_EDIT,   NETDLG_NICK,     "",             240, 274, 192,  22, 0 },
    { PLAT_CTL_STATIC, 0,               "Game Key:",      8, 304,  90,  20, 0 },
    { PLAT_CTL_EDIT,   NETDLG_GAMEKEY,  "",             100, 302, 130,  22, 0 },
    { PLAT_CTL_STATIC, 0,               "Password:",    240, 304,  70,  20, 0 },
    { PLAT_CTL_EDIT,   NETDLG_PASSWORD, "",             310, 302, 122,  22, PLAT_CS_PASSWORD },
    { PLAT_CTL_BUTTON, NETDLG_CONNECT,  "Connect",      332, 334, 100,  26, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate NetDlgTemplate = {
    "NETMOO", "Network Play", NetDlgControls,
    (int)(sizeof NetDlgControls / sizeof NetDlgControls[0]), 440, 368,
};

// An id added here also needs a case in NetDlg_FieldSetting, since ids without one fall through to
// the password setting.
static const int NETDLG_TEXT_FIELDS[] = { NETDLG_HOST, NETDLG_NICK, NETDLG_GAMEKEY,
                                          NETDLG_PASSWORD };

// Gives the address of the setting's pointer, so that the caller can free the old string and put
// another in its place.
static char **NetDlg_FieldSetting(int id)
{
    switch (id) {
    case NETDLG_HOST:
        return &netplayhost;
    case NETDLG_NICK:
        return &netplaynick;
    case NETDLG_GAMEKEY:
        return &netgamekey;
    default:
        return &netpassword;
    }
}

PlatDlg *NetDlg_Show(void)
{
    // netDlgWindow is set by NetDlg_Init while the window is being created, so the result is null
    // when creation never got that far.
    if (netDlgWindow) {
        PlatDlg_Focus(netDlgWindow);
        return netDlgWindow;
    }
    PlatDlg_CreateModeless(&NetDlgTemplate, NetDlg_Proc, nullptr, nullptr);
    return netDlgWindow;
}

void NetDlg_ReadSettings(PlatDlg *dlg)
{
    for (int id : NETDLG_TEXT_FIELDS) {
        char text[NETDLG_FIELD_MAX + 1];
        PlatCtl_GetText(dlg, id, text, sizeof text);
        char **setting = NetDlg_FieldSetting(id);
        if (*setting && setting == &netpassword)
            std::memset(*setting, 0, std::strlen(*setting));
        // The settings own heap strings, so one assigned elsewhere must also come from malloc or
        // strdup. An empty field is stored as null, which NetDlg_Init shows as empty text again.
        std::free(*setting);
        *setting = text[0] ? strdup(text) : nullptr;
        if (id == NETDLG_PASSWORD)
            std::memset(text, 0, sizeof text);
    }
    remotetport = (int)PlatCtl_GetUInt(dlg, NETDLG_PORT, nullptr);
    // The list counts from 0 and the setting from 1, so the entry "3" at index 2 gives 3 players.
    netlocalplayers = PlatList_GetSel(dlg, NETDLG_PLAYERS) + 1;
}

void NetDlg_EnableSettings(PlatDlg *dlg, int enabled)
{
    // Goes by id range, so a new settings field is greyed with the others only if its id lies
    // within it. The console, chat line and button lie outside and stay usable during a
    // connection.
    for (int id = NETDLG_HOST; id <= NETDLG_PASSWORD; id++)
        PlatCtl_Enable(dlg, id, enabled != 0);
}

static void NetDlg_Init(PlatDlg *dlg)
{
    netDlgWindow = dlg;
    for (int id : NETDLG_TEXT_FIELDS) {
        // The limit matches the buffer in NetDlg_ReadSettings, which has one more byte for the
        // terminator.
        PlatCtl_LimitText(dlg, id, NETDLG_FIELD_MAX);
        char **setting = NetDlg_FieldSetting(id);
        PlatCtl_SetText(dlg, id, *setting ? *setting : "");
    }
    PlatCtl_LimitText(dlg, NETDLG_CHAT, NETDLG_CHAT_MAX);
    char port[16];
    std::snprintf(port, sizeof port, "%u", (unsigned)remotetport);
    PlatCtl_SetText(dlg, NETDLG_PORT, port);
    for (const char *count : { "1", "2", "3", "4" })
        PlatList_Add(dlg, NETDLG_PLAYERS, count);
    // A stored count outside the list is pulled to its nearest end: 0 selects "1" and 7 selects
    // "4".
    int players = netlocalplayers < 1 ? 1 : netlocalplayers > 4 ? 4 : netlocalplayers;
    PlatList_SetSel(dlg, NETDLG_PLAYERS, players - 1);
    // The window can be opened while a connection already runs, so the button and fields must
    // start out in the connected state.
    if (netConnected) {
        PlatCtl_SetText(dlg, NETDLG_CONNECT, "Disconnect");
        NetDlg_EnableSettings(dlg, 0);
    }
}

// Enter in the chat line sends what stands before it, without the line end.
static void NetDlg_CheckChat(PlatDlg *dlg)
{
    if (netSocket < 0)
        return;
    char line[NETDLG_CHAT_MAX + 1];
    PlatCtl_GetText(dlg, NETDLG_CHAT, line, sizeof line);
    if (!std::strchr(line, '\r') && !std::strchr(line, '\n'))
        return;
    // Line ends are dropped wherever they stand, so "a\r\nb" goes out as "ab".
    std::string text;
    for (const char *c = line; *c; c++)
        if (*c != '\r' && *c != '\n')
            text += *c;
    NetPlay_SendText(text.c_str());
    // The window may have been closed during the send, and its chat line is cleared only if it is
    // still the current one.
    if (netDlgWindow == dlg)
        PlatCtl_SetText(dlg, NETDLG_CHAT, "");
}

static void NetDlg_Close(PlatDlg *dlg)
{
    // The fields must be read while the window still exists. netDlgWindow is cleared before the
    // destruction, so neither the destroy event nor the disconnect finds a window there.
    NetDlg_ReadSettings(dlg);
    netDlgWindow = nullptr;
    PlatDlg_Destroy(dlg);
    Net_Disconnect();
}

intptr_t NetDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        NetDlg_Init(dlg);
        return 1;
    case PLAT_DLG_COMMAND:
        // A change in another field lands here too; NetDlg_CheckChat reads the chat line itself,
        // so that does no more than an extra look.
        if (event->code == PLAT_N_CHANGE) {
            NetDlg_CheckChat(dlg);
            return 1;
        }
        if (event->id == NETDLG_CONNECT && event->code == PLAT_N_CLICKED) {
            if (netConnected) {
                Net_Disconnect();
                PlatCtl_SetText(dlg, NETDLG_CONNECT, "Connect");
                NetDlg_EnableSettings(dlg, 1);
            } else if (loadedGame) {
                // Net_Connect takes no arguments, so the fields have to be in the settings before
                // it is called. If it fails, the button and fields stay as they are for another
                // try.
                NetDlg_ReadSettings(dlg);
                if (Net_Connect()) {
                    PlatCtl_SetText(dlg, NETDLG_CONNECT, "Disconnect");
                    NetDlg_EnableSettings(dlg, 0);
                }
            }
            return 1;
        }
        return 0;
    case PLAT_DLG_CLOSE:
        NetDlg_Close(dlg);
        return 1;
    case PLAT_DLG_DESTROY:
        if (netDlgWindow == dlg)
            netDlgWindow = nullptr;
        return 1;
    default:
        return 0;
    }
}
