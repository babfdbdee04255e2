// How long a file takes to open, by its length and container: RenderFile and the first
// picture of a player, the switch to frame positions and the first grabbed frame of a frame
// stepper, for clips of 10 s, 10 min and 60 min in MP4, AVI and MPEG-PS. Each container's
// 60 min figures are divided by its 10 s ones from the same run. Run by hand:
//   platform_media_open_bench [--dir DIR] [--big] [--runs N]
// The clips are made once in DIR and kept (0.9 GB; --big adds 1080p ones, about 5 GB).
// open_bench_clips.h makes them, open_bench_figures.h measures, open_bench_report.h prints.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media.h"
#include "open_bench_clips.h"
#include "open_bench_figures.h"
#include "open_bench_report.h"
#include "platform_api.h"

namespace open_bench {
namespace {

constexpr int kDefaultRuns = 3;

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--dir DIR] [--big] [--runs N]\n"
                 "  --dir DIR  where the clips are made and kept (default %s)\n"
                 "  --big      also 1080p clips (about 5 GB more)\n"
                 "  --runs N   the median of N runs (default %d)\n",
                 program, PICTORN_OPEN_BENCH_DIR, kDefaultRuns);
    return 2;
}

struct Options {
    fs::path dir = PICTORN_OPEN_BENCH_DIR;
    std::vector<const Picture*> pictures = {&kSmall};
    int runs = kDefaultRuns;
};

// False on an argument it does not know or a count of runs below 1.
bool ParseArguments(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            options->dir = argv[++i];
        } else if (arg.rfind("--dir=", 0) == 0) {
            options->dir = arg.substr(std::strlen("--dir="));
        } else if (arg == "--runs" && i + 1 < argc) {
            options->runs = std::atoi(argv[++i]);
            if (options->runs < 1) return false;
        } else if (arg == "--big") {
            options->pictures.push_back(&kBig);
        } else {
            return false;
        }
    }
    return true;
}

// The folder made and named absolutely, so that no path handed to ffmpeg can read as an
// option or a protocol; false when it cannot be made.
bool MakeFolder(fs::path* dir) {
    std::error_code error;
    fs::create_directories(*dir, error);
    *dir = fs::absolute(*dir, error).lexically_normal();
    if (!fs::is_directory(*dir)) {
        std::fprintf(stderr, "cannot make the folder %s\n", dir->c_str());
        return false;
    }
    return true;
}

// Every clip measured, the medians of `runs` runs each.
std::vector<Row> MeasureAll(const std::vector<Clip>& clips, int runs) {
    std::vector<Row> rows;
    {
        // Once untimed: the libraries' first use (decoder tables, threads) is no file's cost.
        WarmCache(clips.front().path);
        Figures ignored;
        std::string why;
        Measure(clips.front().path, 1, &ignored, &why);
    }
    for (const Clip& clip : clips) {
        std::fprintf(stderr, "measuring %s\n", clip.path.c_str());
        Row row;
        row.clip = clip;
        WarmCache(clip.path);
        row.ok = Measure(clip.path, runs, &row.figures, &row.why);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace
}  // namespace open_bench

int main(int argc, char** argv) {
    using namespace open_bench;
    Options options;
    if (!ParseArguments(argc, argv, &options)) return Usage(argv[0]);
    if (!MakeFolder(&options.dir)) return 1;

    Clock::time_point start = Clock::now();
    std::vector<Clip> clips;
    if (!ProvideAll(options.dir, options.pictures, &clips)) return 1;
    Clock::time_point made = Clock::now();

    CoInitialize(nullptr);
    platform::media::RegisterClasses();
    platform::media::SetRendererFactory(WatchedFactory());
    const std::vector<Row> rows = MeasureAll(clips, options.runs);
    platform::media::SetRendererFactory({});
    CoUninitialize();
    Clock::time_point measured = Clock::now();

    PrintReport(rows, options.runs);
    std::printf("\nclips made or checked in %.0f s, measured in %.0f s\n", Milliseconds(made - start) / 1000,
                Milliseconds(measured - made) / 1000);
    for (const Row& row : rows)
        if (!row.ok) return 1;
    return 0;
}
