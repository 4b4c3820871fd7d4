#pragma once
// The front end's persistent settings: one plain variable per configuration key, the
// main configuration table that names them (sub-tables of the network, input and
// hot-key modules linked at its end) and the main command-line option table. Dialogs,
// menus and the command line change these variables; tolv98.cfg keeps them between
// runs (read at start-up, written at exit).
//
// Each variable is named after its key (the quotes some keys carry are part of the
// stored key, not of the name); the defaults are the values before the file is read.

#include <cstdint>

#include "frontend/common/config_file.h"
#include "frontend/common/options.h"

// ---- "eoptions" and goptions bits ------------------------------------------------------

constexpr int EOPT_BACKGROUND = 0x1;         // keep running while another program is active
constexpr int EOPT_CUSTOM_PALETTE = 0x4;     // use "cpalette"
constexpr int EOPT_NO_SPRITE_LIMIT = 0x8;    // more than 8 sprites per line
constexpr int EOPT_FULLSCREEN_ON_LOAD = 0x20;
constexpr int EOPT_OPEN_AT_START = 0x40;     // the Open dialog at start-up without a game
constexpr int EOPT_NO_THROTTLE = 0x80;       // no clock throttling at normal speed
constexpr int EOPT_CLIP_SIDES = 0x100;       // hide 8 columns on each side
constexpr int EOPT_SNAPSHOT_NAMING = 0x200;  // numbered per-game snapshot names
constexpr int EOPT_HIDE_MENU_ON_LOAD = 0x800;
constexpr int EOPT_HIGH_PRIORITY = 0x1000;
constexpr int EOPT_FORCE_ASPECT = 0x2000;    // window multipliers follow the aspect ratio
constexpr int EOPT_INTEGER_SCALE = 0x4000;   // window multipliers are whole numbers
constexpr int EOPT_NO_FOUR_SCORE = 0x8000;

constexpr int GOPT_BLOCK_SCREENSAVER = 0x1;
constexpr int GOPT_CONFIRM_EXIT = 0x2;

constexpr int RECENT_COUNT = 10;

// ---- The variables, in table order -------------------------------------------------

extern char *rfiles[RECENT_COUNT];           // rfiles[0]..[9]: recent games, newest first
extern char *rdirs[RECENT_COUNT];            // rdirs[0]..[9]: recent Open folders
extern int ntsccol;                          // NTSC colour emulation on; 0
extern int ntsctint;                         // NTSC tint 0-128; the core's (56)
extern int ntschue;                          // NTSC hue 0-128; the core's (72)
extern int palyo;                            // "palyo": PAL emulation; 0
extern int genie;                            // "genie": Game Genie enabled; 0
extern int fullscreen;                       // "fs": full screen; 0
extern int vgamode;                          // "vgamode": full-screen mode row 0-10; 0
extern int soundon;                          // sound output running this run; 1
// "sound": the user's choice of sound, which tolv98.cfg keeps; 1. A device that fails
// to start turns soundon off for the run and leaves the choice alone.
extern int soundchoice;
extern int sicon;                            // "sicon": status icon shown; 1
extern char *gfsdir;                         // folder last used in the Open dialog
extern char *odcheats;                       // "odcheats": cheats folder override
extern char *odmisc;                         // "odmisc": movies and per-game palettes
extern char *odnonvol;                       // "odnonvol": battery saves
extern char *odstates;                       // "odstates": save states
extern char *odsnaps;                        // "odsnaps": screenshots
extern char *odbase;                         // "odbase": base folder
extern int winspecial;                       // windowed display filter; 0
extern double winsizemulx;                   // window width multiplier; 1.0
extern double winsizemuly;                   // window height multiplier; 1.0
extern double saspectw987;                   // "saspectw987": pixel aspect, width; 1.0
extern double saspecth987;                   // "saspecth987": pixel aspect, height; 1.0
extern int soundrate;                        // output rate, Hz; 44100
extern int soundbuftime;                     // sound latency, ms; 50
extern int soundoptions;                     // sound option bits; 6
extern int soundquality;                     // 0 low, 1 high, 2 highest; 0
extern int soundvolume;                      // 0-150; 100
extern int goptions;                         // GOPT_ bits; 1
extern int eoptions;                         // "eoptions": EOPT_ bits; 0x4001
extern uint8_t cpalette[192];                // "cpalette": 64 triples red, green, blue
// "InputType" names UsrInputType of the input module (a later UsrInputType record wins).
extern int vmcx;                             // "vmcx": custom video mode width; 320
extern int vmcy;                             // "vmcy": height; 240
extern int vmcb;                             // "vmcb": bits per pixel; 8
extern int vmcf;                             // "vmcf": flags; 0
extern int vmcxs;                            // "vmcxs": x scale; 1
extern int vmcys;                            // "vmcys": y scale; 1
extern int vmspecial;                        // "vmspecial": custom mode filter; 0
extern int srendline;                        // "srendline": first drawn line, NTSC; 8
extern int erendline;                        // "erendline": last drawn line, NTSC; 231
extern int srendlinep;                       // "srendlinep": first drawn line, PAL; 0
extern int erendlinep;                       // "erendlinep": last drawn line, PAL; 239
extern int disvaccel;                        // no display acceleration: bit 0 windowed,
                                             // bit 1 full screen; 0
extern int winsync;                          // windowed sync 0-2; 0
extern int fssync988;                        // "988fssync": full-screen sync 0-3; 0
extern int ismaximized;                      // main window maximised; 0
extern int maxconbskip;                      // kept in the file, never read; 99
extern int ffbskip;                          // the same; 99

// The defaults of every variable above (frees the strings). The program starts with
// them; tests call it to begin from a clean slate.
void Settings_ResetDefaults(void);

// The main configuration table: the 67 rows above, then the links to
// NETPLAY_CONFIG_TABLE, INPUT_CONFIG_TABLE and HOTKEY_CONFIG_TABLE, then the end row.
extern const ConfigEntry MAIN_CONFIG_TABLE[];

// The main option table: "-pal", "-noicon", "-gg", "-no8lim", "-clipsides",
// "-nothrottle", each followed by its value.
extern const ArgOption MAIN_OPTION_TABLE[];
