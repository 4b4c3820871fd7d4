// The front end's settings and the main configuration and option tables.
#include "frontend/settings.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "frontend/host_input.h"
#include "frontend/hotkeys.h"
#include "frontend/netplay.h"

// Keeps the front end's settings as plain globals and publishes their addresses in two tables:
// MAIN_CONFIG_TABLE ties a stored key to a variable and its size, and MAIN_OPTION_TABLE lets the
// command line reach a few of the same variables. Because the tables hold addresses, a value
// changed elsewhere in the program is the one a later save finds, with no copying step. The
// starting values stand both in the initialisers and in Settings_ResetDefaults, so a changed
// default has to be changed in both. String settings are heap pointers released with free; the
// rest are numbers or bytes stored in place.
char *rfiles[RECENT_COUNT];
char *rdirs[RECENT_COUNT];
int ntsccol;
int ntsctint = 56;
int ntschue = 72;
int palyo;
int genie;
int fullscreen;
int vgamode;
// Has no row in MAIN_CONFIG_TABLE: the "sound" key is tied to soundchoice, so switching this off
// for one run does not reach the stored value.
int soundon = 1;
int soundchoice = 1;
int sicon = 1;
// A null pointer stands for "no string set". The table row takes the address of the pointer, not
// of the text, since the text is replaced by pointing at another block.
char *gfsdir;
char *odcheats;
char *odmisc;
char *odnonvol;
char *odstates;
char *odsnaps;
char *odbase;
int winspecial;
// These four are doubles, and their table rows say 8 bytes where the int rows say 4. A change of
// type needs the same change in the row, or neighbouring memory is read and written.
double winsizemulx = 1.0;
double winsizemuly = 1.0;
double saspectw987 = 1.0;
double saspecth987 = 1.0;
int soundrate = 44100;
int soundbuftime = 50;
int soundoptions = 6;
int soundquality;
int soundvolume = 100;
int goptions = GOPT_BLOCK_SCREENSAVER;
int eoptions = EOPT_BACKGROUND | EOPT_INTEGER_SCALE;
// The table row takes its length from sizeof, so resizing this array also changes the length of
// the stored record.
uint8_t cpalette[192];
int vmcx = 320;
int vmcy = 240;
int vmcb = 8;
int vmcf;
int vmcxs = 1;
int vmcys = 1;
int vmspecial;
// Both ends are inclusive: 8 to 231 draws 224 lines for NTSC, 0 to 239 draws 240 for PAL.
int srendline = 8;
int erendline = 231;
int srendlinep;
int erendlinep = 239;
int disvaccel;
int winsync;
// The stored key is "988fssync"; a C++ name cannot begin with a digit, hence the different order
// here.
int fssync988;
int ismaximized;
int maxconbskip = 99;
int ffbskip = 99;

// Can be called repeatedly, since freed pointers become null and freeing null does nothing. The
// strings must come from the malloc family, and pointers to them kept elsewhere dangle afterwards.
// UsrInputType and the linked sub-tables' variables are not touched.
void Settings_ResetDefaults(void)
{
    for (int i = 0; i < RECENT_COUNT; i++) {
        std::free(rfiles[i]);
        std::free(rdirs[i]);
        rfiles[i] = rdirs[i] = nullptr;
    }
    // The list holds the addresses of the pointers, so the loop clears the globals themselves; a
    // list of their values would leave them pointing at freed memory. A new string setting has to
    // be added here too.
    for (char **text : { &gfsdir, &odcheats, &odmisc, &odnonvol, &odstates, &odsnaps, &odbase }) {
        std::free(*text);
        *text = nullptr;
    }
    ntsccol = 0;
    ntsctint = 56;
    ntschue = 72;
    palyo = genie = fullscreen = vgamode = 0;
    soundon = soundchoice = sicon = 1;
    winspecial = 0;
    winsizemulx = winsizemuly = saspectw987 = saspecth987 = 1.0;
    soundrate = 44100;
    soundbuftime = 50;
    soundoptions = 6;
    soundquality = 0;
    soundvolume = 100;
    goptions = GOPT_BLOCK_SCREENSAVER;
    eoptions = EOPT_BACKGROUND | EOPT_INTEGER_SCALE;
    std::memset(cpalette, 0, sizeof cpalette);
    vmcx = 320;
    vmcy = 240;
    vmcb = 8;
    vmcf = 0;
    vmcxs = vmcys = 1;
    vmspecial = 0;
    srendline = 8;
    erendline = 231;
    srendlinep = 0;
    erendlinep = 239;
    disvaccel = winsync = fssync988 = ismaximized = 0;
    maxconbskip = ffbskip = 99;
}

// clang-format off
const ConfigEntry MAIN_CONFIG_TABLE[] = {
    // key                  variable          size
    { "rfiles[0]",          &rfiles[0],       CONFIG_STRING },
    { "rfiles[1]",          &rfiles[1],       CONFIG_STRING },
    { "rfiles[2]",          &rfiles[2],       CONFIG_STRING },
    { "rfiles[3]",          &rfiles[3],       CONFIG_STRING },
    { "rfiles[4]",          &rfiles[4],       CONFIG_STRING },
    { "rfiles[5]",          &rfiles[5],       CONFIG_STRING },
    { "rfiles[6]",          &rfiles[6],       CONFIG_STRING },
    { "rfiles[7]",          &rfiles[7],       CONFIG_STRING },
    { "rfiles[8]",          &rfiles[8],       CONFIG_STRING },
    { "rfiles[9]",          &rfiles[9],       CONFIG_STRING },
    { "rdirs[0]",           &rdirs[0],        CONFIG_STRING },
    { "rdirs[1]",           &rdirs[1],        CONFIG_STRING },
    { "rdirs[2]",           &rdirs[2],        CONFIG_STRING },
    { "rdirs[3]",           &rdirs[3],        CONFIG_STRING },
    { "rdirs[4]",           &rdirs[4],        CONFIG_STRING },
    { "rdirs[5]",           &rdirs[5],        CONFIG_STRING },
    { "rdirs[6]",           &rdirs[6],        CONFIG_STRING },
    { "rdirs[7]",           &rdirs[7],        CONFIG_STRING },
    { "rdirs[8]",           &rdirs[8],        CONFIG_STRING },
    { "rdirs[9]",           &rdirs[9],        CONFIG_STRING },
    { "ntsccol",            &ntsccol,         4 },
    { "ntsctint",           &ntsctint,        4 },
    { "ntschue",            &ntschue,         4 },
    { "\"palyo\"",          &palyo,           4 },
    { "\"genie\"",          &genie,           4 },
    { "\"fs\"",             &fullscreen,      4 },
    { "\"vgamode\"",        &vgamode,         4 },
    { "\"sound\"",          &soundchoice,     4 },
    { "\"sicon\"",          &sicon,           4 },
    { "gfsdir",             &gfsdir,          CONFIG_STRING },
    { "\"odcheats\"",       &odcheats,        CONFIG_STRING },
    { "\"odmisc\"",         &odmisc,          CONFIG_STRING },
    { "\"odnonvol\"",       &odnonvol,        CONFIG_STRING },
    { "\"odstates\"",       &odstates,        CONFIG_STRING },
    { "\"odsnaps\"",        &odsnaps,         CONFIG_STRING },
    { "\"odbase\"",         &odbase,          CONFIG_STRING },
    { "winspecial",         &winspecial,      4 },
    { "winsizemulx",        &winsizemulx,     8 },
    { "winsizemuly",        &winsizemuly,     8 },
    { "\"saspectw987\"",    &saspectw987,     8 },
    { "\"saspecth987\"",    &saspecth987,     8 },
    { "soundrate",          &soundrate,       4 },
    { "soundbuftime",       &soundbuftime,    4 },
    { "soundoptions",       &soundoptions,    4 },
    { "soundquality",       &soundquality,    4 },
    { "soundvolume",        &soundvolume,     4 },
    { "goptions",           &goptions,        4 },
    { "\"eoptions\"",       &eoptions,        4 },
    { "\"cpalette\"",       cpalette,         sizeof cpalette },
    { "\"InputType\"",      UsrInputType,     sizeof UsrInputType },
    { "\"vmcx\"",           &vmcx,            4 },
    { "\"vmcy\"",           &vmcy,            4 },
    { "\"vmcb\"",           &vmcb,            4 },
    { "\"vmcf\"",           &vmcf,            4 },
    { "\"vmcxs\"",          &vmcxs,           4 },
    { "\"vmcys\"",          &vmcys,           4 },
    { "\"vmspecial\"",      &vmspecial,       4 },
    { "\"srendline\"",      &srendline,       4 },
    { "\"erendline\"",      &erendline,       4 },
    { "\"srendlinep\"",     &srendlinep,      4 },
    { "\"erendlinep\"",     &erendlinep,      4 },
    { "disvaccel",          &disvaccel,       4 },
    { "winsync",            &winsync,         4 },
    { "\"988fssync\"",      &fssync988,       4 },
    { "ismaximized",        &ismaximized,     4 },
    { "maxconbskip",        &maxconbskip,     4 },
    { "ffbskip",            &ffbskip,         4 },
    { nullptr,              (void *)NETPLAY_CONFIG_TABLE, 0 },
    { nullptr,              (void *)INPUT_CONFIG_TABLE,   0 },
    { nullptr,              (void *)HOTKEY_CONFIG_TABLE,  0 },
    { nullptr,              nullptr,          0 },
};

// ARG_INT rows own a whole int. The ARG_BITMASK rows share eoptions and carry their bit in the
// flags word, so "-nothrottle" concerns only EOPT_NO_THROTTLE (0x80) and leaves the other bits
// alone. The targets are also in MAIN_CONFIG_TABLE, so an option's effect can end up in the saved
// settings. The row with the null name ends the table.
const ArgOption MAIN_OPTION_TABLE[] = {
    // option          seen      target        flags
    { "-pal",          nullptr,  &palyo,       ARG_INT },
    { "-noicon",       nullptr,  &sicon,       ARG_INT },
    { "-gg",           nullptr,  &genie,       ARG_INT },
    { "-no8lim",       nullptr,  &eoptions,    ARG_BITMASK | EOPT_NO_SPRITE_LIMIT },
    { "-clipsides",    nullptr,  &eoptions,    ARG_BITMASK | EOPT_CLIP_SIDES },
    { "-nothrottle",   nullptr,  &eoptions,    ARG_BITMASK | EOPT_NO_THROTTLE },
    { nullptr,         nullptr,  nullptr,      0 },
};
// clang-format on
