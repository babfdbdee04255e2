/*
 * Brings up COM, then the main window; the first failure returns false.
 */
#include "framestepper.h"

static const CHAR kTitle[] = "Pictorn 3";

bool InitApplication(HINSTANCE hInstance, int nCmdShow)
{
    if (FAILED(CoInitialize(NULL))) {
        return false;
    }
    return CreateMainWindow(hInstance, nCmdShow, kTitle, MainWndProc);
}
