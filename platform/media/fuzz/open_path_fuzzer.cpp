// The media open path as framestepper drives it, on bytes from a fuzzer: the input's first
// byte names a file (input.avi, input.png, input ...) and the rest becomes it; RenderFile
// opens it with a buffered one-shot RGB24 grabber in the graph; a few frame steps and a few
// seeks chosen by the file's last bytes follow, then everything is released.
// The graph gets the headless renderers: no window, no sound server.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "graph_handles.h"
#include "media.h"
#include "platform_api.h"

namespace {

using open_path_fuzz::Outcome;

// Small caps keep an input to a few seconds even when the graph never answers.
constexpr int kFrameSteps = 4;
constexpr int kSeeks = 3;
constexpr std::chrono::milliseconds kDefaultSegmentWait{2000};
// A segment in media time (no frame table): two frames at 25 per second, in 100 ns units.
constexpr LONGLONG kTimeSegment = 800000;
// A seek's place is a fraction of the available range, read as two bytes.
constexpr unsigned kPlaceSteps = 65536;

// The input's last bytes, read backwards: the file keeps them, so a mutation can change
// the choices without moving the container's header.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    unsigned Place() {
        unsigned high = Byte();
        return high << 8 | Byte();
    }

private:
    unsigned Byte() { return left_ ? data_[--left_] : 0; }

    const std::uint8_t* data_;
    std::size_t left_;
};

// Where `place` of kPlaceSteps falls in [earliest, latest], without overflow for any range
// a damaged file may claim.
LONGLONG PositionIn(LONGLONG earliest, LONGLONG latest, unsigned place) {
    if (latest <= earliest) return earliest;
    __int128 range = static_cast<__int128>(latest) - earliest;
    return static_cast<LONGLONG>(earliest + range * place / (kPlaceSteps - 1));
}

// Both are set between inputs only, on the driver's thread.
std::chrono::milliseconds& SegmentWait() {
    static std::chrono::milliseconds wait = kDefaultSegmentWait;
    return wait;
}

Outcome& Last() {
    static Outcome last;
    return last;
}

// framestepper's graph, its classes made by the media module directly (graph_handles.h).
struct Session {
    pictorn_testing::GraphHandles graph;
    bool frames = false;
    LONGLONG earliest = 0, latest = 0;
    pictorn_testing::GrabbedPicture picture;

    bool Create() { return graph.Create(true, pictorn_testing::ClassSource::kMediaModule) == S_OK; }

    // framestepper's set-up after RenderFile; each call may fail and the rest goes on.
    void Prepare() {
        frames = graph.StepInFrames() == S_OK;
        if (graph.seeking->GetAvailable(&earliest, &latest) != S_OK) earliest = latest = 0;
        graph.ConnectedPicture(&picture);
    }

    // One segment: a frame, or a short stretch of media time.
    bool PlayAt(LONGLONG current) {
        ++Last().segments;
        LONGLONG stop = current;
        if (!frames) stop = static_cast<__int128>(latest) - current > kTimeSegment ? current + kTimeSegment : latest;
        if (graph.PlaySegment(current, stop) != S_OK) return true;  // refused: the graph stays as it was
        if (!AwaitEnd()) return false;
        ++Last().completed;
        TakePicture();
        return true;
    }

    // EC_COMPLETE within the cap; false on a stream error or when the time ran out.
    bool AwaitEnd() { return graph.WaitForEnd(SegmentWait()) == EC_COMPLETE; }

    void TakePicture() {
        LONG needed = 0;
        graph.grabber->GetCurrentBuffer(&needed, nullptr);
        if (!picture.bits.empty()) graph.Grab(&picture);
    }
};

void Play(const std::string& path, Choices& choices) {
    Session session;
    if (!session.Create()) {
        std::fprintf(stderr, "open path fuzzer: the graph or the grabber could not be made\n");
        std::abort();
    }
    if (FAILED(session.graph.Render(path))) return;
    Last().rendered = true;
    session.Prepare();
    LONGLONG current = session.earliest;
    if (FAILED(session.graph.control->Run())) return;
    if (!session.PlayAt(current)) return;
    // Frame steps as framestepper makes them: one on, back to the earliest after the latest.
    for (int step = 0; step < kFrameSteps; ++step) {
        current = current < session.latest ? current + 1 : session.earliest;
        if (!session.frames) current = PositionIn(session.earliest, session.latest, choices.Place());
        if (!session.PlayAt(current)) return;
    }
    for (int seek = 0; seek < kSeeks; ++seek) {
        if (!session.PlayAt(PositionIn(session.earliest, session.latest, choices.Place()))) return;
    }
}

// A private folder for the input file, under $TMPDIR (a driver's own folder) or /tmp, and
// the file last written there; both removed when the process ends.
struct InputPlace {
    std::string folder;
    std::string file;
};

InputPlace& Input() {
    static InputPlace place;
    return place;
}

void RemoveInputFolder() {
    if (!Input().file.empty()) unlink(Input().file.c_str());
    rmdir(Input().folder.c_str());
}

bool Start() {
    if (FAILED(CoInitialize(nullptr))) return false;
    // The path reaches RenderFile read as UTF-8: a folder that is not ASCII may not be, and is not taken.
    const char* tmp = std::getenv("TMPDIR");
    std::string_view folder = tmp && *tmp ? tmp : "/tmp";
    if (std::any_of(folder.begin(), folder.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        folder = "/tmp";
    std::string pattern = std::string(folder) + "/pictorn-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    Input().folder = pattern;
    std::atexit(RemoveInputFolder);
    return true;
}

// The file the input names, written with the input's bytes after the first; the one of the
// input before is removed, so the folder holds one file.
bool WriteInput(const std::uint8_t* data, std::size_t size, std::string* path) {
    std::string_view extension = open_path_fuzz::ExtensionOf(size ? data[0] : 0);
    *path = Input().folder + "/input";
    if (!extension.empty()) (*path += '.') += extension;
    if (!Input().file.empty() && Input().file != *path) unlink(Input().file.c_str());
    Input().file = *path;
    int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    std::size_t done = size ? 1 : 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && done == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = Start();
    std::string path;
    if (!started || !WriteInput(data, size, &path)) {
        std::fprintf(stderr, "open path fuzzer: cannot write the input under %s\n",
                     Input().folder.empty() ? "$TMPDIR or /tmp" : Input().folder.c_str());
        std::abort();
    }
    // The first byte is the name's: the choices come from the file's own last bytes.
    Choices choices(size ? data + 1 : data, size ? size - 1 : 0);
    Last() = Outcome();
    Play(path, choices);
    return 0;
}

namespace open_path_fuzz {

Outcome LastOutcome() { return Last(); }

void SetSegmentWait(std::chrono::milliseconds wait) { SegmentWait() = wait; }

}  // namespace open_path_fuzz
