#pragma once
// The message log: the last 64 messages of the core and the front end, shown by the
// modeless "MESSAGELOG" window, which follows new messages while it is open. Errors go
// into the same log and are also shown in an error box titled "Tolvane Error".
//
// Platform-independent: it talks to the platform layer only (plat_dlg.h, plat_ui.h).

#include <cstdint>

#include "platform/plat_dlg.h"

enum { MSGLOG_SLOTS = 64, MSGLOG_TEXT_MAX = 65536 };

// Message number k lives in slot k % 64 (a heap copy with "\r\n" line ends, or null);
// count runs from 0 for the whole program's life.
struct MessageLogRing {
    char *slots[MSGLOG_SLOTS];
    int count;
};
extern MessageLogRing messageLog;

// The open log window, or null.
extern PlatDlg *msgLogWindow;

// What the log asks of the display and the sound output. They start as the front end's
// own ("fs", Display_ShowCursor, Snd_SilenceOnModal); tests replace them; null slots are
// skipped.
// True while the program runs full screen (where the display hides the cursor).
extern bool (*MsgLogFullscreenHook)(void);
// Shows (true) or hides the mouse cursor of the full-screen display.
extern void (*MsgLogShowCursorHook)(bool show);
// Every event of the log window passes here first (the sound's silence-on-modal test).
extern void (*MsgLogModalHook)(const PlatDlgEvent *event);

// Stores a copy of text with every "\n" turned into "\r\n", followed by "\r\n" when
// lineEnd is non-zero, as message number count; refreshes an open window. When the
// copy cannot be made the message is dropped (count unchanged).
void MsgLog_Add(const char *text, int lineEnd);
// The host services: an informational message (its own line ends), an error (a line
// end added, then the error box, which blocks until dismissed).
void MsgLog_Message(const char *text);
void MsgLog_Error(const char *text);
// Opens the log window with no owner, unless it is open.
void MsgLog_Show(void);
// Fills the window's edit field (100) with the stored messages, oldest first, and
// scrolls it down by 200 lines.
void MsgLog_Refresh(void);
intptr_t MsgLog_Proc(PlatDlg *dlg, const PlatDlgEvent *event);

// The stored messages joined oldest first, as the window shows them: at most
// MSGLOG_TEXT_MAX - 1 bytes (the oldest text is cut off when they do not fit, whole
// messages first), 0-terminated in out (room MSGLOG_TEXT_MAX). Returns the length.
int MsgLog_Join(char *out);

// The window's template.
extern const PlatDlgTemplate MsgLogTemplate;
