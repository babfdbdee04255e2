#include "appframe.h"

// No owner: the box stands alone even when the main window is open behind it.
void ShowStartupError(LPCSTR lpText) { MessageBoxA(NULL, lpText, kTextErrorCaption, MB_OK); }
