// Dialogs and controls as data, the same for both backends: templates become live
// dialogs whose controls the procedures read and write by id. The backends only show
// the model and turn the user's actions into the Ui_User* calls below.
#include "platform/ui_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_sys.h"

// Keeps the live dialogs in uiDialogs and routes everything their procedures hear through
// Ui_Dispatch. Ui_Create builds a dialog from its template, INIT follows, and the backend shows
// it; Ui_Kill sends DESTROY, takes it off the list and parks it in uiGraveyard. Memory is freed
// only by Ui_CollectGarbage at dispatch depth 0, so code further up the stack can still read a
// dead dialog's alive flag. The PlatCtl, PlatList, PlatLv and PlatRange functions look a control
// up by id on each call and fall back to a neutral result when the dialog or control is gone.
std::vector<PlatDlg *> uiDialogs;
// Counts the modal dialogs that have no owner; each adds one in Ui_Create and gives it back in
// Ui_Kill, so nested ones add up.
int uiMainDisabled;

static std::vector<PlatDlg *> uiGraveyard;   // dead dialogs, freed when no procedure runs
// Counts running procedures and modal loops. Above zero, somebody on the stack may still hold a
// dialog pointer.
static int uiDispatchDepth;

static bool Ui_IsRangeKind(int kind)
{
    return kind == PLAT_CTL_TRACKBAR || kind == PLAT_CTL_SCROLLBAR;
}

UiControl *Ui_FindControl(const PlatDlg *dlg, int id, bool rangeFirst)
{
    if (!dlg)
        return nullptr;
    // A range control and another control may share an id. With a track bar and an edit field both
    // numbered 5, rangeFirst picks the track bar and its absence the edit field; when only one
    // kind exists, either call returns it.
    PlatDlg *d = const_cast<PlatDlg *>(dlg);
    UiControl *other = nullptr;
    for (UiControl &ctl : d->controls) {
        if (ctl.id != id)
            continue;
        if (Ui_IsRangeKind(ctl.kind) == rangeFirst)
            return &ctl;
        if (!other)
            other = &ctl;
    }
    return other;
}

intptr_t Ui_Dispatch(PlatDlg *dlg, const PlatDlgEvent *event)
{
    // Messages to a dead dialog are dropped here, so a caller can send several in a row without
    // checking after each.
    if (!dlg || !dlg->alive || !dlg->proc)
        return 0;
    uiDispatchDepth++;
    intptr_t result = dlg->proc(dlg, event);
    // A CLOSE the procedure leaves unhandled (result 0) becomes a click on command id 2. The alive
    // test is needed because the procedure may have destroyed the dialog during CLOSE. The caller
    // still gets the result of CLOSE itself.
    if (event->kind == PLAT_DLG_CLOSE && result == 0 && dlg->alive) {
        PlatDlgEvent cancel = {};
        cancel.kind = PLAT_DLG_COMMAND;
        cancel.id = 2;
        cancel.code = PLAT_N_CLICKED;
        dlg->proc(dlg, &cancel);
    }
    uiDispatchDepth--;
    return result;
}

intptr_t Ui_Send(PlatDlg *dlg, int kind, int id, int code, int pos)
{
    PlatDlgEvent event = {};
    event.kind = kind;
    event.id = id;
    event.code = code;
    event.pos = pos;
    return Ui_Dispatch(dlg, &event);
}

bool Ui_DialogAcceptsInput(const PlatDlg *dlg)
{
    // disabledBy counts the modal dialogs this one owns, while enabled is the program's own
    // switch; both must allow input. An ended modal dialog refuses it although it is still on the
    // live list.
    return dlg && dlg->alive && dlg->enabled && dlg->disabledBy == 0 && !dlg->ended;
}

bool Ui_ControlAcceptsInput(const PlatDlg *dlg, const UiControl *ctl)
{
    return Ui_DialogAcceptsInput(dlg) && ctl && ctl->enabled;
}

void Ui_CollectGarbage(void)
{
    // Inside a procedure or modal loop the dead dialogs wait; a later call at depth 0 frees them.
    if (uiDispatchDepth > 0)
        return;
    for (PlatDlg *dlg : uiGraveyard)
        delete dlg;
    uiGraveyard.clear();
}

void Ui_DeliverPosted(void)
{
    // Procedures may create or destroy dialogs, which would upset a walk over uiDialogs itself.
    // Dialogs created meanwhile get their turn at the next call.
    std::vector<PlatDlg *> snapshot = uiDialogs;
    for (PlatDlg *dlg : snapshot) {
        if (!dlg->alive)
            continue;
        std::vector<UiPosted> posted;
        {
            std::lock_guard<std::mutex> lock(dlg->postLock);
            // Swapping takes the messages out in one step, so the lock is not held while
            // procedures run and they may post again. Such new posts wait for the next call.
            posted.swap(dlg->posted);
        }
        for (const UiPosted &message : posted) {
            if (!dlg->alive)
                break;
            PlatDlgEvent event = {};
            event.kind = PLAT_DLG_USER;
            event.code = message.n;
            event.wparam = message.wparam;
            Ui_Dispatch(dlg, &event);
        }
    }
}

void Ui_RunTimers(uint32_t now)
{
    std::vector<PlatDlg *> snapshot = uiDialogs;
    for (PlatDlg *dlg : snapshot) {
        if (!dlg->alive)
            continue;
        // Copy the ids: a procedure may set or kill timers while handling one.
        std::vector<int> due;
        for (UiTimer &timer : dlg->timers) {
            // The signed difference survives the wrap of the 32-bit clock: with now 5 and next
            // 0xFFFFFFFB it is 10, so the timer is due.
            if ((int32_t)(now - timer.next) >= 0) {
                due.push_back(timer.id);
                // The next turn counts from now, not from the missed time, so a late timer fires
                // once instead of catching up. It is set before the procedure runs, which may then
                // change it.
                timer.next = now + (uint32_t)timer.ms;
            }
        }
        for (int id : due) {
            if (!dlg->alive)
                break;
            Ui_Send(dlg, PLAT_DLG_TIMER, id, 0);
        }
    }
}

int Ui_MsUntilTimer(uint32_t now, int most)
{
    // The result never exceeds most. With most 50, a timer due in 20 ms gives 20 and an overdue
    // one gives 0.
    int wait = most;
    for (const PlatDlg *dlg : uiDialogs) {
        if (!dlg->alive)
            continue;
        for (const UiTimer &timer : dlg->timers) {
            int32_t left = (int32_t)(timer.next - now);
            wait = std::min(wait, std::max(left, 0));
        }
    }
    return wait;
}

static PlatDlg *Ui_Create(const PlatDlgTemplate *tpl, PlatDlgProc proc, PlatDlg *owner,
                          void *user, bool modal)
{
    if (!tpl || (tpl->count > 0 && !tpl->controls))
        return nullptr;
    PlatDlg *dlg = new PlatDlg();
    // The template is kept by pointer and PlatDlg_Name reads it later, so it must outlive the
    // dialog; captions and control texts are copied.
    dlg->tpl = tpl;
    dlg->title = tpl->caption ? tpl->caption : "";
    dlg->proc = proc;
    dlg->user = user;
    // An owner that is no longer alive counts as none, and a modal dialog then disables the main
    // window instead.
    dlg->owner = PlatDlg_IsAlive(owner) ? owner : nullptr;
    dlg->modal = modal;
    dlg->ended = false;
    dlg->result = 0;
    dlg->alive = true;
    for (int i = 0; i < tpl->count; i++) {
        const PlatControl &src = tpl->controls[i];
        UiControl ctl;
        ctl.kind = src.kind;
        ctl.id = src.id;
        ctl.x = src.x;
        ctl.y = src.y;
        ctl.w = src.w;
        ctl.h = src.h;
        ctl.style = src.style;
        ctl.text = src.text ? src.text : "";
        ctl.enabled = !(src.style & PLAT_CS_DISABLED);
        ctl.color = (src.style & PLAT_CS_RED) ? 0xFF0000 : -1;
        if (ctl.kind == PLAT_CTL_SCROLLBAR)
            ctl.max = 100;
        dlg->controls.push_back(std::move(ctl));
    }
    uiDialogs.push_back(dlg);
    // This takes the disable count that Ui_Kill must give back to the same place; the two have to
    // stay in balance.
    if (modal) {
        if (dlg->owner)
            dlg->owner->disabledBy++;
        else
            uiMainDisabled++;
    }
    return dlg;
}

// Takes a dialog out of the live list; its memory stays until Ui_CollectGarbage.
static void Ui_Kill(PlatDlg *dlg)
{
    if (!dlg->alive)
        return;
    // DESTROY goes out while the dialog is still on the live list, so its procedure can read
    // controls one last time.
    Ui_Send(dlg, PLAT_DLG_DESTROY, 0, 0);
    if (!dlg->alive)
        return;                              // destroyed again from its own DESTROY
    dlg->alive = false;
    // Must follow DESTROY and precede the walk over the owned dialogs, so that PlatDlg_IsAlive
    // already says no for this one.
    uiDialogs.erase(std::find(uiDialogs.begin(), uiDialogs.end(), dlg));
    if (dlg->modal) {
        if (dlg->owner && PlatDlg_IsAlive(dlg->owner))
            dlg->owner->disabledBy--;
        else if (!dlg->owner)
            uiMainDisabled--;
    }
    // Dialogs owned by this one go with it, as owned windows do.
    std::vector<PlatDlg *> owned;
    for (PlatDlg *other : uiDialogs)
        if (other->owner == dlg)
            owned.push_back(other);
    for (PlatDlg *other : owned) {
        // An owned modal dialog is still inside its own PlatDlg_RunModal, so it is only marked
        // ended and that call kills it. Its disable count moves to the main window, because with
        // owner now null its Ui_Kill lowers uiMainDisabled: from 0 up to 1 here, back to 0 there.
        other->owner = nullptr;
        if (other->modal) {
            other->ended = true;
            uiMainDisabled++;                // its own Ui_Kill takes it back
        } else {
            Ui_Kill(other);
        }
    }
    UiBk_DialogGone(dlg);
    uiGraveyard.push_back(dlg);
}

intptr_t PlatDlg_RunModal(const PlatDlgTemplate *tpl, PlatDlgProc proc, PlatDlg *owner,
                          void *user)
{
    // The result is -1 when no dialog could be created, so a procedure that ends with -1 looks the
    // same to the caller.
    PlatDlg *dlg = Ui_Create(tpl, proc, owner, user, true);
    if (!dlg)
        return -1;
    uiDispatchDepth++;                       // keeps dlg's memory while the loop runs
    Ui_Send(dlg, PLAT_DLG_INIT, 0, 0);
    // INIT may already end or kill the dialog; it is then never shown.
    if (dlg->alive && !dlg->ended) {
        UiBk_DialogShown(dlg);
        UiBk_RunModal(dlg);
    }
    // Read before Ui_Kill, whose DESTROY message runs the procedure again. Ui_Kill does nothing if
    // the dialog died during the loop, for instance through Ui_ForgetAll.
    intptr_t result = dlg->result;
    Ui_Kill(dlg);
    uiDispatchDepth--;
    Ui_CollectGarbage();
    return result;
}

PlatDlg *PlatDlg_CreateModeless(const PlatDlgTemplate *tpl, PlatDlgProc proc,
                                PlatDlg *owner, void *user)
{
    PlatDlg *dlg = Ui_Create(tpl, proc, owner, user, false);
    if (!dlg)
        return nullptr;
    Ui_Send(dlg, PLAT_DLG_INIT, 0, 0);
    // Null here can also mean that the dialog was created and destroyed itself in INIT.
    if (!dlg->alive)
        return nullptr;
    UiBk_DialogShown(dlg);
    return dlg;
}

void PlatDlg_RunUntilGone(PlatDlg *dlg)
{
    // Modal dialogs are refused because PlatDlg_RunModal already runs a loop for them.
    if (!PlatDlg_IsAlive(dlg) || dlg->modal)
        return;
    uiDispatchDepth++;                       // keeps dlg's memory while the loop runs
    UiBk_RunModal(dlg);
    uiDispatchDepth--;
    Ui_CollectGarbage();
}

void PlatDlg_End(PlatDlg *dlg, intptr_t result)
{
    if (!PlatDlg_IsAlive(dlg))
        return;
    // Ending a modeless dialog destroys it at once and drops the result. A modal one is only
    // marked, and PlatDlg_RunModal picks up the result once its loop returns.
    if (!dlg->modal) {
        PlatDlg_Destroy(dlg);
        return;
    }
    dlg->ended = true;
    dlg->result = result;
}

void PlatDlg_Destroy(PlatDlg *dlg)
{
    if (!PlatDlg_IsAlive(dlg))
        return;
    if (dlg->modal) {
        // A modal dialog that has already ended keeps its result; otherwise destroying it ends it
        // with 0.
        if (!dlg->ended)
            PlatDlg_End(dlg, 0);
        return;
    }
    Ui_Kill(dlg);
    Ui_CollectGarbage();
}

bool PlatDlg_IsAlive(const PlatDlg *dlg)
{
    // Only the pointer value is compared, never what it points to, so a handle whose memory was
    // freed may be asked about too.
    return dlg && std::find(uiDialogs.begin(), uiDialogs.end(), dlg) != uiDialogs.end();
}

void PlatDlg_Focus(PlatDlg *dlg)
{
    if (!PlatDlg_IsAlive(dlg))
        return;
    // Raised together with focusVersion, so one request covers both bringing the dialog forward
    // and its focus.
    dlg->wantsFront = true;
    dlg->focusVersion++;
}

void PlatDlg_SetTitle(PlatDlg *dlg, const char *title)
{
    if (PlatDlg_IsAlive(dlg))
        dlg->title = title ? title : "";
}

const char *PlatDlg_GetTitle(const PlatDlg *dlg)
{
    return PlatDlg_IsAlive(dlg) ? dlg->title.c_str() : "";
}

const char *PlatDlg_Name(const PlatDlg *dlg)
{
    return PlatDlg_IsAlive(dlg) && dlg->tpl->name ? dlg->tpl->name : "";
}

void PlatDlg_GetPos(const PlatDlg *dlg, int *x, int *y)
{
    bool alive = PlatDlg_IsAlive(dlg);
    if (x)
        *x = alive ? dlg->x : 0;
    if (y)
        *y = alive ? dlg->y : 0;
}

void PlatDlg_SetPos(PlatDlg *dlg, int x, int y)
{
    if (!PlatDlg_IsAlive(dlg))
        return;
    dlg->x = x;
    dlg->y = y;
    dlg->posVersion++;
}

void *PlatDlg_User(const PlatDlg *dlg)
{
    return dlg ? dlg->user : nullptr;
}

void PlatDlg_Enable(PlatDlg *dlg, bool enabled)
{
    if (PlatDlg_IsAlive(dlg))
        dlg->enabled = enabled;
}

void PlatDlg_Post(PlatDlg *dlg, int n, intptr_t wparam)
{
    // Only the handle's memory is touched: a post to a dialog that is going is lost
    // with it, as queued messages of a destroyed window are.
    if (!dlg)
        return;
    {
        // The lock covers only the queue. uiDialogs has none, which is why the live list is not
        // consulted here; the caller must pass a handle whose memory still exists.
        std::lock_guard<std::mutex> lock(dlg->postLock);
        dlg->posted.push_back({n, wparam});
    }
    UiBk_WakeForPost();
}

void PlatDlg_SetTimer(PlatDlg *dlg, int id, int ms)
{
    if (!PlatDlg_IsAlive(dlg))
        return;
    // A period below 1 ms becomes 1. Setting an id that exists restarts that timer with the new
    // period instead of adding a second.
    ms = std::max(ms, 1);
    uint32_t next = PlatTime_Ticks() + (uint32_t)ms;
    for (UiTimer &timer : dlg->timers) {
        if (timer.id == id) {
            timer.ms = ms;
            timer.next = next;
            return;
        }
    }
    dlg->timers.push_back({id, ms, next});
}

void PlatDlg_KillTimer(PlatDlg *dlg, int id)
{
    if (!PlatDlg_IsAlive(dlg))
        return;
    auto &timers = dlg->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [id](const UiTimer &t) { return t.id == id; }),
                 timers.end());
}

// ---- Controls -----------------------------------------------------------------------

static UiControl *Ui_Ctl(const PlatDlg *dlg, int id)
{
    return PlatDlg_IsAlive(dlg) ? Ui_FindControl(dlg, id) : nullptr;
}

static UiControl *Ui_RangeCtl(const PlatDlg *dlg, int id)
{
    return PlatDlg_IsAlive(dlg) ? Ui_FindControl(dlg, id, true) : nullptr;
}

bool PlatCtl_Exists(const PlatDlg *dlg, int id)
{
    return Ui_Ctl(dlg, id) != nullptr;
}

void PlatCtl_SetText(PlatDlg *dlg, int id, const char *text)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return;
    ctl->text = text ? text : "";
    // The version goes up even when the text is the same, so setting a text again still counts as
    // a change.
    ctl->textVersion++;
    if (ctl->kind == PLAT_CTL_EDIT) {
        ctl->firstLine = 0;
        ctl->scrollVersion++;
        // The system tells the dialog of a program's change of a single-line field too,
        // but not of a multi-line one.
        if (!(ctl->style & PLAT_CS_MULTILINE))
            Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_CHANGE);
    }
}

int PlatCtl_GetText(const PlatDlg *dlg, int id, char *buf, int max)
{
    if (!buf || max <= 0)
        return 0;
    buf[0] = 0;
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return 0;
    // Cuts to max - 1 bytes and always terminates: "abcdef" with max 4 gives "abc" and returns 3.
    int n = (int)std::min<size_t>(ctl->text.size(), (size_t)(max - 1));
    std::memcpy(buf, ctl->text.data(), (size_t)n);
    buf[n] = 0;
    return n;
}

unsigned PlatCtl_GetUInt(const PlatDlg *dlg, int id, bool *ok)
{
    if (ok)
        *ok = false;
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return 0;
    const char *p = ctl->text.c_str();
    // Leading blanks are accepted but nothing may follow the digits: "  42" gives 42, while "42 ",
    // "-1" and an empty text fail. A failure returns 0, so only ok tells it from a real zero.
    while (*p == ' ' || *p == '\t')
        p++;
    if (!std::isdigit((unsigned char)*p))
        return 0;
    uint64_t value = 0;
    for (; std::isdigit((unsigned char)*p); p++) {
        value = value * 10 + (uint64_t)(*p - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFu)
            return 0;                        // does not fit: a failure, as on the system
    }
    if (*p)
        return 0;
    if (ok)
        *ok = true;
    return (unsigned)value;
}

int PlatCtl_ScanInt(const PlatDlg *dlg, int id)
{
    // "%d" without its undefined overflow: a number beyond int saturates.
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return 0;
    const char *start = ctl->text.c_str();
    char *end = nullptr;
    errno = 0;
    // Trailing characters are ignored: "12abc" gives 12. strtoll saturates at its own limits, then
    // the clamp brings 99999999999 down to INT32_MAX.
    long long value = std::strtoll(start, &end, 10);
    if (end == start)
        return 0;
    return (int)std::clamp<long long>(value, INT32_MIN, INT32_MAX);
}

unsigned PlatCtl_ScanHex(const PlatDlg *dlg, int id, int maxDigits)
{
    // "%x" (with "%4x" and "%2x" widths): a sign and a "0x" are taken as the scanner
    // takes them; beyond 32 bits the value saturates.
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return 0;
    const char *p = ctl->text.c_str();
    while (std::isspace((unsigned char)*p))
        p++;
    std::string field = p;
    // The width counts characters after leading blanks, including a sign or "0x". With maxDigits
    // 4, "12345" is read as 0x1234; 0 or less means no limit.
    if (maxDigits > 0 && field.size() > (size_t)maxDigits)
        field.resize((size_t)maxDigits);
    const char *start = field.c_str();
    char *end = nullptr;
    unsigned long long value = std::strtoull(start, &end, 16);
    if (end == start)
        return 0;
    // "-1" becomes 0xFFFFFFFF. Without this branch small negative numbers would saturate like
    // values that are too large, and "-FFFFFFFF" would not come out as 1.
    if (field[0] == '-')
        return (unsigned)value;              // negated modulo 2^32, as the scanner does
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : (unsigned)value;
}

double PlatCtl_ScanDouble(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    double value = 0;
    if (ctl && std::sscanf(ctl->text.c_str(), "%lf", &value) != 1)
        value = 0;
    return value;
}

void PlatCtl_LimitText(PlatDlg *dlg, int id, int n)
{
    if (UiControl *ctl = Ui_Ctl(dlg, id))
        ctl->limit = std::max(n, 0);
}

void PlatCtl_SetCheck(PlatDlg *dlg, int id, bool checked)
{
    if (UiControl *ctl = Ui_Ctl(dlg, id))
        ctl->checked = checked;
}

bool PlatCtl_GetCheck(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    return ctl && ctl->checked;
}

void PlatCtl_CheckRadio(PlatDlg *dlg, int first, int last, int id)
{
    if (!PlatDlg_IsAlive(dlg))
        return;
    // Only radios with ids from first to last are touched. An id outside that range leaves all of
    // them unchecked, and no message is sent.
    for (UiControl &ctl : dlg->controls)
        if (ctl.kind == PLAT_CTL_RADIO && ctl.id >= first && ctl.id <= last)
            ctl.checked = ctl.id == id;
}

void PlatCtl_Enable(PlatDlg *dlg, int id, bool enabled)
{
    if (UiControl *ctl = Ui_Ctl(dlg, id))
        ctl->enabled = enabled;
}

bool PlatCtl_IsEnabled(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    return ctl && ctl->enabled;
}

void PlatCtl_SetFocus(PlatDlg *dlg, int id)
{
    if (!Ui_Ctl(dlg, id))
        return;
    // focusVersion goes up even if the id already had the focus, so the request can be repeated.
    dlg->focusId = id;
    dlg->focusVersion++;
}

int PlatCtl_GetFocus(const PlatDlg *dlg)
{
    return PlatDlg_IsAlive(dlg) ? dlg->focusId : 0;
}

void PlatCtl_SetTextColor(PlatDlg *dlg, int id, int32_t rgb)
{
    // A negative colour is stored as -1, which Ui_Create also gives to controls that are not red;
    // other values keep their low 24 bits.
    if (UiControl *ctl = Ui_Ctl(dlg, id))
        ctl->color = rgb < 0 ? -1 : (rgb & 0xFFFFFF);
}

int Ui_LineCount(const std::string &text)
{
    // An empty text counts as one line, and "a\n" as two because of the empty line after the
    // break.
    return 1 + (int)std::count(text.begin(), text.end(), '\n');
}

void PlatCtl_ScrollLines(PlatDlg *dlg, int id, int n)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return;
    int last = Ui_LineCount(ctl->text) - 1;
    long line = (long)ctl->firstLine + n;
    // With 10 lines and firstLine 3, n = -5 stops at 0 and n = 20 at 9.
    ctl->firstLine = (int)std::clamp(line, 0L, (long)last);
    ctl->scrollVersion++;
}

int PlatCtl_FirstVisibleLine(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    return ctl ? ctl->firstLine : 0;
}

// ---- Lists --------------------------------------------------------------------------

void PlatList_Clear(PlatDlg *dlg, int id)
{
    if (UiControl *ctl = Ui_Ctl(dlg, id)) {
        ctl->items.clear();
        ctl->sel = -1;
        ctl->selVersion++;
    }
}

int PlatList_Add(PlatDlg *dlg, int id, const char *text)
{
    return PlatList_Insert(dlg, id, -1, text);
}

int PlatList_Insert(PlatDlg *dlg, int id, int index, const char *text)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return -1;
    int count = (int)ctl->items.size();
    // An index below 0 or past the end appends, which is how PlatList_Add works; the return value
    // is the place really used.
    if (index < 0 || index > count)
        index = count;
    ctl->items.insert(ctl->items.begin() + index, UiListItem{text ? text : "", 0});
    // Keeps the same item selected: with item 2 selected, an insert at 1 moves the selection to 3.
    // No selection, -1, stays as it is because index is never negative here.
    if (ctl->sel >= index)
        ctl->sel++;
    return index;
}

void PlatList_Delete(PlatDlg *dlg, int id, int index)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || index < 0 || index >= (int)ctl->items.size())
        return;
    ctl->items.erase(ctl->items.begin() + index);
    // Deleting the selected item clears the selection; deleting one above it moves the number up
    // by one, so the same item stays selected.
    if (ctl->sel == index)
        ctl->sel = -1;
    else if (ctl->sel > index)
        ctl->sel--;
}

int PlatList_Count(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    return ctl ? (int)ctl->items.size() : 0;
}

int PlatList_GetSel(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    return ctl ? ctl->sel : -1;
}

void PlatList_SetSel(PlatDlg *dlg, int id, int index)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return;
    // An index out of range clears the selection instead of being refused.
    ctl->sel = index >= 0 && index < (int)ctl->items.size() ? index : -1;
    ctl->selVersion++;
}

const char *PlatList_GetText(const PlatDlg *dlg, int id, int index)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || index < 0 || index >= (int)ctl->items.size())
        return "";
    // The pointer belongs to the item and lasts only until that item's text or the list changes.
    return ctl->items[(size_t)index].text.c_str();
}

int PlatList_FindPrefix(const PlatDlg *dlg, int id, int start, const char *prefix)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || !prefix)
        return -1;
    int count = (int)ctl->items.size();
    size_t n = std::strlen(prefix);
    if (start < -1 || start >= count)
        start = -1;
    // The search starts after start, wraps, and tries start itself last: with 4 items and start 2
    // the order is 3, 0, 1, 2. From -1 it runs 0 to 3. An empty list never enters the loop, so the
    // remainder by count is not taken with 0.
    for (int k = 1; k <= count; k++) {
        int i = (start + k) % count;
        const std::string &text = ctl->items[(size_t)i].text;
        if (text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0)
            return i;
    }
    return -1;
}

void PlatList_SetData(PlatDlg *dlg, int id, int index, intptr_t data)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (ctl && index >= 0 && index < (int)ctl->items.size())
        ctl->items[(size_t)index].data = data;
}

intptr_t PlatList_GetData(const PlatDlg *dlg, int id, int index)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || index < 0 || index >= (int)ctl->items.size())
        return 0;
    return ctl->items[(size_t)index].data;
}

// ---- List view ----------------------------------------------------------------------

void PlatLv_SetColumns(PlatDlg *dlg, int id, const char *const *names, const int *widths,
                       int n)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return;
    ctl->columns.clear();
    // A missing name becomes an empty heading and missing widths become 80 pixels. The rows stay.
    for (int i = 0; i < n; i++)
        ctl->columns.push_back({names && names[i] ? names[i] : "", widths ? widths[i] : 80});
}

int PlatLv_AddRow(PlatDlg *dlg, int id, const char *const *cells, int n, intptr_t data)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return -1;
    UiRow row;
    row.data = data;
    // A row holds just the cells given, which may be fewer than the columns; PlatLv_GetCell reads
    // the rest as "".
    for (int i = 0; i < n; i++)
        row.cells.push_back(cells && cells[i] ? cells[i] : "");
    ctl->rows.push_back(std::move(row));
    return (int)ctl->rows.size() - 1;
}

void PlatLv_SetCell(PlatDlg *dlg, int id, int row, int col, const char *text)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || row < 0 || row >= (int)ctl->rows.size() || col < 0 || col > 63)
        return;
    std::vector<std::string> &cells = ctl->rows[(size_t)row].cells;
    // Short rows grow on demand: setting column 4 in a row of 2 cells makes it 5 long, with cells
    // 2 and 3 empty. The limit of 63 above bounds that growth.
    if ((int)cells.size() <= col)
        cells.resize((size_t)col + 1);
    cells[(size_t)col] = text ? text : "";
}

const char *PlatLv_GetCell(const PlatDlg *dlg, int id, int row, int col)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || row < 0 || row >= (int)ctl->rows.size() || col < 0)
        return "";
    const std::vector<std::string> &cells = ctl->rows[(size_t)row].cells;
    return col < (int)cells.size() ? cells[(size_t)col].c_str() : "";
}

void PlatLv_DeleteRow(PlatDlg *dlg, int id, int row)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || row < 0 || row >= (int)ctl->rows.size())
        return;
    ctl->rows.erase(ctl->rows.begin() + row);
    if (ctl->sel == row)
        ctl->sel = -1;
    else if (ctl->sel > row)
        ctl->sel--;
}

void PlatLv_Clear(PlatDlg *dlg, int id)
{
    if (UiControl *ctl = Ui_Ctl(dlg, id)) {
        ctl->rows.clear();
        ctl->sel = -1;
    }
}

int PlatLv_RowCount(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    return ctl ? (int)ctl->rows.size() : 0;
}

intptr_t PlatLv_RowData(const PlatDlg *dlg, int id, int row)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || row < 0 || row >= (int)ctl->rows.size())
        return 0;
    return ctl->rows[(size_t)row].data;
}

int PlatLv_GetSel(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    return ctl ? ctl->sel : -1;
}

void PlatLv_SetSel(PlatDlg *dlg, int id, int row)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl)
        return;
    ctl->sel = row >= 0 && row < (int)ctl->rows.size() ? row : -1;
    ctl->selVersion++;
}

// Text widths are estimated at the UI font's 7 pixels per character plus padding; the
// SDL backend measures nothing finer for this, and both backends agree.
static int Ui_TextWidth(const std::string &text)
{
    return 7 * (int)text.size() + 12;
}

void PlatLv_AutoSize(PlatDlg *dlg, int id, int col)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || col < 0 || col >= (int)ctl->columns.size())
        return;
    // Starts from the heading, so it always fits. A heading of 4 characters needs 40 pixels and a
    // cell of 10 needs 82, so the column becomes 82 wide.
    int width = Ui_TextWidth(ctl->columns[(size_t)col].name);
    for (const UiRow &row : ctl->rows)
        if (col < (int)row.cells.size())
            width = std::max(width, Ui_TextWidth(row.cells[(size_t)col]));
    ctl->columns[(size_t)col].width = width;
}

int PlatLv_ColumnWidth(const PlatDlg *dlg, int id, int col)
{
    const UiControl *ctl = Ui_Ctl(dlg, id);
    if (!ctl || col < 0 || col >= (int)ctl->columns.size())
        return 0;
    return ctl->columns[(size_t)col].width;
}

// ---- Ranges ---------------------------------------------------------------------------

int Ui_ClampRange(const UiControl *ctl, int pos)
{
    // A scroll bar's position is the first unit of the visible page, so it stops early: range 0 to
    // 100 with page 10 ends at 91. A page larger than the range leaves only min, and raising top
    // to min keeps the bounds valid for std::clamp.
    int top = ctl->max;
    if (ctl->kind == PLAT_CTL_SCROLLBAR && ctl->page > 1)
        top = ctl->max - ctl->page + 1;
    if (top < ctl->min)
        top = ctl->min;
    return std::clamp(pos, ctl->min, top);
}

void PlatRange_Set(PlatDlg *dlg, int id, int min, int max, int page)
{
    UiControl *ctl = Ui_RangeCtl(dlg, id);
    if (!ctl)
        return;
    ctl->min = min;
    ctl->max = std::max(min, max);
    ctl->page = std::max(page, 0);
    // Must come after min, max and page are set, since the old position may lie outside the new
    // range.
    ctl->pos = Ui_ClampRange(ctl, ctl->pos);
}

void PlatRange_SetTicFreq(PlatDlg *dlg, int id, int freq)
{
    if (UiControl *ctl = Ui_RangeCtl(dlg, id))
        ctl->tic = std::max(freq, 1);
}

void PlatRange_SetPos(PlatDlg *dlg, int id, int pos)
{
    if (UiControl *ctl = Ui_RangeCtl(dlg, id))
        ctl->pos = Ui_ClampRange(ctl, pos);
}

int PlatRange_GetPos(const PlatDlg *dlg, int id)
{
    const UiControl *ctl = Ui_RangeCtl(dlg, id);
    return ctl ? ctl->pos : 0;
}

int Ui_ApplyScroll(UiControl *ctl, int code, int pos)
{
    // Without a page size a page step is a fifth of the range, at least 1: 20 for 0 to 100, 1 for
    // 0 to 3.
    int page = ctl->page > 0 ? ctl->page : std::max(1, (ctl->max - ctl->min) / 5);
    int p = ctl->pos;
    switch (code) {
    case PLAT_SB_LINEUP: p -= 1; break;
    case PLAT_SB_LINEDOWN: p += 1; break;
    case PLAT_SB_PAGEUP: p -= page; break;
    case PLAT_SB_PAGEDOWN: p += page; break;
    case PLAT_SB_TOP: p = ctl->min; break;
    // For a scroll bar with a page, the clamp below brings this back to the last page position,
    // such as 91 instead of 100.
    case PLAT_SB_BOTTOM: p = ctl->max; break;
    case PLAT_SB_THUMBTRACK:
    case PLAT_SB_THUMBPOSITION: p = pos; break;
    default: break;
    }
    // Track bars move themselves; a scroll bar's owner sets the position it wants, but
    // the thumb follows the user meanwhile on both.
    ctl->pos = Ui_ClampRange(ctl, p);
    return ctl->pos;
}

// ---- Canvas ---------------------------------------------------------------------------

void PlatCanvas_Draw(PlatDlg *dlg, int id, const uint8_t *bgr24, int w, int h, int dstX,
                     int dstY, int scale)
{
    UiControl *ctl = Ui_Ctl(dlg, id);
    // The size limit keeps a picture within 4096 * 4096 * 3 bytes, about 50 million.
    if (!ctl || !bgr24 || w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return;
    UiPicture *picture = nullptr;
    for (UiPicture &p : ctl->pictures)
        if (p.dstX == dstX && p.dstY == dstY)
            picture = &p;
    if (!picture) {
        ctl->pictures.push_back(UiPicture{dstX, dstY, 0, 0, 1, {}, 0});
        picture = &ctl->pictures.back();
    }
    picture->w = w;
    picture->h = h;
    picture->scale = std::max(scale, 1);
    // The pixels are copied, so the caller may reuse its buffer. Rows must be packed at w * 3
    // bytes, without padding.
    picture->bgr.assign(bgr24, bgr24 + (size_t)w * (size_t)h * 3);
    picture->version++;
}

// ---- User actions (both backends) -----------------------------------------------------

void Ui_UserSetText(PlatDlg *dlg, UiControl *ctl, const std::string &text)
{
    // An unchanged text sends nothing, so a backend may report the same text repeatedly.
    if (ctl->text == text)
        return;
    ctl->text = text;
    Ui_Send(dlg, PLAT_DLG_COMMAND, ctl->id, PLAT_N_CHANGE);
}

void Ui_UserClick(PlatDlg *dlg, UiControl *ctl)
{
    if (ctl->kind == PLAT_CTL_CHECK) {
        // The state changes before CLICKED goes out, so the procedure already reads the new one.
        ctl->checked = !ctl->checked;
    } else if (ctl->kind == PLAT_CTL_RADIO) {
        // The group runs from its PLAT_CS_GROUP radio to the next one.
        size_t index = (size_t)(ctl - dlg->controls.data());
        // With radios A (group), B, C, D (group), E, a click on C walks back to A, clears A, B and
        // C, stops at D and then checks C. A control of another kind also ends a group. The index
        // computed above needs ctl to point into dlg->controls.
        size_t first = index;
        while (first > 0 && !(dlg->controls[first].style & PLAT_CS_GROUP) &&
               dlg->controls[first - 1].kind == PLAT_CTL_RADIO)
            first--;
        for (size_t i = first; i < dlg->controls.size(); i++) {
            UiControl &other = dlg->controls[i];
            if (other.kind != PLAT_CTL_RADIO || (i > first && (other.style & PLAT_CS_GROUP)))
                break;
            other.checked = false;
        }
        ctl->checked = true;
    }
    Ui_Send(dlg, PLAT_DLG_COMMAND, ctl->id, PLAT_N_CLICKED);
}

void Ui_UserSelect(PlatDlg *dlg, UiControl *ctl, int index, int code)
{
    int count = ctl->kind == PLAT_CTL_LISTVIEW ? (int)ctl->rows.size() : (int)ctl->items.size();
    // Taken before any message, so nothing is read through ctl once a procedure has run.
    int id = ctl->id;
    if (index >= count)
        index = -1;
    bool changed = ctl->sel != index;
    ctl->sel = index;
    if (ctl->kind == PLAT_CTL_LISTVIEW) {
        // Activation is sent alone, even if it also moved the selection; the procedure gets the
        // row in pos.
        if (code == PLAT_N_ITEMACTIVATE && index >= 0)
            Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_ITEMACTIVATE, index);
        else if (changed)
            Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_SELCHANGE, index);
        return;
    }
    if (ctl->kind == PLAT_CTL_COMBO) {
        // A choice in the drop-down: the change, the choice and the closing, in order.
        Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_SELCHANGE, index);
        // The code tells how far the choice went: SELCHANGE sends one message, SELENDOK two, and
        // other codes all three.
        if (code == PLAT_N_SELCHANGE)
            return;
        Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_SELENDOK, index);
        if (code == PLAT_N_SELENDOK)
            return;
        Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_CLOSEUP, index);
        return;
    }
    // A double click on an unselected item sends SELCHANGE first, then DBLCLK; on the selected
    // item only DBLCLK.
    if (changed || code == PLAT_N_SELCHANGE)
        Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_SELCHANGE, index);
    if (code == PLAT_N_DBLCLK && index >= 0)
        Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_DBLCLK, index);
}

void Ui_UserScroll(PlatDlg *dlg, UiControl *ctl, int code, int pos)
{
    int id = ctl->id;
    int now = Ui_ApplyScroll(ctl, code, pos);
    // Positions travel as signed 16 bits, as the system's scroll messages carry them.
    int16_t wire = (int16_t)(code == PLAT_SB_THUMBTRACK || code == PLAT_SB_THUMBPOSITION
                                 ? pos : now);
    Ui_Send(dlg, PLAT_DLG_SCROLL, id, code, wire);
}

void Ui_ForgetAll(void)
{
    // Newest first, each with its DESTROY, so that the front end forgets its handles.
    while (!uiDialogs.empty())
        Ui_Kill(uiDialogs.back());           // takes it out of the list
    uiMainDisabled = 0;
    Ui_CollectGarbage();
}

// ---- Standard boxes: the shared checks around each backend's box ----------------------

int PlatUi_MessageBox(const char *title, const char *text, int buttons, int icon,
                      bool topmost)
{
    return UiBk_MessageBox(title ? title : "", text ? text : "", buttons, icon, topmost);
}

bool PlatUi_FilterAccepts(const char *patterns, const char *name)
{
    if (!patterns || !name)
        return false;
    std::string list = patterns;
    size_t start = 0;
    // With "*.a;*.b" start goes 0, 4, 8 and the loop ends past the length of 7. Blanks around a
    // pattern are trimmed and empty patterns skipped, so an empty list accepts nothing.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string one = list.substr(start, end - start);
        while (!one.empty() && one.front() == ' ')
            one.erase(one.begin());
        while (!one.empty() && one.back() == ' ')
            one.pop_back();
        if (!one.empty() && (one == "*" || PlatFs_Match(one.c_str(), name)))
            return true;
        start = end + 1;
    }
    return false;
}

void PlatUi_AddDefaultExt(char *path, int max, const char *defExt)
{
    if (!path || !defExt || !defExt[0])
        return;
    const char *slash = std::strrchr(path, '/');
    const char *file = slash ? slash + 1 : path;
    // Only the last path component is searched for a dot, so "/a.b/file" still gets the extension;
    // a path ending in a slash is left alone.
    if (!file[0] || std::strchr(file, '.'))
        return;
    size_t len = std::strlen(path);
    size_t extLen = std::strlen(defExt);
    // Counts the dot and the terminator: "/tmp/a" with "txt" needs 11 bytes. If it does not fit,
    // the path stays unchanged rather than cut.
    if (len + 1 + extLen + 1 > (size_t)max)
        return;
    path[len] = '.';
    std::memcpy(path + len + 1, defExt, extLen + 1);
}

bool PlatUi_FileDialog(const PlatFileDlgSpec *spec, char *path, int max)
{
    if (!spec || !path || max <= 0)
        return false;
    return UiBk_FileDialog(spec, path, max);
}

bool PlatUi_BrowseFolder(const char *title, char *path, int max)
{
    if (!path || max <= 0)
        return false;
    return UiBk_BrowseFolder(title ? title : "", path, max);
}

bool PlatUi_ChooseVideoCodec(int *codec)
{
    if (!codec)
        return false;
    return UiBk_ChooseVideoCodec(codec);
}
