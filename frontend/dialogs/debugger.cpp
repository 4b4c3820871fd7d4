// The debugger and memory viewer windows.
// Minimal body until this module is built.
#include "frontend/dialogs/debugger.h"

void MemViewDlg_Update(void) {}
