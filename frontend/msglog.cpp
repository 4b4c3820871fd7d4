// The message log ring, its window and the error box.
#include "frontend/msglog.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/display.h"
#include "frontend/settings.h"
#include "frontend/sound.h"
#include "platform/plat_ui.h"

static bool MsgLog_IsFullscreen(void)
{
    return fullscreen != 0;
}

static void MsgLog_ShowCursor(bool show)
{
    Display_ShowCursor(show ? 1 : 0);
}

// Of the window's events only a scroll bar's could start one of the system's modal
// loops; the others pass as no event.
static void MsgLog_SilenceOnModal(const PlatDlgEvent *event)
{
    PlatEvent windowEvent = {};
    windowEvent.kind = event->kind == PLAT_DLG_SCROLL ? PLAT_EV_VSCROLL : PLAT_EV_NONE;
    Snd_SilenceOnModal(&windowEvent);
}

MessageLogRing messageLog;
PlatDlg *msgLogWindow;
bool (*MsgLogFullscreenHook)(void) = MsgLog_IsFullscreen;
void (*MsgLogShowCursorHook)(bool show) = MsgLog_ShowCursor;
void (*MsgLogModalHook)(const PlatDlgEvent *event) = MsgLog_SilenceOnModal;

enum { MSGLOG_EDIT = 100, MSGLOG_CLOSE = 1 };
enum { MSGLOG_TEXT_STYLE = PLAT_CS_MULTILINE | PLAT_CS_READONLY };

// clang-format off
static const PlatControl MsgLogControls[] = {
    // kind            id            text      x    y    w    h  style
    { PLAT_CTL_EDIT,   MSGLOG_EDIT,  "",       8,   8, 464, 262, MSGLOG_TEXT_STYLE },
    { PLAT_CTL_BUTTON, MSGLOG_CLOSE, "Close", 396, 278, 76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate MsgLogTemplate = {
    "MESSAGELOG", "Message Log", MsgLogControls,
    (int)(sizeof MsgLogControls / sizeof MsgLogControls[0]), 480, 310,
};

void MsgLog_Add(const char *text, int lineEnd)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    size_t newlines = 0;
    for (size_t i = 0; i < length; i++)
        newlines += text[i] == '\n';
    int slot = messageLog.count % MSGLOG_SLOTS;
    if (messageLog.count >= MSGLOG_SLOTS) {
        std::free(messageLog.slots[slot]);
        messageLog.slots[slot] = nullptr;
    }
    char *copy = (char *)std::malloc(length + newlines + (lineEnd ? 2 : 0) + 1);
    if (!copy)
        return;                              // dropped; the freed slot stays empty
    char *out = copy;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n')
            *out++ = '\r';
        *out++ = text[i];
    }
    if (lineEnd) {
        *out++ = '\r';
        *out++ = '\n';
    }
    *out = 0;
    messageLog.slots[slot] = copy;
    // The count only picks the slot: past INT_MAX it continues from a full ring at the
    // same slot instead of overflowing.
    if (messageLog.count == INT_MAX)
        messageLog.count = MSGLOG_SLOTS + (int)(((unsigned)INT_MAX + 1u) % MSGLOG_SLOTS);
    else
        messageLog.count++;
    if (msgLogWindow)
        MsgLog_Refresh();
}

void MsgLog_Message(const char *text)
{
    MsgLog_Add(text, 0);
}

void MsgLog_Error(const char *text)
{
    MsgLog_Add(text, 1);
    bool fullScreen = MsgLogFullscreenHook && MsgLogFullscreenHook();
    if (fullScreen && MsgLogShowCursorHook)
        MsgLogShowCursorHook(true);
    PlatUi_MessageBox("Tolvane Error", text ? text : "", PLAT_MB_OK, PLAT_MB_ICON_ERROR, true);
    if (fullScreen && MsgLogShowCursorHook)
        MsgLogShowCursorHook(false);
}

int MsgLog_Join(char *out)
{
    int count = messageLog.count;
    int first = count < MSGLOG_SLOTS ? 0 : count % MSGLOG_SLOTS;
    int n = count < MSGLOG_SLOTS ? count : MSGLOG_SLOTS;
    const char *texts[MSGLOG_SLOTS];
    size_t lengths[MSGLOG_SLOTS];
    size_t total = 0;
    for (int k = 0; k < n; k++) {
        texts[k] = messageLog.slots[(first + k) % MSGLOG_SLOTS];
        lengths[k] = texts[k] ? std::strlen(texts[k]) : 0;
        total += lengths[k];
    }
    // The window follows the newest messages, so when they do not all fit the oldest go
    // first, whole; a newest message too long on its own keeps its end.
    const size_t room = MSGLOG_TEXT_MAX - 1;
    int start = 0;
    while (total > room && start < n - 1)
        total -= lengths[start++];
    size_t used = 0;
    for (int k = start; k < n; k++) {
        const char *text = texts[k];
        size_t length = lengths[k];
        if (length > room - used) {
            text += length - (room - used);
            length = room - used;
        }
        if (length)
            std::memcpy(out + used, text, length);
        used += length;
    }
    out[used] = 0;
    return (int)used;
}

void MsgLog_Refresh(void)
{
    if (!msgLogWindow)
        return;
    std::vector<char> text(MSGLOG_TEXT_MAX);
    MsgLog_Join(text.data());
    PlatCtl_SetText(msgLogWindow, MSGLOG_EDIT, text.data());
    PlatCtl_ScrollLines(msgLogWindow, MSGLOG_EDIT, 200);
}

void MsgLog_Show(void)
{
    if (msgLogWindow)
        return;
    PlatDlg_CreateModeless(&MsgLogTemplate, MsgLog_Proc, nullptr, nullptr);
}

intptr_t MsgLog_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    if (MsgLogModalHook)
        MsgLogModalHook(event);
    switch (event->kind) {
    case PLAT_DLG_INIT:
        msgLogWindow = dlg;
        MsgLog_Refresh();
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->code != PLAT_N_CLICKED)
            return 0;
        msgLogWindow = nullptr;
        PlatDlg_Destroy(dlg);
        return 1;
    case PLAT_DLG_DESTROY:
        if (msgLogWindow == dlg)
            msgLogWindow = nullptr;
        return 1;
    default:
        return 0;
    }
}
