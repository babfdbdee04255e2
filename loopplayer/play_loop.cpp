#include "loopplayer.h"

void PlayLoop()
{
    // Zero when GetAvailable leaves them unwritten: every rewind then goes to the start.
    LONGLONG llEarliest = 0;
    LONGLONG llLatest = 0;
    g_pMediaSeeking->GetAvailable(&llEarliest, &llLatest);

    HRESULT hr = g_pMediaControl->Run();
    LONG lEventCode = EC_COMPLETE;
    if (FAILED(hr)) {
        return;
    }
    // The graph keeps running after a completion, so the rewind alone plays the range again.
    // It follows every successful wait; only then does the event code end the loop.
    while (lEventCode == EC_COMPLETE) {
        if (FAILED(g_pMediaEvent->WaitForCompletion(static_cast<LONG>(INFINITE), &lEventCode))) {
            break;
        }
        if (FAILED(g_pMediaSeeking->SetPositions(&llEarliest, AM_SEEKING_AbsolutePositioning, &llLatest,
                                                 AM_SEEKING_AbsolutePositioning))) {
            break;
        }
    }
}
