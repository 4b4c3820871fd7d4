// The network-play client.
// Minimal body until this module is built.
#include "frontend/netplay.h"

#include <cstdlib>
#include <initializer_list>

#include "frontend/msglog.h"

int remotetport = 4046;
int netlocalplayers = 1;
char *netgamekey;
char *netplayhost;
char *netplaynick;
char *netpassword;

const ConfigEntry NETPLAY_CONFIG_TABLE[] = {
    { "remotetport", &remotetport, 4 },
    { "netlocalplayers", &netlocalplayers, 4 },
    { "netgamekey", &netgamekey, CONFIG_STRING },
    { "netplayhost", &netplayhost, CONFIG_STRING },
    { "netplaynick", &netplaynick, CONFIG_STRING },
    { "netpassword", &netpassword, CONFIG_SECRET },
    { nullptr, nullptr, 0 },
};

void NetClient_ResetSettings(void)
{
    remotetport = 4046;
    netlocalplayers = 1;
    for (char **text : { &netgamekey, &netplayhost, &netplaynick, &netpassword }) {
        std::free(*text);
        *text = nullptr;
    }
}

void Net_Disconnect(void) {}

void Net_ShowText(const char *text)
{
    MsgLog_Message(text);
}

int Net_Send(const uint8_t *data, uint32_t length)
{
    (void)data;
    (void)length;
    return 0;
}

int Net_Recv(uint8_t *buffer, uint32_t length)
{
    (void)buffer;
    (void)length;
    return 0;
}
