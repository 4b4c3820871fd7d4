// The input configuration dialogs: device choice, the button grids and the capture of
// one binding.
#include "frontend/dialogs/input_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/input/input.h"
#include "frontend/app.h"
#include "frontend/host_input.h"
#include "frontend/msglog.h"
#include "frontend/settings.h"
#include "platform/plat_input.h"
#include "platform/plat_ui.h"

// ---- Device names ----------------------------------------------------------------------------

static const char *const PORT_DEVICE_NAMES[PORT_DEVICE_TYPE_COUNT] = {
    "<none>", "Gamepad", "Zapper", "Power Pad A", "Power Pad B", "Arkanoid Paddle",
};
// The device type is the index, so the order here must follow the EXP_DEVICE values. An entry left
// off the end would still compile and become a null pointer, which the functions below would hand
// out as a name.
static const char *const EXPANSION_DEVICE_NAMES[EXP_DEVICE_TYPE_COUNT] = {
    "<none>",           "Arkanoid Paddle",  "Hyper Shot gun",   "4-Player Adapter",
    "Family Keyboard",  "Subor Keyboard",   "HyperShot Pads",   "Mahjong",
    "Quiz King Buzzers", "Family Trainer A", "Family Trainer B", "Oeka Kids Tablet",
    "Barcode World",    "Top Rider",
};
// The expansion list stops before the Top Rider: it is shown when a game asks for it,
// but cannot be chosen.
static const int EXPANSION_CHOICES = EXP_DEVICE_TOPRIDER;

// A type outside the table gives an empty string and not null, so the result can go straight into
// a "%s" or a control's text.
const char *InputDlg_PortDeviceName(int type)
{
    return type >= 0 && type < PORT_DEVICE_TYPE_COUNT ? PORT_DEVICE_NAMES[type] : "";
}

// Bounded by the full type count, not by EXPANSION_CHOICES, so the Top Rider still gets its name
// for the label although the list does not offer it.
const char *InputDlg_ExpansionDeviceName(int type)
{
    return type >= 0 && type < EXP_DEVICE_TYPE_COUNT ? EXPANSION_DEVICE_NAMES[type] : "";
}

// ---- DWBDIALOG: one binding ------------------------------------------------------------------

static struct {
    // Points into the caller's records and is edited in place. There is no working copy, so
    // closing the window keeps what was entered and nothing can be cancelled.
    ButtonBinding *binding;                  // the record being edited
    PlatDlg *window;                         // null once the window is gone
    // May be null. Otherwise it is disabled while the capture runs and enabled again afterwards,
    // if it still exists.
    PlatDlg *owner;
    bool firstInput;                         // the next input replaces the whole binding
    char title[129];                         // the button's caption
} capture;

// Appends one alternative in readable form. A kind that is neither keyboard nor joystick appends
// nothing, though the caller has already written the comma before it.
static void InputDlg_AppendText(std::string &text, const ButtonBinding *binding, uint32_t i)
{
    char part[64] = "";
    if (binding->kind[i] == BINDING_KIND_KEYBOARD) {
        char name[16];
        // The name lookup sees the low byte of the code, while the fallback prints the whole code
        // padded to three digits: an unnamed key 7 reads "KB: 007".
        if (PlatKey_Name(binding->code[i] & 0xFF, name, sizeof name))
            std::snprintf(part, sizeof part, "KB: %s", name);
        else
            std::snprintf(part, sizeof part, "KB: %03d", binding->code[i]);
    } else if (binding->kind[i] == BINDING_KIND_JOYSTICK) {
        // The axis bit is tested before the hat bit, and a code with neither is a button. On
        // device 0, low bits 1 with the axis and negative bits read "JS 0 axis y-"; low bits 0x12
        // with the hat bit read "JS 0 hat 1:2"; a plain 3 reads "JS 0 button 3".
        uint16_t code = binding->code[i];
        int used = std::snprintf(part, sizeof part, "JS %d ", binding->device[i]);
        if (code & JOY_CODE_AXIS) {
            static const char *const AXES[4] = {"x", "y", "z", "?"};
            std::snprintf(part + used, sizeof part - used, "axis %s%s", AXES[code & 3],
                          (code & JOY_CODE_AXIS_NEGATIVE) ? "-" : "+");
        } else if (code & JOY_CODE_HAT) {
            // Two fields of two bits: the hat's number sits in bits 4-5, its direction in bits
            // 0-1.
            std::snprintf(part + used, sizeof part - used, "hat %d:%d", (code >> 4) & 3,
                          code & 3);
        } else {
            std::snprintf(part + used, sizeof part - used, "button %d", code & 0x7F);
        }
    }
    text += part;
}

// Joins the alternatives with commas, as in "KB: 007, JS 0 button 3". The result comes from malloc
// and belongs to the caller, who releases it with free. An empty binding gives an allocated empty
// string; null means that the allocation failed.
char *InputDlg_DescribeBinding(const ButtonBinding *binding)
{
    std::string text;
    uint32_t count = Binding_Count(binding);
    for (uint32_t i = 0; i < count; i++) {
        if (i)
            text += ", ";
        InputDlg_AppendText(text, binding, i);
    }
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Redraws the text field from the record itself, so it has to be called after a change to the
// count, not before.
static void InputDlg_ShowDescription(PlatDlg *dlg)
{
    char *text = InputDlg_DescribeBinding(capture.binding);
    PlatCtl_SetText(dlg, INPUTDLG_CAPTURE_TEXT, text ? text : "");
    std::free(text);
}

// Kills the timer, gives the joysticks back to the main window, brings the grid to the
// front and destroys the capture window, which ends the capture's loop.
static void InputDlg_CloseCapture(PlatDlg *dlg)
{
    // A second call does nothing. This matters because one input can end the capture while other
    // events for the same window are still to come.
    if (!capture.window)
        return;
    // Cleared before the window is destroyed, so that the destroy branch of InputDlg_CaptureProc
    // finds it null and does not end the joystick capture a second time. Timer and key events
    // arriving from here on are ignored for the same reason.
    capture.window = nullptr;
    PlatDlg_KillTimer(dlg, INPUTDLG_CAPTURE_TIMER);
    Joy_EndCapture();
    if (capture.owner)
        PlatDlg_Focus(capture.owner);
    PlatDlg_Destroy(dlg);
}

// One new input. The first replaces the whole binding; the same input twice in a row
// finishes, and so does a fourth.
static void InputDlg_TakeInput(PlatDlg *dlg, uint8_t kind, uint8_t device, uint16_t code,
                               const PlatGuid *guid)
{
    // Works on the live record: the arrays are filled at index count, and the count is raised
    // afterwards, so an entry does not belong to the binding until the count covers it.
    ButtonBinding *b = capture.binding;
    // The old binding is dropped here and not when the window opens, so opening the capture and
    // closing it without any input leaves the binding as it was.
    if (capture.firstInput) {
        b->count = 0;
        capture.firstInput = false;
        if (kind == BINDING_KIND_KEYBOARD)
            InputDlg_ShowDescription(dlg);
    }
    uint32_t count = Binding_Count(b);
    // Keeps the writes below inside the record's fixed arrays when the binding is already full.
    if (count >= BINDING_MAX_ALTERNATIVES) {
        InputDlg_CloseCapture(dlg);
        return;
    }
    b->kind[count] = kind;
    b->device[count] = device;
    b->code[count] = code;
    // A key press comes without a GUID, and the slot's old value then stays in place.
    if (guid)
        b->guid[count] = *guid;
    // Compares with the entry just before, by kind, device number and code; the GUID is not looked
    // at. For A, A the second A is written to slot 1 but the count stays 1, so the binding is A
    // alone. For A, B, A the last A differs from B and becomes a third alternative.
    if (count > 0 && b->kind[count - 1] == kind && b->device[count - 1] == device &&
        b->code[count - 1] == code) {
        InputDlg_CloseCapture(dlg);
        return;
    }
    b->count = count + 1;
    // Filling the last slot ends the capture at once, without waiting for a repeated input.
    if (b->count == BINDING_MAX_ALTERNATIVES)
        InputDlg_CloseCapture(dlg);
    else
        InputDlg_ShowDescription(dlg);
}

// Feeds two sources into InputDlg_TakeInput: keys arrive as events, joystick inputs are polled on
// a timer. Both check capture.window first, since InputDlg_CloseCapture may already have run.
intptr_t InputDlg_CaptureProc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        // Set here, from inside the creation, so that the helpers and the guard in
        // InputDlg_CaptureBinding see an open capture from the first event on.
        capture.window = dlg;
        PlatDlg_SetTitle(dlg, capture.title);
        // Has to be paired with one Joy_EndCapture. Either InputDlg_CloseCapture or the destroy
        // branch makes that call, whichever finds capture.window still set.
        Joy_BeginCapture();
        PlatDlg_SetTimer(dlg, INPUTDLG_CAPTURE_TIMER, 25);
        InputDlg_ShowDescription(dlg);
        return 1;
    case PLAT_DLG_TIMER: {
        if (event->id != INPUTDLG_CAPTURE_TIMER || !capture.window)
            return 1;
        PlatGuid guid;
        uint8_t joystick;
        uint16_t code;
        // At most one joystick input is taken per tick. The three variables are read only when the
        // poll reports success.
        if (Joy_PollCapture(&guid, &joystick, &code))
            InputDlg_TakeInput(dlg, BINDING_KIND_JOYSTICK, joystick, code, &guid);
        return 1;
    }
    case PLAT_DLG_KEY:
        // Every key goes to the binding, Escape and Enter included: this window has no
        // OK or Cancel of its own.
        if (capture.window && event->code > 0 && event->code < 256)
            InputDlg_TakeInput(dlg, BINDING_KIND_KEYBOARD, 0, uint16_t(event->code), nullptr);
        return 1;
    case PLAT_DLG_COMMAND:
        if (event->id == INPUTDLG_CAPTURE_CLEAR) {
            // Empties the record at once and leaves the window open. firstInput is not touched: if
            // it is still set, the next input merely resets a count that is already zero. Clearing
            // and then closing leaves the control unbound.
            capture.binding->count = 0;
            InputDlg_ShowDescription(dlg);
        } else if (event->id == INPUTDLG_CAPTURE_CLOSE) {
            InputDlg_CloseCapture(dlg);
        }
        return 1;
    case PLAT_DLG_CLOSE:
        InputDlg_CloseCapture(dlg);
        return 1;
    case PLAT_DLG_DESTROY:
        if (capture.window) {                // gone with its owner
            // InputDlg_CloseCapture did not run in this case, so the joystick capture is ended
            // here. The window is already going away and must not be destroyed again.
            capture.window = nullptr;
            Joy_EndCapture();
        }
        return 1;
    default:
        return 0;
    }
}

// clang-format off
static const PlatControl InputCaptureControls[] = {
    // kind             id                       text     x    y    w    h  style
    { PLAT_CTL_STATIC,  0,                       "Press up to four keys or joystick inputs; "
                                                 "press the last one again to finish.",
                                                            8,   8, 344,  34, 0 },
    { PLAT_CTL_EDIT,    INPUTDLG_CAPTURE_TEXT,   "",        8,  46, 344,  22, PLAT_CS_READONLY },
    { PLAT_CTL_BUTTON,  INPUTDLG_CAPTURE_CLEAR,  "Clear", 196,  78,  76,  24, 0 },
    { PLAT_CTL_BUTTON,  INPUTDLG_CAPTURE_CLOSE,  "Close", 276,  78,  76,  24, 0 },
};
// clang-format on

const PlatDlgTemplate InputCaptureTemplate = {
    "DWBDIALOG", "DWB!", InputCaptureControls,
    (int)(sizeof InputCaptureControls / sizeof InputCaptureControls[0]), 360, 110,
};

// Edits one binding and returns when the capture window is gone. It behaves like a modal dialog
// but is built from a modeless one: the owner is disabled and a nested loop runs. A null binding,
// or a capture already open, makes the call do nothing, since there is just one capture state.
void InputDlg_CaptureBinding(PlatDlg *owner, const char *title, ButtonBinding *binding)
{
    if (!binding || capture.window)
        return;
    // The state has to be complete before the window is created, because the init event already
    // reads the title and the binding.
    capture.binding = binding;
    capture.owner = owner;
    // The text is copied, and cut at 128 characters if longer, so the caller's buffer need not
    // outlive the call.
    std::snprintf(capture.title, sizeof capture.title, "%s", title ? title : "");
    capture.firstInput = true;
    PlatDlg *dlg = PlatDlg_CreateModeless(&InputCaptureTemplate, InputDlg_CaptureProc, owner,
                                          nullptr);
    if (!dlg) {
        capture.window = nullptr;
        return;
    }
    if (owner)
        PlatDlg_Enable(owner, false);
    // Blocking here also keeps the record valid: for gamepads the binding lies in a local array of
    // InputDlg_ConfigurePort, further up the call stack.
    PlatDlg_RunUntilGone(dlg);
    capture.window = nullptr;
    // The owner can have been destroyed during the nested loop, so it is checked before it is
    // touched.
    if (owner && PlatDlg_IsAlive(owner))
        PlatDlg_Enable(owner, true);
}

// ---- Button grids ----------------------------------------------------------------------------

static struct {
    // Borrowed from the caller. Button number i of the dialog edits records[i], so the array must
    // have the order of the captions and stay valid until the dialog ends.
    ButtonBinding *records;
    int count;
    // Only the pointer is kept, so the string has to live as long as the dialog.
    const char *title;
    bool virtualGamepad;                     // GAMEPADDIALOG from a port's "Configure"
    int port;                                // its port (0, 1)
} grid;

// Serves all the button grids. The button's id selects the record, and InputDlg_CaptureBinding
// then changes that record directly, so closing the grid has no bindings left to store.
intptr_t InputDlg_GridProc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        PlatDlg_SetTitle(dlg, grid.title);
        if (grid.virtualGamepad) {
            char text[32];
            // Port 0 shows gamepads 1 and 3, port 1 shows 2 and 4. This replaces the captions in
            // the shared template, which are fixed when it is first built.
            std::snprintf(text, sizeof text, "Virtual Gamepad %d", grid.port + 1);
            PlatCtl_SetText(dlg, INPUTDLG_GAMEPAD_GROUP1, text);
            std::snprintf(text, sizeof text, "Virtual Gamepad %d", grid.port + 3);
            PlatCtl_SetText(dlg, INPUTDLG_GAMEPAD_GROUP2, text);
            PlatCtl_SetCheck(dlg, INPUTDLG_NO_FOUR_SCORE, (eoptions & EOPT_NO_FOUR_SCORE) != 0);
        }
        return 1;
    case PLAT_DLG_COMMAND:
        // The upper bound comes from the running grid's count, so an id beyond its records cannot
        // index past them.
        if (event->id >= INPUTDLG_GRID_FIRST && event->id < INPUTDLG_GRID_FIRST + grid.count) {
            char caption[129];
            // The button's own caption becomes the title of the capture window, which tells the
            // user which control is being bound.
            PlatCtl_GetText(dlg, event->id, caption, sizeof caption);
            InputDlg_CaptureBinding(dlg, caption, &grid.records[event->id - INPUTDLG_GRID_FIRST]);
        } else if (event->id == INPUTDLG_CLOSE || event->id == 2) {
            PlatDlg_End(dlg, 1);
        }
        return 1;
    case PLAT_DLG_CLOSE:
        PlatDlg_End(dlg, 1);
        return 1;
    case PLAT_DLG_DESTROY:
        // The checkbox is stored when the window is destroyed, so the Close button and closing the
        // window have the same effect. The other grids have no such checkbox and must leave the
        // option alone.
        if (grid.virtualGamepad) {
            if (PlatCtl_GetCheck(dlg, INPUTDLG_NO_FOUR_SCORE))
                eoptions |= EOPT_NO_FOUR_SCORE;
            else
                eoptions &= ~EOPT_NO_FOUR_SCORE;
        }
        return 1;
    default:
        return 0;
    }
}

// A grid of buttons with the given captions, count of them, `columns` to a row, starting
// at (x, y); then "Close". Widths and spacing in pixels.
struct GridLayout {
    std::vector<PlatControl> controls;
    std::vector<std::string> texts;          // keeps the captions alive
};

// Places buttons row by row with gaps of 4 pixels. `first` shifts only the ids, not the caption
// index. Ten captions in 2 columns of 94 by 24, with first = 10: button 5 lands in column 1, row
// 2, at x + 98, y + 56, with id INPUTDLG_GRID_FIRST + 15. The caption pointers are stored as they
// are, so the strings must outlive the layout.
static void InputDlg_AddButtons(GridLayout &layout, const char *const *captions, int first,
                                int count, int columns, int x, int y, int w, int h)
{
    for (int i = 0; i < count; i++) {
        int col = i % columns, row = i / columns;
        layout.controls.push_back({PLAT_CTL_BUTTON, INPUTDLG_GRID_FIRST + first + i,
                                   captions[i], x + col * (w + 4), y + row * (h + 4), w, h, 0});
    }
}

// ---- GAMEPADDIALOG ---------------------------------------------------------------------------

static const char *const GAMEPAD_BUTTON_NAMES[GAMEPAD_BUTTONS] = {
    "A", "B", "Select", "Start", "Up", "Down", "Left", "Right", "Turbo A", "Turbo B",
};

// Builds the template on the first call and returns the same one later. Both pads use the same
// captions, but the second starts its ids at GAMEPAD_BUTTONS, matching the joined array that
// InputDlg_ConfigurePort passes in.
static const PlatDlgTemplate *InputDlg_GamepadTemplate(void)
{
    static GridLayout layout;
    static PlatDlgTemplate tpl;
    if (layout.controls.empty()) {
        for (int pad = 0; pad < 2; pad++) {
            int x = 8 + pad * 216;
            layout.controls.push_back({PLAT_CTL_GROUP, INPUTDLG_GAMEPAD_GROUP1 + pad,
                                       pad ? "Virtual Gamepad 3" : "Virtual Gamepad 1", x, 8,
                                       208, 168, 0});
            InputDlg_AddButtons(layout, GAMEPAD_BUTTON_NAMES, pad * GAMEPAD_BUTTONS,
                                GAMEPAD_BUTTONS, 2, x + 8, 30, 94, 24);
        }
        layout.controls.push_back({PLAT_CTL_CHECK, INPUTDLG_NO_FOUR_SCORE,
                                   "Disable four-score emulation.", 8, 186, 300, 20, 0});
        layout.controls.push_back({PLAT_CTL_BUTTON, INPUTDLG_CLOSE, "Close", 356, 214, 76, 24,
                                   PLAT_CS_DEFAULT});
        // Taken after the last push_back: adding a control can move the vector's storage, and the
        // template would then point at freed memory.
        tpl = {"GAMEPADDIALOG", "Gamepad", layout.controls.data(), (int)layout.controls.size(),
               440, 246};
    }
    return &tpl;
}

// ---- POWERPADDIALOG, QUIZKINGDIALOG ----------------------------------------------------------

static const char *const NUMBER_NAMES[12] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
};

// Builds a plain numbered grid, sized from its rows and columns. Twelve buttons in 4 columns give
// 3 rows and a window of 252 by 180; six in 6 columns give one row and 372 by 92.
static const PlatDlgTemplate *InputDlg_NumberedTemplate(const char *name, int count,
                                                        int columns)
{
    static GridLayout layouts[2];
    static PlatDlgTemplate tpls[2];
    // The cache has one slot for 12 buttons and one for any other count. The first build in a slot
    // fixes its name and layout, so a further grid size would need a slot of its own.
    int which = count == 12 ? 0 : 1;
    GridLayout &layout = layouts[which];
    if (layout.controls.empty()) {
        InputDlg_AddButtons(layout, NUMBER_NAMES, 0, count, columns, 8, 8, 56, 40);
        // Rounds up, so that a last row that is only partly filled still gets its height.
        int rows = (count + columns - 1) / columns;
        int w = 8 + columns * 60 + 4, h = 8 + rows * 44 + 40;
        layout.controls.push_back(
            {PLAT_CTL_BUTTON, INPUTDLG_CLOSE, "Close", w - 84, h - 32, 76, 24, PLAT_CS_DEFAULT});
        tpls[which] = {name, name, layout.controls.data(), (int)layout.controls.size(), w, h};
    }
    return &tpls[which];
}

// ---- FKBDIALOG ---------------------------------------------------------------------------------

// The Family Keyboard's keys in the order of its key array, one row of the keyboard per
// line. The yen key shows three backslashes; the key right of "/" has no label.
// clang-format off
static const char *const FAMILY_KEYBOARD_NAMES[] = {
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "^", "\\\\\\", "STP",
    "ESC", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "@", "[", "RETURN",
    "CTR", "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", ":", "]", "KANA",
    "SHIFT", "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "", "SHIFT",
    "GRPH", "SPACE",
    "CLR", "INS", "DEL", "UP", "LEFT", "RIGHT", "DOWN",
};
// First key and length of each row as drawn.
static const int FAMILY_KEYBOARD_ROWS[][2] = {
    { 0, 8 }, { 8, 14 }, { 22, 14 }, { 36, 14 }, { 50, 13 }, { 63, 2 }, { 65, 7 },
};

// The Subor keyboard's keys in the order of its key array.
static const char *const SUBOR_KEYBOARD_NAMES[] = {
    "ESC", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "NUMLK", "`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=",
    "BKSP", "INS", "HOME", "PG UP", "PAUSE", "Num /", "Num *", "Num -",
    "TAB", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]",
    "ENTER", "DEL", "Key 50", "PG DN", "Num 7", "Num 8", "Num 9", "Num +",
    "CAPS", "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'",
    "Num 4", "Num 5", "Num 6",
    "SHIFT", "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "\\", "UP",
    "Num 1", "Num 2", "Num 3",
    "CTRL", "ALT", "SPACE", "LEFT", "DOWN", "RIGHT", "Num 0", "Num .", "Key 95",
};
// The first index and the length of each drawn row. Each row starts where the one before ends, and
// the last gives 87 + 9 = 96, so every caption is drawn once. A key added or moved means changing
// this table too.
static const int SUBOR_KEYBOARD_ROWS[][2] = {
    { 0, 13 }, { 13, 14 }, { 27, 8 }, { 35, 13 }, { 48, 8 }, { 56, 15 }, { 71, 16 },
    { 87, 9 },
};
// clang-format on
static_assert(sizeof FAMILY_KEYBOARD_NAMES / sizeof FAMILY_KEYBOARD_NAMES[0] == 72,
              "one caption per key of fkbmap");
static_assert(sizeof SUBOR_KEYBOARD_NAMES / sizeof SUBOR_KEYBOARD_NAMES[0] == 96,
              "one caption per key of suborkbmap");

// Draws each row as a grid with a single line, passing the row's start both as caption offset and
// as id offset. Key 8 of the Family Keyboard, "1", begins the second row and therefore edits
// record 8. As with the other templates, the result is built once and reused.
static const PlatDlgTemplate *InputDlg_KeyboardTemplate(const char *name,
                                                        const char *const *captions,
                                                        const int (*rows)[2], int rowCount,
                                                        int keyW, const char *remark)
{
    static GridLayout layouts[2];
    static PlatDlgTemplate tpls[2];
    // The dialog name picks the cache slot. Any name but "FKBDIALOG" shares the second, so a third
    // keyboard would need another slot.
    int which = std::strcmp(name, "FKBDIALOG") == 0 ? 0 : 1;
    GridLayout &layout = layouts[which];
    if (layout.controls.empty()) {
        int widest = 0, y = 8;
        for (int r = 0; r < rowCount; r++) {
            InputDlg_AddButtons(layout, captions + rows[r][0], rows[r][0], rows[r][1],
                                rows[r][1], 8, y, keyW, 24);
            widest = rows[r][1] > widest ? rows[r][1] : widest;
            y += 28;
        }
        // The longest row sets the width. For the Family Keyboard that is 14 keys of 52 pixels: 8
        // + 14 * 56 + 4 = 796. Its seven rows bring y to 204, the remark moves it to 244, and the
        // window becomes 280 high.
        int w = 8 + widest * (keyW + 4) + 4;
        if (remark) {
            // The remark stops 8 pixels short of the Close button's column. The pointer is stored,
            // so the text has to be a literal or live equally long.
            layout.controls.push_back({PLAT_CTL_STATIC, 0, remark, 8, y + 4, w - 100, 36, 0});
            y += 40;
        }
        layout.controls.push_back(
            {PLAT_CTL_BUTTON, INPUTDLG_CLOSE, "Close", w - 84, y + 4, 76, 24, PLAT_CS_DEFAULT});
        tpls[which] = {name, name, layout.controls.data(), (int)layout.controls.size(), w,
                       y + 36};
    }
    return &tpls[which];
}

// The grid templates by name; null for a name none has.
static const PlatDlgTemplate *InputDlg_FindGrid(const char *name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "GAMEPADDIALOG") == 0)
        return InputDlg_GamepadTemplate();
    if (std::strcmp(name, "POWERPADDIALOG") == 0)
        return InputDlg_NumberedTemplate("POWERPADDIALOG", 12, 4);
    if (std::strcmp(name, "QUIZKINGDIALOG") == 0)
        return InputDlg_NumberedTemplate("QUIZKINGDIALOG", 6, 6);
    if (std::strcmp(name, "FKBDIALOG") == 0)
        return InputDlg_KeyboardTemplate(
            "FKBDIALOG", FAMILY_KEYBOARD_NAMES, FAMILY_KEYBOARD_ROWS,
            (int)(sizeof FAMILY_KEYBOARD_ROWS / sizeof FAMILY_KEYBOARD_ROWS[0]), 52,
            "Remember to push the \"Scroll Lock\" key during emulation to enable Family "
            "Keyboard input.");
    if (std::strcmp(name, "SUBORKBDIALOG") == 0)
        return InputDlg_KeyboardTemplate(
            "SUBORKBDIALOG", SUBOR_KEYBOARD_NAMES, SUBOR_KEYBOARD_ROWS,
            (int)(sizeof SUBOR_KEYBOARD_ROWS / sizeof SUBOR_KEYBOARD_ROWS[0]), 56, nullptr);
    return nullptr;
}

// Shows one grid and returns when it is closed. An unknown dialog name, null records or a count of
// zero or less shows nothing and leaves the records unchanged.
static void InputDlg_RunGrid(PlatDlg *owner, const char *title, const char *dialogName,
                             ButtonBinding *records, int count, bool virtualGamepad, int port)
{
    const PlatDlgTemplate *tpl = InputDlg_FindGrid(dialogName);
    if (!tpl || !records || count <= 0)
        return;
    auto saved = grid;                       // a grid is never opened over another, but
    grid.records = records;                  // keep the state of one that might be
    grid.count = count;
    grid.title = title ? title : "";
    grid.virtualGamepad = virtualGamepad;
    grid.port = port;
    PlatDlg_RunModal(tpl, InputDlg_GridProc, owner, nullptr);
    grid = saved;
}

// The entry for grids that edit one contiguous array in place. Without the virtual gamepad flag,
// the procedure neither renames groups nor touches the four-score option.
void InputDlg_ShowButtonGrid(PlatDlg *owner, const char *title, const char *dialogName,
                             ButtonBinding *records, int count)
{
    InputDlg_RunGrid(owner, title, dialogName, records, count, false, 0);
}

// ---- INPUTCONFIG -------------------------------------------------------------------------------

static bool InputDlg_PortConfigurable(int type)
{
    return type == PORT_DEVICE_GAMEPAD || type == PORT_DEVICE_POWERPAD_A ||
           type == PORT_DEVICE_POWERPAD_B;
}

// The counterpart for the switch in InputDlg_ConfigureExpansion; both need the same set of types.
static bool InputDlg_ExpansionConfigurable(int type)
{
    return type == EXP_DEVICE_FAMILY_KEYBOARD || type == EXP_DEVICE_SUBOR_KEYBOARD ||
           type == EXP_DEVICE_QUIZKING || type == EXP_DEVICE_FAMILY_TRAINER_A ||
           type == EXP_DEVICE_FAMILY_TRAINER_B;
}

// This table and the next two share one index with activeInputType and UsrInputType: 0 and 1 are
// the ports, 2 is the expansion port.
static const int LIST_IDS[3] = {INPUTDLG_PORT1_LIST, INPUTDLG_PORT2_LIST,
                                INPUTDLG_EXPANSION_LIST};
static const int CONFIGURE_IDS[3] = {INPUTDLG_PORT1_CONFIGURE, INPUTDLG_PORT2_CONFIGURE,
                                     INPUTDLG_EXPANSION_CONFIGURE};
static const int LABEL_IDS[3] = {INPUTDLG_PORT1_LABEL, INPUTDLG_PORT2_LABEL,
                                 INPUTDLG_EXPANSION_LABEL};

static const char *InputDlg_DeviceName(int port, int type)
{
    return port < 2 ? InputDlg_PortDeviceName(type) : InputDlg_ExpansionDeviceName(type);
}

// "Configure" and the label follow the active type of the port (2: expansion).
static void InputDlg_ShowActive(PlatDlg *dlg, int port)
{
    // The label shows the active type while the list shows the user's own choice, so the two can
    // differ when a game has brought its own device. "Configure" works on what the label says.
    int type = activeInputType[port];
    PlatCtl_Enable(dlg, CONFIGURE_IDS[port], port < 2 ? InputDlg_PortConfigurable(type)
                                                      : InputDlg_ExpansionConfigurable(type));
    PlatCtl_SetText(dlg, LABEL_IDS[port], InputDlg_DeviceName(port, type));
}

// A choice in a list: the type becomes the user's and the active one. A device the
// loaded game's port cannot take is refused with a box, and the list goes back to the
// user's type.
static void InputDlg_Choose(PlatDlg *dlg, int port, int type)
{
    // Null means that the device is accepted. Otherwise the text is the reason, and it is put into
    // the message before either type has been changed.
    const char *refusal = HostInput_DeviceRefusal(port, type);
    if (refusal) {
        char text[320];
        std::snprintf(text, sizeof text, "%s cannot be attached: %s The %s keeps %s.",
                      InputDlg_DeviceName(port, type), refusal,
                      port == 0 ? "first port" : port == 1 ? "second port" : "expansion port",
                      InputDlg_DeviceName(port, activeInputType[port]));
        MsgLog_Add(text, 1);
        PlatUi_MessageBox("Input Configuration", text, PLAT_MB_OK, PLAT_MB_ICON_WARNING, false);
        PlatList_SetSel(dlg, LIST_IDS[port], UsrInputType[port]);
        return;
    }
    UsrInputType[port] = type;
    activeInputType[port] = type;
    InputDlg_ShowActive(dlg, port);
}

static void InputDlg_ConfigurePort(PlatDlg *dlg, int port)
{
    // Goes by the active type, the one on the label, and not by the selection in the list.
    int type = activeInputType[port];
    if (type == PORT_DEVICE_GAMEPAD) {
        // Pad p + 1 and pad p + 3 share the port (the four-player adapter).
        ButtonBinding pads[2 * GAMEPAD_BUTTONS];
        // The two pads of a port are not adjacent in GamePadConfig: port 0 uses entries 0 and 2,
        // port 1 uses 1 and 3. The grid needs one contiguous array, so they are joined here and
        // split again afterwards. The new bindings reach GamePadConfig once the grid has closed.
        std::memcpy(pads, GamePadConfig[port], sizeof GamePadConfig[port]);
        std::memcpy(pads + GAMEPAD_BUTTONS, GamePadConfig[port + 2], sizeof GamePadConfig[port]);
        InputDlg_RunGrid(dlg, PORT_DEVICE_NAMES[type], "GAMEPADDIALOG", pads,
                         2 * GAMEPAD_BUTTONS, true, port);
        std::memcpy(GamePadConfig[port], pads, sizeof GamePadConfig[port]);
        std::memcpy(GamePadConfig[port + 2], pads + GAMEPAD_BUTTONS, sizeof GamePadConfig[port]);
    } else if (type == PORT_DEVICE_POWERPAD_A || type == PORT_DEVICE_POWERPAD_B) {
        InputDlg_ShowButtonGrid(dlg, PORT_DEVICE_NAMES[type], "POWERPADDIALOG", powerpadsc[port],
                                12);
    }
}

// Hands the device's own key array to a grid. The count has to match both the array and the
// captions of the named template, since it bounds which buttons respond.
static void InputDlg_ConfigureExpansion(PlatDlg *dlg)
{
    int type = activeInputType[2];
    const char *title = InputDlg_ExpansionDeviceName(type);
    switch (type) {
    case EXP_DEVICE_FAMILY_KEYBOARD:
        InputDlg_ShowButtonGrid(dlg, title, "FKBDIALOG", fkbmap, 72);
        break;
    case EXP_DEVICE_SUBOR_KEYBOARD:
        InputDlg_ShowButtonGrid(dlg, title, "SUBORKBDIALOG", suborkbmap, 96);
        break;
    case EXP_DEVICE_QUIZKING:
        InputDlg_ShowButtonGrid(dlg, title, "QUIZKINGDIALOG", QuizKingButtons, 6);
        break;
    case EXP_DEVICE_FAMILY_TRAINER_A:
    case EXP_DEVICE_FAMILY_TRAINER_B:
        // Both sides of the Family Trainer share one set of 12 bindings and borrow the Power Pad's
        // grid, so a change made for A also applies to B.
        InputDlg_ShowButtonGrid(dlg, title, "POWERPADDIALOG", FTrainerButtons, 12);
        break;
    default:                                 // HyperShot, Mahjong, Top Rider: no dialog
        break;
    }
}

intptr_t InputDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event)
{
    switch (event->kind) {
    case PLAT_DLG_INIT:
        for (int port = 0; port < 3; port++) {
            int names = port < 2 ? PORT_DEVICE_TYPE_COUNT : EXPANSION_CHOICES;
            for (int type = 0; type < names; type++)
                PlatList_Add(dlg, LIST_IDS[port], InputDlg_DeviceName(port, type));
            int user = UsrInputType[port];
            // A user's type that the list does not offer, such as the Top Rider, leaves the list
            // without a selection.
            PlatList_SetSel(dlg, LIST_IDS[port], user >= 0 && user < names ? user : -1);
            InputDlg_ShowActive(dlg, port);
        }
        return 1;
    case PLAT_DLG_COMMAND:
        // The lists are tried before the buttons. A list's other notifications are consumed
        // without effect; a choice counts once it is confirmed and an entry is selected.
        for (int port = 0; port < 3; port++) {
            if (event->id == LIST_IDS[port]) {
                int type = PlatList_GetSel(dlg, LIST_IDS[port]);
                if (event->code == PLAT_N_SELENDOK && type >= 0)
                    InputDlg_Choose(dlg, port, type);
                return 1;
            }
        }
        switch (event->id) {
        case INPUTDLG_PORT1_CONFIGURE: InputDlg_ConfigurePort(dlg, 0); break;
        case INPUTDLG_PORT2_CONFIGURE: InputDlg_ConfigurePort(dlg, 1); break;
        case INPUTDLG_EXPANSION_CONFIGURE: InputDlg_ConfigureExpansion(dlg); break;
        case INPUTDLG_CLOSE:
        case 2:                              // Escape
            PlatDlg_End(dlg, 1);
            break;
        default: break;
        }
        return 1;
    case PLAT_DLG_CLOSE:
        PlatDlg_End(dlg, 1);
        return 1;
    default:
        return 0;
    }
}

// clang-format off
static const PlatControl InputConfigControls[] = {
    // kind             id                             text               x    y    w    h  style
    { PLAT_CTL_GROUP,   0,                             "Port 1",          8,   8, 384,  62, 0 },
    { PLAT_CTL_COMBO,   INPUTDLG_PORT1_LIST,           "",               16,  30, 160,  22, 0 },
    { PLAT_CTL_BUTTON,  INPUTDLG_PORT1_CONFIGURE,      "Configure",     184,  30,  80,  22, 0 },
    { PLAT_CTL_STATIC,  INPUTDLG_PORT1_LABEL,          "",              272,  33, 116,  18, 0 },
    { PLAT_CTL_GROUP,   0,                             "Port 2",          8,  78, 384,  62, 0 },
    { PLAT_CTL_COMBO,   INPUTDLG_PORT2_LIST,           "",               16, 100, 160,  22, 0 },
    { PLAT_CTL_BUTTON,  INPUTDLG_PORT2_CONFIGURE,      "Configure",     184, 100,  80,  22, 0 },
    { PLAT_CTL_STATIC,  INPUTDLG_PORT2_LABEL,          "",              272, 103, 116,  18, 0 },
    { PLAT_CTL_GROUP,   0,                             "Famicom Expansion Port",
                                                                          8, 148, 384,  62, 0 },
    { PLAT_CTL_COMBO,   INPUTDLG_EXPANSION_LIST,       "",               16, 170, 160,  22, 0 },
    { PLAT_CTL_BUTTON,  INPUTDLG_EXPANSION_CONFIGURE,  "Configure",     184, 170,  80,  22, 0 },
    { PLAT_CTL_STATIC,  INPUTDLG_EXPANSION_LABEL,      "",              272, 173, 116,  18, 0 },
    { PLAT_CTL_BUTTON,  INPUTDLG_CLOSE,                "Close",         316, 220,  76,  24, PLAT_CS_DEFAULT },
};
// clang-format on

const PlatDlgTemplate InputConfigTemplate = {
    "INPUTCONFIG", "Input Configuration", InputConfigControls,
    (int)(sizeof InputConfigControls / sizeof InputConfigControls[0]), 400, 252,
};

// Choices are written to the type arrays while the dialog is open, but the devices are attached
// once, after it closes. Without a loaded game there is nothing to attach to, and the choices
// simply stay stored.
void InputDlg_Show(PlatDlg *owner)
{
    if (PlatDlg_RunModal(&InputConfigTemplate, InputDlg_Proc, owner, nullptr) < 0)
        return;                              // not shown: nothing changed
    if (currentGame)
        HostInput_AttachDevices();
}
