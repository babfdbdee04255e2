#include "appframe.h"

LRESULT DrainGraphEvents(IMediaEventEx* pEvents, GRAPHCOMPLETEPROC lpfnOnComplete)
{
    if (pEvents == NULL) {
        return 0;
    }
    LONG lEventCode;
    LONG_PTR lParam1;
    LONG_PTR lParam2;
    // A time-out of 0 never waits: an empty queue fails the call at once and ends the drain.
    while (SUCCEEDED(pEvents->GetEvent(&lEventCode, &lParam1, &lParam2, 0))) {
        pEvents->FreeEventParams(lEventCode, lParam1, lParam2);
        if (lEventCode == EC_COMPLETE && !lpfnOnComplete()) {
            break;
        }
    }
    return 0;
}
