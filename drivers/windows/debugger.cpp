// The debugger and memory viewer windows.
// Minimal body until this module is built.
#include "drivers/windows/debugger.h"

void MemViewDlg_Update(void) {}
