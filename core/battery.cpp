/*
 * Saves a cartridge's battery-backed areas to a file and loads them back. Both directions walk the
 * four slots in the same order and skip null ones, because the file does not mark where an area
 * ends.
 */
#include "core/battery.h"

#include <cstdio>

#include "boards/board.h"
#include "core/files/bytes.h"
#include "core/driver.h"
#include "core/host.h"
#include "core/files/paths.h"
#include "core/files/safefile.h"

int skipBatteryLoad;
int batterySaveSuppressed;

static bool Battery_Present(const BoardRecord *record)
{
    return record->Battery && record->SaveArea[0];
}

void Cart_SaveBattery(const BoardRecord *record)
{
    if (!Battery_Present(record))
        return;
    if (batterySaveSuppressed) {
        Core_Message("Battery RAM not saved: it holds a movie's, not this game's own.\n");
        return;
    }
    char *name = Paths_Make(PATH_BATTERY, 0, "sav");
    if (!name)
        return;                              // the naming layer has reported why
    SafeFile *out = SafeFile_Begin(name);
    bool ok = out != nullptr;
    if (out) {
        // Areas of 8192 and 1024 bytes give a 9216-byte file, the second starting at offset 8192.
        // The first short write ends the loop.
        for (int i = 0; i < 4 && ok; i++)
            if (record->SaveArea[i])
                ok = std::fwrite(record->SaveArea[i], 1, record->SaveSize[i],
                                 SafeFile_Stream(out)) == record->SaveSize[i];
        // Either branch finishes with out; the comma expression makes an abort count as failure.
        ok = ok ? SafeFile_Commit(out) == 1 : (SafeFile_Abort(out), false);
    }
    if (!ok)
        Core_Error("WRAM file \"%s\" cannot be written to.\n", name);
    Mem_Free(name);
}

void Cart_LoadBattery(BoardRecord *record)
{
    // Cleared before the early returns, so a skipped load or a game without a battery resets it
    // too.
    batterySaveSuppressed = 0;
    if (!Battery_Present(record) || skipBatteryLoad)
        return;
    char *name = Paths_Make(PATH_BATTERY, 0, "sav");
    if (!name)
        return;
    FILE *in = hostServices.Driver_OpenFile(name, "rb");
    Mem_Free(name);
    if (!in)
        return;
    for (int i = 0; i < 4; i++) {
        if (!record->SaveArea[i])
            continue;
        // Later areas keep their contents from before the load.
        if (std::fread(record->SaveArea[i], 1, record->SaveSize[i], in) < record->SaveSize[i])
            break;                           // a short file fills what it holds
    }
    std::fclose(in);
}
