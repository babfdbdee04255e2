// What the pictures a sync run showed say about it: their offsets from the audio clock, in
// milliseconds, summed up, and how that clock moved against the system's.
#pragma once

#include <vector>

#include "renderer_sync_observers.h"

namespace sync_bench {

struct Summary {
    double mean = 0, max = 0, p99 = 0;
};

struct SyncFigures {
    long shown = 0, replaced = 0, discarded = 0;
    long unplaced = 0;  // shown before their segment's first audio buffer: not measured
    // Per picture measured, in the order shown: the audio clock when shown minus its due time,
    // and the minutes since the first.
    std::vector<double> offsets;
    std::vector<double> at_minutes;
    double signed_mean = 0;
    Summary screen;    // of the offsets on screen
    Summary handoff;   // of the offsets at hand-off to the renderer
    Summary delay;     // from hand-off to screen
    double drift = 0;  // ms per minute
    // The picture furthest off on screen (valid when an offset was measured), its due time and
    // the clock's step there.
    PictureRecord worst;
    REFERENCE_TIME worst_due = 0;
    REFERENCE_TIME worst_step = 0;
    // The audio clock against the system's from one picture to the next: a step shows the
    // audio clock jumping, which moves every due time at once.
    REFERENCE_TIME largest_step = 0;
    REFERENCE_TIME first_clock = 0, last_clock = 0, first_system = 0, last_system = 0;
};

double Ms(REFERENCE_TIME t);

// The figures of the pictures a run handed on, placed on the clock by the audio's segments.
SyncFigures FiguresOf(const std::vector<PictureRecord>& pictures, ObservedAudioRenderer& audio);

}  // namespace sync_bench
