#pragma once
// The input configuration dialogs: "Input Configuration" (INPUTCONFIG) chooses the device
// on each controller port and on the Famicom expansion port; the button grids
// (GAMEPADDIALOG, POWERPADDIALOG, QUIZKINGDIALOG, FKBDIALOG, SUBORKBDIALOG) bind each
// emulated button of a device; the capture window DWBDIALOG collects up to four keys or
// joystick inputs for one binding. The settings they change are those of
// frontend/host_input.h, which tolv98.cfg keeps.

#include <cstdint>

#include "frontend/keyboard_joysticks.h"
#include "platform/plat_dlg.h"

// Runs INPUTCONFIG (owner: a dialog, or null for the main window); afterwards, while a
// game is loaded, the devices are registered with the core at once.
void InputDlg_Show(PlatDlg *owner);
// Runs the button grid of that name over count records (button 300 + i edits record i),
// titled with the device's name. A name no grid has shows nothing and changes nothing.
void InputDlg_ShowButtonGrid(PlatDlg *owner, const char *title, const char *dialogName,
                             ButtonBinding *records, int count);
// Runs DWBDIALOG for one binding until it closes: the first input replaces the whole
// binding, up to four different inputs are collected, and the last input pressed a
// second time (or a fourth input) ends it.
void InputDlg_CaptureBinding(PlatDlg *owner, const char *title, ButtonBinding *binding);
// The text DWBDIALOG shows: "KB: Z, JS 0 button 3, ..." (newly allocated; the caller
// frees it with std::free). Null only when memory runs out.
char *InputDlg_DescribeBinding(const ButtonBinding *binding);

intptr_t InputDlg_Proc(PlatDlg *dlg, const PlatDlgEvent *event);
intptr_t InputDlg_GridProc(PlatDlg *dlg, const PlatDlgEvent *event);
intptr_t InputDlg_CaptureProc(PlatDlg *dlg, const PlatDlgEvent *event);

// The names the dialogs show for the device types ("" past the list).
const char *InputDlg_PortDeviceName(int type);
const char *InputDlg_ExpansionDeviceName(int type);

// Control ids.
enum {
    INPUTDLG_CLOSE = 1,
    // INPUTCONFIG
    INPUTDLG_PORT1_LIST = 104,
    INPUTDLG_PORT2_LIST = 105,
    INPUTDLG_PORT1_CONFIGURE = 106,
    INPUTDLG_PORT2_CONFIGURE = 107,
    INPUTDLG_EXPANSION_LIST = 110,
    INPUTDLG_EXPANSION_CONFIGURE = 111,
    INPUTDLG_PORT1_LABEL = 200,
    INPUTDLG_PORT2_LABEL = 201,
    INPUTDLG_EXPANSION_LABEL = 202,
    // Button grids
    INPUTDLG_GRID_FIRST = 300,               // button 300 + i edits record i
    INPUTDLG_GAMEPAD_GROUP1 = 100,           // "Virtual Gamepad %d", pad p + 1
    INPUTDLG_GAMEPAD_GROUP2 = 101,           // pad p + 3
    INPUTDLG_NO_FOUR_SCORE = 400,            // "Disable four-score emulation."
    // DWBDIALOG
    INPUTDLG_CAPTURE_TEXT = 100,
    INPUTDLG_CAPTURE_CLEAR = 200,
    INPUTDLG_CAPTURE_CLOSE = 201,
    INPUTDLG_CAPTURE_TIMER = 666,            // 25 ms joystick poll
};

extern const PlatDlgTemplate InputConfigTemplate;
extern const PlatDlgTemplate InputCaptureTemplate;
