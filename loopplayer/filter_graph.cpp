/*
 * Renders the chosen file into the graph; no choice means false.
 */
#include "loopplayer.h"

bool BuildFilterGraph()
{
    WCHAR szPath[MAX_PATH];
    if (!ChooseVideoFile(NULL, szPath)) {
        return false;
    }
    return SUCCEEDED(g_pGraphBuilder->RenderFile(szPath, NULL));
}
