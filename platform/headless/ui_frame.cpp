// Minimal body until the UI layer is built.
#include "platform/headless/headless_internal.h"

void PlatUiHeadless_Frame(void) {}
int PlatUiHeadless_MenuBarHeight(void) { return 0; }
int PlatUiHeadless_MenuBarHeightShown(void) { return 0; }
bool PlatUiHeadless_WantsKeyboard(void) { return false; }
void PlatUiHeadless_Reset(void) {}
