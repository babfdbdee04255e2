/*
 * Prints the benchmark's results to standard output as one fixed-width table with a block of
 * ratios under it. PrintReport writes the legend and header, then a line per row, then hands the
 * same rows to PrintRatios. Header, rows and ratios share the width constants and the order of the
 * Column enum, so a ratio stands under the figure it belongs to.
 */
#include "open_bench_report.h"

#include <cstdio>

namespace open_bench {
namespace {

constexpr int kLabelWidth = 18;
constexpr int kLengthWidth = 7;
constexpr int kFramesWidth = 7;
// Wide enough for the longest column name, "stepper Render ms", at 17 characters.
constexpr int kColumnWidth = 17;

void PrintHeader() {
    std::printf("%-*s %-*s %*s", kLabelWidth, "container", kLengthWidth, "length", kFramesWidth, "frames");
    for (const char* name : kColumnNames) std::printf(" %*s", kColumnWidth, name);
    std::printf("\n");
}

// Three significant digits down to a microsecond, as the switch to frames is that short
// where the frame table is already there.
void PrintValue(double value) {
    // So 0.1234 prints as 0.123, 4.567 as 4.57 and 45.67 as 45.7; from 100 up the one decimal
    // stays.
    int decimals = value < 1 ? 3 : value < 10 ? 2 : 1;
    std::printf(" %*.*f", kColumnWidth, decimals, value);
}

std::string Label(const Clip& clip) { return clip.container + " " + clip.picture; }

void PrintRow(const Row& row) {
    std::printf("%-*s %-*s", kLabelWidth, Label(row.clip).c_str(), kLengthWidth, row.clip.length.c_str());
    if (!row.ok) {
        std::printf(" failed: %s\n", row.why.c_str());
        return;
    }
    std::printf(" %*lld", kFramesWidth, static_cast<long long>(row.figures.frames));
    for (double value : row.figures.values) PrintValue(value);
    // At 25 frames a second a 10 s clip should have 250 frames; the note appears only when the
    // graph reported another count.
    LONGLONG expected = static_cast<LONGLONG>(row.clip.seconds) * kFrameRate;
    if (row.figures.frames != expected) std::printf("  (%lld frames made)", static_cast<long long>(expected));
    std::printf("\n");
}

// Each container's longest clip against its 10 s one, column by column.
void PrintRatios(const std::vector<Row>& rows) {
    const Length& longest = Lengths().back();
    std::printf("\n%s / %s\n", longest.name, Lengths().front().name);
    for (const Row& base : rows) {
        if (base.clip.seconds != kBaseSeconds) continue;
        for (const Row& row : rows) {
            // The label joins container and picture size, so a clip is only compared with its own
            // short version, whatever the order of the rows.
            if (row.clip.seconds != longest.seconds || Label(row.clip) != Label(base.clip)) continue;
            std::printf("%-*s %-*s", kLabelWidth, Label(row.clip).c_str(), kLengthWidth, "");
            if (!row.ok || !base.ok) {
                std::printf(" -\n");
                continue;
            }
            // The cast keeps the division from truncating: 15000 frames over 250 gives 60.
            std::printf(" %*.0f", kFramesWidth, static_cast<double>(row.figures.frames) / base.figures.frames);
            for (int column = 0; column < kColumns; ++column) {
                double denominator = base.figures.values[column];
                // A memory growth can be zero or below, which gives no meaningful ratio; the dash
                // keeps later columns aligned.
                if (denominator > 0) {
                    PrintValue(row.figures.values[column] / denominator);
                } else {
                    std::printf(" %*s", kColumnWidth, "-");
                }
            }
            std::printf("\n");
        }
    }
}

}  // namespace

void PrintReport(const std::vector<Row>& rows, int runs) {
    std::printf(
        "median of %d runs, warm cache; FFmpeg open: avformat_open_input + avformat_find_stream_info;\n"
        "RenderFile and first picture on a player's graph; on framestepper's (an RGB24 grabber) its\n"
        "RenderFile, the frames switch (SetTimeFormat + GetAvailable) and first grab (SetPositions\n"
        "0..0, Run, EC_COMPLETE); RSS: peak growth of the process over one graph\n\n",
        runs);
    PrintHeader();
    for (const Row& row : rows) PrintRow(row);
    PrintRatios(rows);
}

}  // namespace open_bench
