// RenderFile: what it builds for each kind of file, and how it fails.
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include "graph_fixture.h"
#include "kernel.h"

namespace media_test {
namespace {

// Holds the grabber's type with its format block copied out, so the header can be read after the
// allocated block is freed.
struct ConnectedType {
    AM_MEDIA_TYPE type;
    VIDEOINFOHEADER vih;
};

// Gets the connected type and copies its VIDEOINFOHEADER. The caller owns the format block that
// comes with the type, so it is freed here and the pointer nulled, which keeps a later user from
// reading or freeing it again. False means that no type could be had, as when the grabber is not
// connected.
bool Connected(Graph& graph, ConnectedType* out) {
    if (graph.grabber->GetConnectedMediaType(&out->type) != S_OK) return false;
    EXPECT_EQ(sizeof(VIDEOINFOHEADER), out->type.cbFormat);
    std::memcpy(&out->vih, out->type.pbFormat, sizeof out->vih);
    CoTaskMemFree(out->type.pbFormat);
    out->type.pbFormat = nullptr;
    return true;
}

TEST_F(MediaTest, GrabberConnectsAsBottomUpRgb24WithPaddedRows) {
    for (const Clip& clip : ContainerClips()) {
        SCOPED_TRACE(clip.name);
        Graph graph;
        graph.Create(true);
        ASSERT_EQ(S_OK, graph.Render(ClipPath(clip)));
        ConnectedType connected;
        ASSERT_TRUE(Connected(graph, &connected));
        EXPECT_EQ(MEDIATYPE_Video, connected.type.majortype);
        EXPECT_EQ(MEDIASUBTYPE_RGB24, connected.type.subtype);
        EXPECT_EQ(FORMAT_VideoInfo, connected.type.formattype);
        const BITMAPINFOHEADER& bih = connected.vih.bmiHeader;
        EXPECT_EQ(clip.width, bih.biWidth);
        EXPECT_EQ(clip.height, bih.biHeight) << "positive: rows bottom-up";
        EXPECT_EQ(24, bih.biBitCount);
        EXPECT_EQ(1, bih.biPlanes);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), bih.biCompression);
        // Rounds the row up to a multiple of four bytes: 162 pixels give 486, plus 3 is 489, and
        // clearing the two low bits leaves 488.
        ULONG stride = (static_cast<ULONG>(clip.width) * 3 + 3) & ~3u;
        EXPECT_EQ(stride * clip.height, connected.type.lSampleSize);
        EXPECT_EQ(stride * clip.height, bih.biSizeImage);
        // In 100-nanosecond units: 40 ms a frame, or 25 frames a second.
        EXPECT_EQ(400000, connected.vih.AvgTimePerFrame);
    }
}

TEST_F(MediaTest, GrabberWantingAnotherTypeIsLeftOutAndVideoStillPlays) {
    Graph graph;
    graph.Create(true);
    AM_MEDIA_TYPE type;
    std::memset(&type, 0, sizeof type);
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB32;
    ASSERT_EQ(S_OK, graph.grabber->SetMediaType(&type));
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[0])));
    // Render returned S_OK although the grabber is not connected, so the frames below have to
    // reach the renderer without it.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, graph.grabber->GetConnectedMediaType(&type));
    ASSERT_EQ(S_OK, graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
    LONGLONG current = 3, stop = 5;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    ASSERT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    EXPECT_EQ((std::vector<int>{3, 4, 5}), Recorded().drawn);
}

TEST_F(MediaTest, FilesThatCannotBeRenderedFailWithThePlatformsCodes) {
    std::string dir = ClipDirectory();
    // The temporary streams close at the end of their statements, so the contents are written out
    // before a graph opens them.
    std::ofstream(dir + "/notes.avi") << "not a video at all, just some words in a file\n";
    std::ofstream(dir + "/empty.mov");
    std::string unreadable = dir + "/unreadable.avi";
    std::ofstream(unreadable) << "x";
    chmod(unreadable.c_str(), 0);
    // Root can open a file whatever its permission bits say, so the unreadable file is checked
    // apart from the table and skipped for root.
    bool root = geteuid() == 0;
    struct Case {
        std::string path;
        // 0 accepts a failure of any kind; the other rows ask for the exact code, which tells a
        // missing file from a missing folder.
        HRESULT expected;
    } cases[] = {
        {dir + "/missing.avi", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {dir + "/no-such-dir/clip.avi", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {dir + "/notes.avi", VFW_E_UNKNOWN_FILE_TYPE},
        {dir + "/empty.mov", VFW_E_UNKNOWN_FILE_TYPE},
        {dir, E_ACCESSDENIED},
        {TruncatedCopy(ContainerClips()[6], 0.3), 0},  // mov without its index: any failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Graph graph;
        graph.Create(true);
        HRESULT hr = graph.Render(c.path);
        EXPECT_TRUE(FAILED(hr));
        if (c.expected) {
            EXPECT_EQ(c.expected, hr);
        }
        // A failed graph stays usable and harmless.
        LONGLONG earliest = 1, latest = 1;
        // The graph has no file, so asking for positions fails; Run still succeeds, yet no
        // completion follows.
        EXPECT_TRUE(FAILED(graph.seeking->GetAvailable(&earliest, &latest)));
        EXPECT_EQ(S_OK, graph.control->Run());
        EXPECT_EQ(0, NextEvent(graph.events, 0));
    }
    if (!root) {
        Graph graph;
        graph.Create(false);
        EXPECT_EQ(E_ACCESSDENIED, graph.Render(unreadable));
    }
}

// A path whose real form is too long for the program's buffer reaches the graph as the short
// aliases the dialog handed out: the graph opens the file behind them.
TEST_F(MediaTest, AFileNamedByShortAliasesRenders) {
    std::string real = ClipDirectory();
    const std::string hangul = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4";  // three syllables, none in code page 932
    // A syllable is 3 bytes in UTF-8 but one UTF-16 unit. 27 * 3 syllables make a folder name of
    // 243 bytes, within the usual limit of 255, and 81 units. Four levels with their slashes add 4
    // * 82 = 328 units, already more than MAX_PATH's 260.
    for (int level = 0; level < 4; ++level) {
        std::string folder;
        for (int i = 0; i < 27; ++i) folder += hangul;
        real += "/" + folder;
        ASSERT_TRUE(mkdir(real.c_str(), 0755) == 0 || errno == EEXIST) << real;
    }
    real += "/" + hangul + ".avi";
    {
        std::ifstream from(ClipPath(ContainerClips()[0]), std::ios::binary);
        std::ofstream to(real, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_GT(Utf16(real).size(), static_cast<size_t>(MAX_PATH)) << "the real path must not fit the program's buffer";
    const std::string aliased = platform::kernel::ShortPathOf(real);
    // Without these two checks the test could pass on a path that was not shortened, or one still
    // too long for the buffer.
    ASSERT_NE(aliased, real);
    ASSERT_LT(aliased.size(), static_cast<size_t>(MAX_PATH));
    Graph graph;
    graph.Create(true);
    EXPECT_TRUE(SUCCEEDED(graph.Render(aliased))) << aliased;
}

TEST_F(MediaTest, AudioOnlyFilePlaysWithoutConnectingTheGrabber) {
    Graph graph;
    graph.Create(true);
    ASSERT_EQ(S_OK, graph.Render(ClipPath(AudioOnlyClip())));
    AM_MEDIA_TYPE type;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, graph.grabber->GetConnectedMediaType(&type));
    // S_FALSE is a COM success code that means no here; SetTimeFormat then fails outright. The
    // graph stays in media time, so the 30000000 below is 3 seconds.
    EXPECT_EQ(S_FALSE, graph.seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_TRUE(FAILED(graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME)));
    LONGLONG earliest = 1, latest = 1;
    ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
    EXPECT_EQ(30000000, latest);
    // Starts at 2.5 of 3 seconds, which leaves 0.5 * 44100 = 22050 samples; the tolerance of 1500
    // is about 34 ms.
    LONGLONG current = 25000000;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &latest,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.events->WaitForCompletion(5000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    std::lock_guard<std::mutex> lock(Recorded().mutex);
    // Half a second of 44.1 kHz mono, as interleaved samples.
    EXPECT_NEAR(22050, Recorded().audio_samples, 1500);
}

TEST_F(MediaTest, WithoutSoundTheVideoPlaysAlone) {
    // Has to come before the graph is made, as it replaces the recording factory from SetUp. Video
    // is still recorded; just the audio renderer refuses to connect.
    platform::media::SetRendererFactory(NoSoundFactory());
    Graph graph;
    graph.Create(true);
    // A success code with a warning: it passes SUCCEEDED but is not S_OK, so a caller comparing
    // with S_OK would reject a file whose video plays.
    EXPECT_EQ(VFW_S_AUDIO_NOT_RENDERED, graph.Render(ClipPath(ContainerClips()[6])));
    ConnectedType connected;
    EXPECT_TRUE(Connected(graph, &connected));
    LONGLONG current = 0, stop = 2000000;
    ASSERT_EQ(S_OK, graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                AM_SEEKING_AbsolutePositioning));
    ASSERT_EQ(S_OK, graph.control->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph.events->WaitForCompletion(5000, &code));
    EXPECT_EQ(EC_COMPLETE, code);

    Graph audio_only;
    audio_only.Create(false);
    // With no video to fall back on, the same refusal fails the whole render, with the renderer's
    // own code.
    EXPECT_EQ(VFW_E_NO_AUDIO_HARDWARE, audio_only.Render(ClipPath(AudioOnlyClip())));
}

TEST_F(MediaTest, VideoWindowIsTheRenderersAndRefusesBeforeThereIsOne) {
    Graph graph;
    graph.Create(false);
    IVideoWindow* window = nullptr;
    // The interface is taken before a file is rendered and the same pointer is used afterwards, so
    // it has to pick up a renderer that appears later.
    ASSERT_EQ(S_OK, graph.builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, window->put_Owner(0));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, window->SetWindowPosition(0, 0, 10, 10));
    ASSERT_EQ(S_OK, graph.Render(ClipPath(ContainerClips()[0])));
    EXPECT_EQ(S_OK, window->put_WindowStyle(0x44000000));
    EXPECT_EQ(S_OK, window->SetWindowPosition(0, 0, 640, 480));
    LONG style = 0, left = 1, top = 1, width = 0, height = 0;
    EXPECT_EQ(S_OK, window->get_WindowStyle(&style));
    EXPECT_EQ(0x44000000, style);
    EXPECT_EQ(S_OK, window->GetWindowPosition(&left, &top, &width, &height));
    EXPECT_EQ(0, left);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    // QueryInterface added a reference, which has to be released before the variable is used again
    // for the second graph.
    window->Release();

    // Sound alone plays under a window of the renderer all the same (black, or the cover art).
    Graph audio_only;
    audio_only.Create(false);
    ASSERT_EQ(S_OK, audio_only.Render(ClipPath(AudioOnlyClip())));
    ASSERT_EQ(S_OK, audio_only.builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    EXPECT_EQ(S_OK, window->put_Owner(0));
    window->Release();
}

TEST_F(MediaTest, BrokenFilesPlayWhatDecodesAndNeverHang) {
    const Clip& avi = ContainerClips()[0];
    // Offsets inside the AVI headers: 'avih' width and height, the stream's rate fields and
    // the picture size in its format block.
    struct Case {
        // Patches are pairs of an offset and the bytes to put there. The literals containing zero
        // bytes are given a length, or std::string would stop at the first zero.
        std::string path;
        // False allows either outcome: the copy may be refused, or it may render and must then
        // step like the others.
        bool must_render;
    } cases[] = {
        {TruncatedCopy(ContainerClips()[4], 0.6), true},
        {TruncatedCopy(avi, 0.5), true},
        {PatchedCopy(avi, "garbage.avi", {{6000, std::string(3000, '\x5a')}, {20000, std::string(4000, '\0')}}), true},
        {PatchedCopy(avi, "huge.avi",
                     {{64, std::string("\x60\xea\x00\x00\x60\xea\x00\x00", 8)},
                      {176, std::string("\x60\xea\x00\x00\x60\xea\x00\x00", 8)}}),
         false},
        {PatchedCopy(avi, "norate.avi", {{128, std::string(8, '\0')}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Graph graph;
        graph.Create(true);
        HRESULT hr = graph.Render(c.path);
        if (c.must_render) {
            ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        }
        if (FAILED(hr)) continue;
        graph.StepInFrames();
        LONGLONG earliest = 1, latest = 1;
        ASSERT_EQ(S_OK, graph.seeking->GetAvailable(&earliest, &latest));
        LONGLONG current = 0, stop = 0;
        graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
        ASSERT_EQ(S_OK, graph.control->Run());
        EXPECT_EQ(EC_COMPLETE, NextEvent(graph.events, 10000));
        for (LONGLONG frame : {latest / 2, latest, LONGLONG{1}}) {
            EXPECT_TRUE(StepTo(graph, frame)) << frame;
        }
    }
}

TEST_F(MediaTest, CorruptCopiesOfEveryContainerNeverCrashOrHang) {
    // The seed is fixed and std::mt19937 gives the same sequence on every platform, so the noise
    // that broke a copy can be made again.
    std::mt19937 random(11);
    int stepped = 0;
    for (const Clip& clip : ContainerClips()) {
        std::string source = ClipPath(clip);
        struct stat st;
        ASSERT_EQ(0, stat(source.c_str(), &st));
        for (int copy = 0; copy < 3; ++copy) {
            // Runs of noise past the first kilobyte, where the streams are.
            std::vector<std::pair<long, std::string>> edits;
            for (int run = 0; run < 8; ++run) {
                // Keeps the first 1024 bytes and stays clear of the end: for a 10000-byte file the
                // offsets run from 1024 to 8975, and the longest noise, 200 bytes, ends at 9174.
                // The file has to be larger than 2048 bytes for the modulus to give a valid range.
                long offset = 1024 + static_cast<long>(random() % static_cast<unsigned long>(st.st_size - 2048));
                std::string noise(1 + random() % 200, '\0');
                for (char& c : noise) c = static_cast<char>(random());
                edits.push_back({offset, noise});
            }
            std::string path = PatchedCopy(clip, "noisy-" + std::to_string(copy) + "-" + clip.name, edits);
            SCOPED_TRACE(path);
            Graph graph;
            graph.Create(true);
            if (FAILED(graph.Render(path))) continue;
            // Set by hand and not through StepInFrames, whose assertion would turn a refused frame
            // format into a test failure. Here a copy without usable video is simply passed over.
            graph.grabber->SetBufferSamples(TRUE);
            graph.grabber->SetOneShot(TRUE);
            // The video may be what the noise broke.
            if (FAILED(graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME))) continue;
            LONGLONG earliest = 0, latest = 0;
            if (FAILED(graph.seeking->GetAvailable(&earliest, &latest))) continue;
            // Counts the copies that got as far as frame positions. Without the check at the end,
            // the test would pass even if every copy were refused.
            ++stepped;
            LONGLONG current = latest / 3, stop = current;
            graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                        AM_SEEKING_AbsolutePositioning);
            ASSERT_EQ(S_OK, graph.control->Run());
            // Every request ends: a completion (or an abort), never silence.
            EXPECT_NE(0, NextEvent(graph.events, 10000));
            for (LONGLONG frame : {latest, LONGLONG{0}, latest / 2}) {
                current = frame;
                stop = frame;
                graph.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                            AM_SEEKING_AbsolutePositioning);
                EXPECT_NE(0, NextEvent(graph.events, 10000)) << frame;
            }
        }
    }
    // Most damaged copies still have pictures to step through.
    EXPECT_GE(stepped, 10);
}

TEST_F(MediaTest, AFileThatNamesOtherFilesIsNotFollowed) {
    // A playlist that calls itself a video: it must not make the graph read the clip it
    // names (nor anything else it could name: other files, addresses).
    std::string named;
    // The size test comes first because size() - 3 would wrap round for a shorter name. If several
    // clips match, the last one is used.
    for (const Clip& clip : RealLayoutClips())
        if (clip.name.size() > 3 && clip.name.compare(clip.name.size() - 3, 3, ".ts") == 0) named = ClipPath(clip);
    // With no clip to name, the playlist would fail for want of a target, and the refusal below
    // would prove nothing.
    ASSERT_FALSE(named.empty()) << "the tests make an MPEG-TS clip for a playlist to name";
    std::string path = ClipDirectory() + "/playlist.avi";
    std::ofstream(path) << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.2,\n" << named << "\n#EXT-X-ENDLIST\n";
    Graph graph;
    graph.Create(true);
    EXPECT_TRUE(FAILED(graph.Render(path)));
}

}  // namespace
}  // namespace media_test
