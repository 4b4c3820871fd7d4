// The "Memory Viewer" window: 256 bytes of the processor's address space, pokes, dumps
// and loads.
#include "frontend/dialogs/debugger.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/debug.h"
#include "frontend/msglog.h"
#include "frontend/sound.h"
#include "platform/plat_ui.h"

// Shows 256 bytes of the processor's address space as rows of hex text, and pokes, dumps or loads
// memory at addresses typed in hex. MemView_Proc receives the window's events: scrolling moves
// memViewLine, and MemViewDlg_Refresh then peeks the bytes afresh and rewrites the whole text.
// Pokes and loads change memory through the core's debug functions and then redraw what shows it.
// memViewWindow is both the handle and the sign that the window is open: it is set on the init
// event and cleared on the destroy event.
PlatDlg *memViewWindow;
// Top row shown, in units of 16 bytes: 0x800 means address $8000.
int memViewLine;

enum { MEMVIEW_TEXT_STYLE = PLAT_CS_MULTILINE | PLAT_CS_READONLY };

// clang-format off
static const PlatControl MemViewControls[] = {
    // kind               id                    text                 x    y    w    h  style
    { PLAT_CTL_EDIT,      MEMVIEW_TEXT,         "",                  8,   8, 400, 270, MEMVIEW_TEXT_STYLE },
    { PLAT_CTL_SCROLLBAR, MEMVIEW_SCROLL,       "",                410,   8,  16, 270, PLAT_CS_VERT },
    { PLAT_CTL_STATIC,    0,                    "Memory Poke",       8, 290, 120,  20, 0 },
    { PLAT_CTL_EDIT,      MEMVIEW_POKE_ADDRESS, "",                130, 288,  48,  22, 0 },
    { PLAT_CTL_EDIT,      MEMVIEW_POKE_VALUE,   "",                184, 288,  32,  22, 0 },
    { PLAT_CTL_BUTTON,    MEMVIEW_POKE,         "Poke Me!",        222, 287,  96,  24, 0 },
    { PLAT_CTL_BUTTON,    MEMVIEW_HL_STORE,     "HL Store",        324, 287, 102,  24, 0 },
    { PLAT_CTL_STATIC,    0,                    "Memory File Dump",  8, 320, 120,  20, 0 },
    { PLAT_CTL_EDIT,      MEMVIEW_DUMP_FIRST,   "",                130, 318,  48,  22, 0 },
    { PLAT_CTL_STATIC,    0,                    "through",         184, 320,  56,  20, 0 },
    { PLAT_CTL_EDIT,      MEMVIEW_DUMP_LAST,    "",                240, 318,  48,  22, 0 },
    { PLAT_CTL_BUTTON,    MEMVIEW_DUMP,         "Dump Me!",        324, 317, 102,  24, 0 },
    { PLAT_CTL_STATIC,    0,                    "Memory File Load",  8, 350, 120,  20, 0 },
    { PLAT_CTL_EDIT,      MEMVIEW_LOAD_ADDRESS, "",                130, 348,  48,  22, 0 },
    { PLAT_CTL_BUTTON,    MEMVIEW_LOAD,         "Load!",           324, 347, 102,  24, 0 },
    { PLAT_CTL_BUTTON,    MEMVIEW_CLOSE,        "Close",           350, 380,  76,  24, 0 },
};
// clang-format on

const PlatDlgTemplate MemViewTemplate = {
    "MEMVIEW", "Memory Viewer", MemViewControls,
    (int)(sizeof MemViewControls / sizeof MemViewControls[0]), 434, 412,
};

static const PlatFileFilter MEMVIEW_FILTERS[] = { { "Raw dump(*.dmp)", "*.dmp" } };
// Path buffers add one byte for the terminator, and MemView_Error sizes its text from this so that
// a long path still leaves room for the message.
constexpr int MEMVIEW_PATH_MAX = 256;

// ---- The text ------------------------------------------------------------------------------

static uint8_t memViewBytes[256];
// The peek callback has no context argument, so the buffer and this count are file statics; the
// count must be zeroed before each peek.
static int memViewByteCount;

static void MemView_Collect(uint32_t address, uint8_t value)
{
    (void)address;
    // The address is ignored, so bytes land in order of arrival; the bound keeps extra ones from
    // overrunning the buffer.
    if (memViewByteCount < 256)
        memViewBytes[memViewByteCount++] = value;
}

// Draws from the given line without storing it: a caller that means to move the view must set
// memViewLine itself.
void MemViewDlg_Refresh(int line)
{
    if (!memViewWindow)
        return;
    line &= MEMVIEW_LAST_LINE;
    memViewByteCount = 0;
    Debug_PeekRange((uint32_t)line * 16, 256, MemView_Collect);
    std::string text;
    // A row takes 9 + 14 * 3 + 4 = 55 characters, so all 16 (880) fit the reserved 896 without
    // growing the string.
    text.reserve(16 * 56);
    for (int i = 0; i < 256; i++) {
        char cell[16];
        int column = i & 15;
        if (column == 0)
            std::snprintf(cell, sizeof cell, "%03xx: %02X ", (unsigned)((line + i / 16) & 0xFFF),
                          memViewBytes[i]);
        else if (column == 15)
            std::snprintf(cell, sizeof cell, "%02X\r\n", memViewBytes[i]);
        else
            std::snprintf(cell, sizeof cell, "%02X ", memViewBytes[i]);
        text += cell;
    }
    PlatCtl_SetText(memViewWindow, MEMVIEW_TEXT, text.c_str());
}

void MemViewDlg_Update(void)
{
    if (memViewWindow)
        MemViewDlg_Refresh(memViewLine);
}

// After memory changed: the viewer, and the paused debugger's code where it is scrolled.
static void MemView_AfterChange(void)
{
    MemViewDlg_Refresh(memViewLine);
    // The debugger's scroll position lies 32768 below its address, so position 0 means $8000.
    if (DebuggerDlg_IsPaused())
        DebuggerDlg_ShowCode((uint32_t)(debuggerScrollPos + 32768));
}

// ---- Files ---------------------------------------------------------------------------------

__attribute__((format(printf, 1, 2))) static void MemView_Error(const char *format, ...)
{
    char text[MEMVIEW_PATH_MAX + 512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MsgLog_Error(text);
}

// Returns 0 when the file dialog is cancelled, otherwise 1, even after a reported error: 1 means a
// file was chosen, not that it was written.
int MemViewDlg_DumpAs(uint32_t first, uint32_t last)
{
    first &= 0xFFFF;
    last &= 0xFFFF;
    Snd_Silence();
    PlatFileDlgSpec spec = {};
    spec.save = true;
    spec.title = "Dump Memory As...";
    spec.filters = MEMVIEW_FILTERS;
    spec.filterCount = 1;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[MEMVIEW_PATH_MAX + 1] = "";
    if (!PlatUi_FileDialog(&spec, path, sizeof path))
        return 0;
    // Tested only after the dialog so that the message can name the file; equal addresses pass.
    if (first > last) {
        // The range would give an empty file that looks like a dump and holds nothing.
        MemView_Error("Nothing was dumped to \"%s\": the last address $%04X lies before the "
                      "first, $%04X.",
                      path, (unsigned)last, (unsigned)first);
        return 1;
    }
    // Cleared so that an old error code is not reported as the cause; if it is still 0 after a
    // failure, a general text stands in.
    errno = 0;
    if (!Debug_DumpCpuMemory(path, first, last)) {
        MemView_Error("The memory dump could not be written to \"%s\" (%s); nothing was saved.",
                      path, errno ? std::strerror(errno) : "write failed");
    }
    return 1;
}

// Returns 0 only on cancel, like the dump. The checks ahead of the load return before memory is
// touched.
int MemViewDlg_LoadFrom(uint32_t address)
{
    address &= 0xFFFF;
    Snd_Silence();
    PlatFileDlgSpec spec = {};
    spec.title = "Load Memory...";
    spec.filters = MEMVIEW_FILTERS;
    spec.filterCount = 1;
    spec.mustExist = true;
    spec.hideReadOnly = true;
    spec.noChangeDir = true;
    char path[MEMVIEW_PATH_MAX + 1] = "";
    if (!PlatUi_FileDialog(&spec, path, sizeof path))
        return 0;
    struct stat info;
    // Besides catching a missing file, this supplies the size needed later to tell whether the
    // file was too long.
    if (stat(path, &info) != 0) {
        MemView_Error("The memory file \"%s\" could not be read (%s); memory is unchanged.", path,
                      std::strerror(errno));
        return 1;
    }
    if (S_ISDIR(info.st_mode)) {
        MemView_Error("\"%s\" is a folder, not a memory file; memory is unchanged.", path);
        return 1;
    }
    if (info.st_size == 0) {
        MemView_Error("The memory file \"%s\" is empty; memory is unchanged.", path);
        return 1;
    }
    errno = 0;
    if (!Debug_LoadCpuMemory(path, address, 0)) {
        MemView_Error("The memory file \"%s\" could not be read (%s); memory is unchanged.", path,
                      errno ? std::strerror(errno) : "open failed");
        return 1;
    }
    MemView_AfterChange();
    // Bytes from the address through $FFFF: $FFF0 leaves 16, so a 20-byte file is reported as 16
    // of 20 loaded. The view is already redrawn by then.
    long long room = 0x10000 - (long long)address;
    if ((long long)info.st_size > room) {
        MemView_Error("The memory file \"%s\" is longer than the memory after its address: only "
                      "its first %lld of %lld bytes were loaded, from $%04X to $FFFF.",
                      path, room, (long long)info.st_size, (unsigned)address);
    }
    return 1;
}

// ---- Commands ------------------------------------------------------------------------------

static uint32_t MemView_FieldHex(int id, int digits)
{
    char text[64];
    PlatCtl_GetText(memViewWindow, id, text, sizeof text);
    // Any digit count other than 4 takes the two-digit parser.
    return digits == 4 ? DebuggerDlg_ParseHex4(text) : DebuggerDlg_ParseHex2(text);
}

static void MemView_Scroll(const PlatDlgEvent *event)
{
    int line = memViewLine;
    switch (event->code) {
    case PLAT_SB_LINEUP: line -= 1; break;
    case PLAT_SB_LINEDOWN: line += 1; break;
    case PLAT_SB_PAGEUP: line -= 16; break;
    case PLAT_SB_PAGEDOWN: line += 16; break;
    case PLAT_SB_TOP: line = 0; break;
    case PLAT_SB_BOTTOM: line = MEMVIEW_LAST_LINE; break;
    case PLAT_SB_THUMBTRACK:
    // Dragging and releasing both take the event's position, so the text follows the thumb.
    case PLAT_SB_THUMBPOSITION: line = event->pos; break;
    default: return;
    }
    // Clamped here because the mask in MemViewDlg_Refresh would wrap instead: line up from 0 gives
    // -1, which would jump to the last line.
    line = line < 0 ? 0 : line > MEMVIEW_LAST_LINE ? MEMVIEW_LAST_LINE : line;
    memViewLine = line;
    PlatRange_SetPos(memViewWindow, MEMVIEW_SCROLL, line);
    MemViewDlg_Refresh(line);
}

static void MemView_Init(PlatDlg *dlg)
{
    // Must come before the refresh below, which does nothing while the pointer is null.
    memViewWindow = dlg;
    for (int id : { MEMVIEW_POKE_ADDRESS, MEMVIEW_DUMP_FIRST, MEMVIEW_DUMP_LAST,
                    MEMVIEW_LOAD_ADDRESS })
        PlatCtl_LimitText(dlg, id, 4);
    PlatCtl_LimitText(dlg, MEMVIEW_POKE_VALUE, 2);
    PlatRange_Set(dlg, MEMVIEW_SCROLL, 0, MEMVIEW_LAST_LINE, 16);
    PlatRange_SetPos(dlg, MEMVIEW_SCROLL, 0);
    memViewLine = 0;
    MemViewDlg_Refresh(0);
}

static intptr_t MemView_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    if (event->kind == PLAT_DLG_SCROLL)
        Snd_Silence();                       // scroll bars could start a modal loop
    switch (event->kind) {
    case PLAT_DLG_INIT:
        MemView_Init(dlg);
        return 1;
    case PLAT_DLG_SCROLL:
        if (event->id == MEMVIEW_SCROLL)
            MemView_Scroll(event);
        return 1;
    case PLAT_DLG_COMMAND:
        // Other notices, such as text changes in the edit fields, are left unhandled.
        if (event->code != PLAT_N_CLICKED)
            return 0;
        switch (event->id) {
        case MEMVIEW_POKE:
        case MEMVIEW_HL_STORE:
            // Both buttons poke the same address and value; only the last argument tells them
            // apart.
            Debug_Poke(MemView_FieldHex(MEMVIEW_POKE_ADDRESS, 4),
                       (uint8_t)MemView_FieldHex(MEMVIEW_POKE_VALUE, 2),
                       event->id == MEMVIEW_HL_STORE);
            MemView_AfterChange();
            return 1;
        case MEMVIEW_DUMP:
            MemViewDlg_DumpAs(MemView_FieldHex(MEMVIEW_DUMP_FIRST, 4),
                              MemView_FieldHex(MEMVIEW_DUMP_LAST, 4));
            return 1;
        case MEMVIEW_LOAD:
            MemViewDlg_LoadFrom(MemView_FieldHex(MEMVIEW_LOAD_ADDRESS, 4));
            return 1;
        case MEMVIEW_CLOSE:
            PlatDlg_Destroy(dlg);
            return 1;
        default:
            return 0;
        }
    case PLAT_DLG_CLOSE:
        PlatDlg_Destroy(dlg);
        return 1;
    case PLAT_DLG_DESTROY:
        // Only the window the pointer names may clear it.
        if (memViewWindow == dlg)
            memViewWindow = nullptr;
        return 1;
    default:
        return 0;
    }
}

void MemViewDlg_Show(void)
{
    // A second window would take over the pointer and leave the first without updates.
    if (memViewWindow) {
        PlatDlg_Focus(memViewWindow);
        return;
    }
    // The result is not needed, since MemView_Init records the window.
    PlatDlg_CreateModeless(&MemViewTemplate, MemView_Proc, nullptr, nullptr);
}
