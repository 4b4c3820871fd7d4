// The game-image loaders in the order Core_LoadGame tries them: iNES, NSF, UNIF, Disk
// System. Each loader's row is added here when that loader is built.
#include "core/driver.h"

#include "formats/fds.h"
#include "formats/ines.h"
#include "formats/nsf.h"
#include "formats/unif.h"

// clang-format off
const GameLoader GameLoaderTable[] = {
    // name          load
    { "iNES",        Ines_Load },        // formats/ines.cpp
    { "NSF",         Nsf_Load },         // formats/nsf.cpp
    { "UNIF",        Unif_Load },        // formats/unif.cpp
    { "Disk System", Fds_Load },         // formats/fds.cpp
    { nullptr,       nullptr },
};
// clang-format on
