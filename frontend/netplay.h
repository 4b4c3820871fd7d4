#pragma once
// The network-play client: its settings (the configuration's network sub-table) and
// the transport the core's network play calls through the host services.
// Minimal body until this module is built: the settings and a transport that is never
// connected.

#include <cstdint>

#include "frontend/common/config_file.h"

extern int remotetport;                      // server TCP port; 4046
extern int netlocalplayers;                  // local players 1-4; 1
extern char *netgamekey;                     // game key, or null
extern char *netplayhost;                    // server host name or dotted address, or null
extern char *netplaynick;                    // nickname, or null
// The password, held in memory only for as long as the program runs: its row is
// always written empty and a stored value is never read.
extern char *netpassword;

// remotetport, netlocalplayers, netgamekey, netplayhost, netplaynick, netpassword.
extern const ConfigEntry NETPLAY_CONFIG_TABLE[];

// The defaults above (frees the strings).
void NetClient_ResetSettings(void);

// Host services: close the connection; show text on the network console; send and
// receive (1 when everything went through, 0 otherwise).
void Net_Disconnect(void);
void Net_ShowText(const char *text);
int Net_Send(const uint8_t *data, uint32_t length);
int Net_Recv(uint8_t *buffer, uint32_t length);
