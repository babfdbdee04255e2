#include "appframe.h"

// Unconditional, also after CoInitialize failed: the teardown is the same on every path.
bool UninitApplication()
{
    CoUninitialize();
    return true;
}
