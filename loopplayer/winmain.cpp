/*
 * Plays only after a full startup, but releases interfaces before leaving COM regardless.
 */
#include "loopplayer.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/, int nCmdShow)
{
    if (RunStartupStages(hInstance, nCmdShow)) {
        PlayLoop();
    }
    ReleaseDirectShow();
    UninitApplication();
    return 0;
}
