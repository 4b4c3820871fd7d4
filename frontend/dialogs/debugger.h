#pragma once
// The debugger and memory viewer windows.
// Minimal body until this module is built: neither window is ever open.

// Refreshes an open memory viewer (once per main-loop pass).
void MemViewDlg_Update(void);
