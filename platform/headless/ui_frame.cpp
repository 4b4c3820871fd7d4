// The headless UI layer: menus and dialogs live only in the shared model, and tests act
// on them by id (plat_dlg.h, plat_menu.h, plat_ui.h). Nothing here ever blocks: a modal
// dialog runs its test's script, and standard boxes take scripted answers.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/headless/headless_internal.h"
#include "platform/plat_sys.h"
#include "platform/ui_internal.h"

// Plays the user's part for the shared dialog and menu model. Functions stored by tests stand in
// for modal loops and standard boxes, and stay in force until they are replaced or
// PlatUiHeadless_Reset clears them. The dialog hooks check that the target accepts the act, pass
// it to the shared Ui_ functions and then collect garbage, because a handler may have ended the
// dialog. PlatUiHeadless_Frame does the same for posted events and due timers at each poll.
enum { HL_MENU_BAR_HEIGHT = 20 };

static std::map<std::string, std::function<void(PlatDlg *)>> hlModalScripts;
static std::function<int(const char *, const char *, int, int)> hlBoxAnswer;
static std::function<bool(const PlatFileDlgSpec *, char *, int)> hlFileAnswer;
static std::function<bool(const char *, char *, int)> hlFolderAnswer;
static std::function<bool(int *)> hlCodecAnswer;
// The boxes asked for since the last reset, oldest first, whether or not an answer function was
// set.
static std::vector<PlatTestBox> hlBoxes;

void PlatUiHeadless_Frame(void)
{
    Ui_DeliverPosted();
    Ui_RunTimers(PlatTime_Ticks());
    // Last, so that dialogs ended by a post or a timer are collected in the same frame, once both
    // steps are done with them.
    Ui_CollectGarbage();
}

int PlatUiHeadless_MenuBarHeight(void)
{
    return PlatMenu_IsAttached() ? HL_MENU_BAR_HEIGHT : 0;
}

int PlatUiHeadless_MenuBarHeightShown(void)
{
    return HL_MENU_BAR_HEIGHT;
}

bool PlatUiHeadless_WantsKeyboard(void)
{
    return false;
}

void PlatUiHeadless_Reset(void)
{
    Ui_ForgetAll();
    // The menu is owned through uiMenu. The window layer is not told that the bar is gone, because
    // PlatTest_Reset puts the window record back right after this call.
    delete uiMenu;
    uiMenu = nullptr;
    uiMenuAttached = false;
    PlatMenuLoopHook = nullptr;
    hlModalScripts.clear();
    hlBoxAnswer = nullptr;
    hlFileAnswer = nullptr;
    hlFolderAnswer = nullptr;
    hlCodecAnswer = nullptr;
    hlBoxes.clear();
}

// ---- Backend of the shared model ------------------------------------------------------

bool PlatDlg_SavePicture(const PlatDlg *dlg, const char *path)
{
    (void)dlg, (void)path;
    return false;
}

void UiBk_DialogShown(PlatDlg *dlg)
{
    (void)dlg;
}

void UiBk_DialogGone(PlatDlg *dlg)
{
    (void)dlg;
}

// Goes from the gentlest way of ending the dialog to the hardest: the script, posted events, a
// close request, then a forced end. A step may destroy the dialog, so PlatDlg_IsAlive must be
// asked before ended is read each time.
void UiBk_RunModal(PlatDlg *dlg)
{
    auto script = hlModalScripts.find(dlg->tpl->name ? dlg->tpl->name : "");
    if (script != hlModalScripts.end() && script->second) {
        std::function<void(PlatDlg *)> run = script->second; // the script may replace itself
        run(dlg);
    }
    if (PlatDlg_IsAlive(dlg) && !dlg->ended)
        Ui_DeliverPosted();
    if (PlatDlg_IsAlive(dlg) && !dlg->ended)
        Ui_Send(dlg, PLAT_DLG_CLOSE, 0, 0);
    if (PlatDlg_IsAlive(dlg) && !dlg->ended) {
        // A dialog no script can end would hold a real user; a test must not hang.
        std::fprintf(stderr, "headless: dialog \"%s\" left open; ended\n", PlatDlg_Name(dlg));
        if (dlg->modal)
            PlatDlg_End(dlg, 0);
        else
            PlatDlg_Destroy(dlg);
    }
}

void UiBk_MenuChanged(bool barShownChanged)
{
    // Only a bar that appears or goes changes the client area; other menu changes need no resize.
    if (barShownChanged)
        PlatHl_MenuBarChanged();
}

void UiBk_WakeForPost(void)
{
    // The headless loops deliver posts at every step; nothing waits.
}

int UiBk_MessageBox(const char *title, const char *text, int buttons, int icon, bool topmost)
{
    PlatTestBox box = {};
    std::snprintf(box.title, sizeof box.title, "%s", title);
    std::snprintf(box.text, sizeof box.text, "%s", text);
    box.buttons = buttons;
    box.icon = icon;
    box.topmost = topmost;
    // Recorded before the answer function runs, so that function already finds the box through
    // PlatTest_MessageBoxAt. The record cuts long texts to its fields, while the function gets
    // them whole.
    hlBoxes.push_back(box);
    if (hlBoxAnswer)
        return hlBoxAnswer(title, text, buttons, icon) ? 1 : 0;
    // Without an answer function a yes/no question gets 0, the refusal, and other boxes get 1.
    return buttons == PLAT_MB_YESNO ? 0 : 1;
}

// path brings in the proposed name and is written only on success; a false return leaves it
// unchanged.
bool UiBk_FileDialog(const PlatFileDlgSpec *spec, char *path, int max)
{
    if (!hlFileAnswer)
        return false;
    std::vector<char> chosen(PLAT_PATH_MAX * 2, 0);
    std::snprintf(chosen.data(), chosen.size(), "%s", path);
    if (!hlFileAnswer(spec, chosen.data(), (int)chosen.size()))
        return false;
    chosen.back() = 0;
    // Added before the checks, because the length, existence and overwrite tests must see the
    // final name.
    PlatUi_AddDefaultExt(chosen.data(), (int)chosen.size(), spec->defExt);
    // The 1 is for the closing zero: with max 260, a name of 259 characters fits and one of 260 is
    // refused.
    if (std::strlen(chosen.data()) + 1 > (size_t)max)
        return false;
    if (spec->mustExist && !PlatFs_Exists(chosen.data()))
        return false;
    if (spec->save && spec->overwritePrompt && PlatFs_Exists(chosen.data())) {
        // A no here cancels the whole dialog; the file answer is not asked for another name.
        std::string question = std::string(chosen.data()) +
                               " already exists.\nDo you want to replace it?";
        if (!PlatUi_MessageBox(spec->title ? spec->title : "Save As", question.c_str(),
                               PLAT_MB_YESNO, PLAT_MB_ICON_WARNING, false))
            return false;
    }
    std::memcpy(path, chosen.data(), std::strlen(chosen.data()) + 1);
    return true;
}

bool UiBk_BrowseFolder(const char *title, char *path, int max)
{
    if (!hlFolderAnswer)
        return false;
    std::vector<char> chosen(PLAT_PATH_MAX * 2, 0);
    std::snprintf(chosen.data(), chosen.size(), "%s", path);
    if (!hlFolderAnswer(title, chosen.data(), (int)chosen.size()))
        return false;
    chosen.back() = 0;
    size_t n = std::strlen(chosen.data());
    // Trailing slashes go but the root stays: "/games/" becomes "/games", and "//" becomes "/".
    while (n > 1 && chosen[n - 1] == '/')
        chosen[--n] = 0;
    if (n + 1 > (size_t)max || !PlatFs_IsDir(chosen.data()))
        return false;
    std::memcpy(path, chosen.data(), n + 1);
    return true;
}

bool UiBk_ChooseVideoCodec(int *codec)
{
    if (!hlCodecAnswer)
        return false;
    // Set beforehand, so an answer function that returns true without writing a choice picks full
    // frames. Another codec counts as a cancel and leaves *codec alone.
    int choice = PLAT_CODEC_FULL_FRAMES;
    if (!hlCodecAnswer(&choice) || choice != PLAT_CODEC_FULL_FRAMES)
        return false;
    *codec = choice;
    return true;
}

// ---- Test hooks -------------------------------------------------------------------------

void PlatTest_OnModal(const char *name, std::function<void(PlatDlg *)> script)
{
    if (!name)
        return;
    if (script)
        hlModalScripts[name] = std::move(script);
    else
        hlModalScripts.erase(name);
}

PlatDlg *PlatTest_FindDialog(const char *name)
{
    // Searched from the back, so of two dialogs with one name the later in the list is found.
    for (auto it = uiDialogs.rbegin(); it != uiDialogs.rend(); ++it)
        if (name && (*it)->tpl->name && std::strcmp((*it)->tpl->name, name) == 0)
            return *it;
    return nullptr;
}

int PlatTest_DialogCount(void)
{
    return (int)uiDialogs.size();
}

// Null when the dialog is gone or the control does not accept input, which keeps tests from acting
// where a user could not.
static UiControl *Hl_Target(PlatDlg *dlg, int id, bool range = false)
{
    if (!PlatDlg_IsAlive(dlg))
        return nullptr;
    UiControl *ctl = Ui_FindControl(dlg, id, range);
    return Ui_ControlAcceptsInput(dlg, ctl) ? ctl : nullptr;
}

bool PlatTest_Click(PlatDlg *dlg, int id)
{
    UiControl *ctl = Hl_Target(dlg, id);
    if (!ctl || (ctl->kind != PLAT_CTL_BUTTON && ctl->kind != PLAT_CTL_CHECK &&
                 ctl->kind != PLAT_CTL_RADIO))
        return false;
    // The handler may destroy the dialog, so neither dlg nor ctl is used after this call.
    Ui_UserClick(dlg, ctl);
    Ui_CollectGarbage();
    return true;
}

bool PlatTest_Type(PlatDlg *dlg, int id, const char *text)
{
    UiControl *ctl = Hl_Target(dlg, id);
    if (!ctl || ctl->kind != PLAT_CTL_EDIT || (ctl->style & PLAT_CS_READONLY) || !text)
        return false;
    std::string typed = text;
    size_t limit = ctl->limit > 0 ? (size_t)ctl->limit : 32767;
    if (typed.size() > limit)
        typed.resize(limit);                 // the field takes no more keys
    // Checked after the cut: with a limit of 3, "123x" passes as "123", while "12x" is refused. A
    // minus sign is refused too.
    if (ctl->style & PLAT_CS_NUMBER)
        for (char c : typed)
            if (c < '0' || c > '9')
                return false;
    // Set once nothing can refuse the text any more, and before the handlers run, so they find the
    // focus on this field.
    dlg->focusId = id;
    Ui_UserSetText(dlg, ctl, typed);
    Ui_CollectGarbage();
    return true;
}

bool PlatTest_KillFocus(PlatDlg *dlg, int id)
{
    UiControl *ctl = Hl_Target(dlg, id);
    if (!ctl || ctl->kind != PLAT_CTL_EDIT)
        return false;
    // Cleared before the notice goes out, so a focus the handler sets is kept. The notice is sent
    // even if the field did not have the focus.
    if (dlg->focusId == id)
        dlg->focusId = 0;
    Ui_Send(dlg, PLAT_DLG_COMMAND, id, PLAT_N_KILLFOCUS);
    Ui_CollectGarbage();
    return true;
}

bool PlatTest_Select(PlatDlg *dlg, int id, int index, int code)
{
    UiControl *ctl = Hl_Target(dlg, id);
    if (!ctl)
        return false;
    int count = 0;
    if (ctl->kind == PLAT_CTL_LISTBOX || ctl->kind == PLAT_CTL_COMBO)
        count = (int)ctl->items.size();
    else if (ctl->kind == PLAT_CTL_LISTVIEW)
        count = (int)ctl->rows.size();
    else
        return false;
    // An index of -1 is refused, so this hook cannot clear a selection.
    if (index < 0 || index >= count)
        return false;
    Ui_UserSelect(dlg, ctl, index, code);
    Ui_CollectGarbage();
    return true;
}

bool PlatTest_Scroll(PlatDlg *dlg, int id, int code, int pos)
{
    UiControl *ctl = Hl_Target(dlg, id, true);
    if (!ctl || (ctl->kind != PLAT_CTL_TRACKBAR && ctl->kind != PLAT_CTL_SCROLLBAR))
        return false;
    Ui_UserScroll(dlg, ctl, code, pos);
    Ui_CollectGarbage();
    return true;
}

bool PlatTest_DlgKey(PlatDlg *dlg, int dik)
{
    if (!Ui_DialogAcceptsInput(dlg))
        return false;
    // A focused list box with PLAT_CS_NOTIFY gets the key as a notice under its own id; in other
    // cases, also without a focus, the dialog gets PLAT_DLG_KEY.
    UiControl *focus = dlg->focusId ? Ui_FindControl(dlg, dlg->focusId) : nullptr;
    if (focus && focus->kind == PLAT_CTL_LISTBOX && (focus->style & PLAT_CS_NOTIFY))
        Ui_Send(dlg, PLAT_DLG_COMMAND, focus->id, PLAT_N_KEY, dik);
    else
        Ui_Send(dlg, PLAT_DLG_KEY, 0, dik, 0);
    Ui_CollectGarbage();
    return true;
}

// Fires a timer without waiting for its time, but only one the dialog has set. Unlike the input
// hooks, it does not ask whether the dialog accepts input.
bool PlatTest_Tick(PlatDlg *dlg, int timerId)
{
    if (!PlatDlg_IsAlive(dlg))
        return false;
    bool set = false;
    for (const UiTimer &timer : dlg->timers)
        set = set || timer.id == timerId;
    if (!set)
        return false;
    Ui_Send(dlg, PLAT_DLG_TIMER, timerId, 0);
    Ui_CollectGarbage();
    return true;
}

bool PlatTest_CloseBox(PlatDlg *dlg)
{
    if (!Ui_DialogAcceptsInput(dlg))
        return false;
    // True tells only that the request was sent; the dialog may stay open.
    Ui_Send(dlg, PLAT_DLG_CLOSE, 0, 0);
    Ui_CollectGarbage();
    return true;
}

bool PlatTest_Mouse(PlatDlg *dlg, int kind, int x, int y, int code)
{
    if (!Ui_DialogAcceptsInput(dlg) || (kind != PLAT_DLG_MOUSE && kind != PLAT_DLG_RBUTTON))
        return false;
    PlatDlgEvent event = {};
    event.kind = kind;
    event.code = code;
    event.x = x;
    event.y = y;
    Ui_Dispatch(dlg, &event);
    Ui_CollectGarbage();
    return true;
}

void PlatTest_PumpDialogs(void)
{
    PlatUiHeadless_Frame();
}

// Finds the first picture drawn at exactly dstX, dstY. The result leads into the control's own
// storage, so it holds only while that picture does; w, h and scale may each be null.
const uint8_t *PlatTest_CanvasPicture(const PlatDlg *dlg, int id, int dstX, int dstY, int *w,
                                      int *h, int *scale)
{
    UiControl *ctl = PlatDlg_IsAlive(dlg) ? Ui_FindControl(dlg, id) : nullptr;
    if (ctl)
        for (const UiPicture &p : ctl->pictures)
            if (p.dstX == dstX && p.dstY == dstY) {
                if (w)
                    *w = p.w;
                if (h)
                    *h = p.h;
                if (scale)
                    *scale = p.scale;
                return p.bgr.data();
            }
    return nullptr;
}

void PlatTest_OnMessageBox(std::function<int(const char *, const char *, int, int)> answer)
{
    hlBoxAnswer = std::move(answer);
}

void PlatTest_OnFileDialog(std::function<bool(const PlatFileDlgSpec *, char *, int)> answer)
{
    hlFileAnswer = std::move(answer);
}

void PlatTest_OnBrowseFolder(std::function<bool(const char *, char *, int)> answer)
{
    hlFolderAnswer = std::move(answer);
}

void PlatTest_OnChooseCodec(std::function<bool(int *)> answer)
{
    hlCodecAnswer = std::move(answer);
}

int PlatTest_MessageBoxCount(void)
{
    return (int)hlBoxes.size();
}

// The pointer holds only until the next box or a reset, because push_back may move the records.
const PlatTestBox *PlatTest_MessageBoxAt(int index)
{
    if (index < 0 || index >= (int)hlBoxes.size())
        return nullptr;
    return &hlBoxes[(size_t)index];
}

// ---- Menus ------------------------------------------------------------------------------

bool PlatMenu_OpenByKey(char letter)
{
    if (uiMainDisabled > 0 || Ui_MenuPopupByMnemonic(letter) < 0)
        return false;
    Ui_MenuLoopBegin();
    return true;
}

bool PlatTest_ChooseMenu(int id)
{
    if (!PlatMenu_IsAttached() || uiMainDisabled > 0)
        return false;
    // Begun before the lookup, so the item is judged as it stands after this step; a choice
    // refused below has begun the loop as well.
    Ui_MenuLoopBegin();
    UiMenuNode *node = Ui_FindMenuItem(id);
    if (!node || node->kind != PLAT_MENU_ITEM || !Ui_MenuItemReachable(id))
        return false;
    Ui_MenuCommand(id);
    return true;
}

// Returns the full number of entries even if fewer fit: with 12 entries and max 10, ten are
// written and 12 comes back. An unknown owner gives -1 and an empty popup 0. The texts belong to
// the menu and hold only until it changes.
int PlatTest_MenuPopupTexts(int ownerId, const char **texts, int max)
{
    UiMenuNode *owner = Ui_FindMenuItem(ownerId);
    if (!owner)
        return -1;
    int n = 0;
    for (const UiMenuNode &child : owner->children) {
        if (texts && n < max)
            texts[n] = child.kind == PLAT_MENU_SEPARATOR ? "" : child.text.c_str();
        n++;
    }
    return n;
}
