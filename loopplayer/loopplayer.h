// loopplayer: plays one file over and over in the renderer's own window.
#pragma once

#include "appframe.h"

extern IGraphBuilder* g_pGraphBuilder;
extern IMediaControl* g_pMediaControl;
extern IMediaEvent* g_pMediaEvent;
extern IMediaSeeking* g_pMediaSeeking;

// Blocks in the graph's completion wait and rewinds after each one, until anything else.
void PlayLoop();
