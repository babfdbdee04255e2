#include "windowplayer.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int nCmdShow)
{
    if (RunStartupStages(hInstance, nCmdShow)) {
        // Not examined: the window stays up and closing it ends the program either way.
        g_pMediaControl->Run();
        RunMessageLoop();
    }
    ReleaseDirectShow();
    UninitApplication();
    return 0;
}
