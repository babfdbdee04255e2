// The start-up skeleton. It is defined here, in the header, because it calls the stages that
// each program defines for itself: compiled into the program, it needs nothing from the frame
// that the frame would need back from the program.
#pragma once

inline bool RunStartupStages(HINSTANCE hInstance, int nCmdShow)
{
    if (!InitApplication(hInstance, nCmdShow)) {
        ShowStartupError(kTextInitApplicationFailed);
        return false;
    }
    if (!InitDirectShow()) {
        ShowStartupError(kTextInitDirectShowFailed);
        return false;
    }
    if (!BuildFilterGraph()) {
        ShowStartupError(kTextBuildFilterGraphFailed);
        return false;
    }
    return true;
}
