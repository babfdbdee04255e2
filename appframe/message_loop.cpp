/*
 * Pumps the calling thread's messages until GetMessageA returns 0 on WM_QUIT.
 */
#include "appframe.h"

void RunMessageLoop()
{
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
