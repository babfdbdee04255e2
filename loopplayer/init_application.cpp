#include "loopplayer.h"

// loopplayer has no window of its own: stage 1 is COM alone.
bool InitApplication(HINSTANCE /*hInstance*/, int /*nCmdShow*/) { return SUCCEEDED(CoInitialize(NULL)); }
