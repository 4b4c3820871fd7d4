// The menu of the main window as data, the same for both backends: the template's
// items in a tree, with their enable and check states, texts and attached popups.
#include "platform/ui_internal.h"

#include <cctype>
#include <cstring>

#include "platform/plat.h"

// Turns a flat item template into a tree and keeps the current one in uiMenu, which the functions
// taking an item id search. PlatMenu_Load makes a tree current without showing it; PlatMenu_Attach
// then sets uiMenuAttached and tells the backend, which also hears of changed enable states, texts
// and popups. The caller of PlatMenu_Load owns the tree and ends it with PlatMenu_Destroy. User
// actions travel the other way, as events handed to Plat_PushEvent.
PlatMenu *uiMenu;
bool uiMenuAttached;
void (*PlatMenuLoopHook)(void);

// Reads items up to the END_POPUP (or END at the top) that closes this level.
static bool Menu_ParseLevel(const PlatMenuItem *&item, std::vector<UiMenuNode> &out, bool top)
{
    // All levels share item by reference. For POPUP, ITEM, END_POPUP, END the nested call returns
    // with item on END_POPUP, this loop's item++ steps over it, and END closes the top. A
    // terminator of the wrong level returns false, which fails the whole load.
    for (;; item++) {
        switch (item->kind) {
        case PLAT_MENU_END:
            return top;
        case PLAT_MENU_END_POPUP:
            return !top;
        case PLAT_MENU_ITEM:
        case PLAT_MENU_SEPARATOR: {
            UiMenuNode node;
            node.kind = item->kind;
            node.id = item->kind == PLAT_MENU_ITEM ? item->id : 0;
            node.text = item->text ? item->text : "";
            out.push_back(std::move(node));
            break;
        }
        case PLAT_MENU_POPUP: {
            UiMenuNode node;
            node.kind = PLAT_MENU_POPUP;
            node.id = item->id;
            node.text = item->text ? item->text : "";
            item++;
            if (!Menu_ParseLevel(item, node.children, false))
                return false;
            out.push_back(std::move(node));
            break;
        }
        default:
            return false;
        }
    }
}

PlatMenu *PlatMenu_Load(const PlatMenuItem *items)
{
    if (!items)
        return nullptr;
    PlatMenu *menu = new PlatMenu();
    const PlatMenuItem *item = items;
    if (!Menu_ParseLevel(item, menu->bar, true)) {
        delete menu;
        return nullptr;
    }
    // The new menu becomes current before it is attached, so its items can be found and changed by
    // id at once.
    uiMenu = menu;
    return menu;
}

void PlatMenu_Attach(PlatMenu *menu)
{
    bool wasShown = uiMenuAttached;
    if (menu)
        uiMenu = menu;
    uiMenuAttached = menu != nullptr;
    // The argument is true only when a menu appeared or vanished; replacing one attached menu by
    // another passes false.
    UiBk_MenuChanged(wasShown != uiMenuAttached);
}

void PlatMenu_Destroy(PlatMenu *menu)
{
    if (!menu)
        return;
    if (menu == uiMenu) {
        // Detaching comes first, so the backend is told while the tree still exists; uiMenu is
        // cleared before the memory goes.
        if (uiMenuAttached)
            PlatMenu_Attach(nullptr);
        uiMenu = nullptr;
    }
    delete menu;
}

bool PlatMenu_IsAttached(void)
{
    return uiMenuAttached && uiMenu;
}

static UiMenuNode *Menu_Find(std::vector<UiMenuNode> &nodes, int id,
                             std::vector<UiMenuNode *> *path)
{
    for (UiMenuNode &node : nodes) {
        // Id 0 matches nothing, since separators and items without an id carry it. With duplicate
        // ids the first in depth-first order wins.
        if (node.kind != PLAT_MENU_SEPARATOR && node.id == id && id != 0)
            return &node;
        if (!node.children.empty()) {
            // On success path holds the popups above the item, outermost first; a branch without a
            // match takes its entry off again.
            if (path)
                path->push_back(&node);
            if (UiMenuNode *found = Menu_Find(node.children, id, path))
                return found;
            if (path)
                path->pop_back();
        }
    }
    return nullptr;
}

UiMenuNode *Ui_FindMenuItem(int id)
{
    return uiMenu ? Menu_Find(uiMenu->bar, id, nullptr) : nullptr;
}

bool Ui_MenuItemReachable(int id)
{
    if (!uiMenu)
        return false;
    std::vector<UiMenuNode *> path;
    UiMenuNode *node = Menu_Find(uiMenu->bar, id, &path);
    if (!node || !node->enabled)
        return false;
    // An enabled item under a disabled popup does not count as reachable.
    for (UiMenuNode *above : path)
        if (!above->enabled)
            return false;
    return true;
}

bool PlatMenu_Enable(int id, bool enabled)
{
    UiMenuNode *node = Ui_FindMenuItem(id);
    if (!node)
        return false;
    if (node->enabled != enabled) {
        node->enabled = enabled;
        UiBk_MenuChanged(false);
    }
    return true;
}

bool PlatMenu_Check(int id, bool checked)
{
    UiMenuNode *node = Ui_FindMenuItem(id);
    if (!node)
        return false;
    node->checked = checked;
    return true;
}

bool PlatMenu_SetText(int id, const char *text)
{
    UiMenuNode *node = Ui_FindMenuItem(id);
    if (!node)
        return false;
    node->text = text ? text : "";
    UiBk_MenuChanged(false);
    return true;
}

bool PlatMenu_IsEnabled(int id)
{
    UiMenuNode *node = Ui_FindMenuItem(id);
    return node && node->enabled;
}

bool PlatMenu_IsChecked(int id)
{
    UiMenuNode *node = Ui_FindMenuItem(id);
    return node && node->checked;
}

const char *PlatMenu_GetText(int id)
{
    UiMenuNode *node = Ui_FindMenuItem(id);
    return node ? node->text.c_str() : nullptr;
}

bool PlatMenu_SetPopup(int ownerId, const char *const *texts, const int *ids, int n,
                       bool greyed)
{
    UiMenuNode *owner = Ui_FindMenuItem(ownerId);
    if (!owner)
        return false;
    // Clearing the children invalidates node pointers found earlier inside this popup.
    owner->children.clear();
    for (int k = 0; k < n; k++) {
        UiMenuNode node;
        node.kind = PLAT_MENU_ITEM;
        node.id = ids ? ids[k] : 0;
        node.text = texts && texts[k] ? texts[k] : "";
        owner->children.push_back(std::move(node));
    }
    // An item carrying a popup opens it instead of sending its id.
    owner->kind = PLAT_MENU_POPUP;
    // Greying is set on the owner alone; the new items stay enabled but Ui_MenuItemReachable
    // refuses them.
    owner->enabled = !greyed;
    UiBk_MenuChanged(false);
    return true;
}

void PlatMenu_DisplayText(const char *text, char *label, int labelMax, char *shortcut,
                          int shortcutMax)
{
    int n = 0;
    const char *p = text ? text : "";
    for (; *p && *p != '\t'; p++) {
        if (*p == '&') {
            // A single "&" is dropped and "&&" yields one: "&Open\tCtrl+O" gives "Open" and
            // "Ctrl+O", "A && B" gives "A & B".
            if (p[1] != '&')
                continue;
            p++;
        }
        // A full label does not stop the loop, because p must still reach the tab for the
        // shortcut.
        if (label && n < labelMax - 1)
            label[n++] = *p;
    }
    if (label && labelMax > 0)
        label[n] = 0;
    if (shortcut && shortcutMax > 0) {
        shortcut[0] = 0;
        if (*p == '\t') {
            std::strncpy(shortcut, p + 1, (size_t)shortcutMax - 1);
            // strncpy leaves no terminator when the shortcut fills the buffer.
            shortcut[shortcutMax - 1] = 0;
        }
    }
}

// The mnemonic of a text: the character after a single "&", lower-cased; 0 when none.
static char Menu_Mnemonic(const std::string &text)
{
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            i++;
            continue;
        }
        return (char)std::tolower((unsigned char)text[i + 1]);
    }
    return 0;
}

int Ui_MenuPopupByMnemonic(char letter)
{
    if (!PlatMenu_IsAttached())
        return -1;
    char want = (char)std::tolower((unsigned char)letter);
    for (size_t i = 0; i < uiMenu->bar.size(); i++) {
        const UiMenuNode &node = uiMenu->bar[i];
        if (node.kind != PLAT_MENU_POPUP)
            continue;
        // Letter 0 takes the first popup. The result is the position in the bar, counting plain
        // items too, not an id.
        if (want == 0 || Menu_Mnemonic(node.text) == want)
            return (int)i;
    }
    return -1;
}

void Ui_MenuLoopBegin(void)
{
    // An installed hook replaces the event; only one of the two happens.
    if (PlatMenuLoopHook) {
        PlatMenuLoopHook();
        return;
    }
    PlatEvent event = {};
    event.kind = PLAT_EV_MENU_LOOP;
    Plat_PushEvent(&event);
}

void Ui_MenuCommand(int id)
{
    PlatEvent event = {};
    event.kind = PLAT_EV_MENU_COMMAND;
    event.command.id = id;
    Plat_PushEvent(&event);
}
