/*
 * Starts COM before creating the main window; if COM fails, no window appears.
 */
#include "windowplayer.h"

static const CHAR kTitle[] = "Pictorn 2";

bool InitApplication(HINSTANCE hInstance, int nCmdShow)
{
    if (FAILED(CoInitialize(NULL))) {
        return false;
    }
    return CreateMainWindow(hInstance, nCmdShow, kTitle, MainWndProc);
}
