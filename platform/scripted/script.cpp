// The face's small pieces: building scripts, reading outcomes, helpers inside a run.
#include "state.h"

#include <cstdio>

namespace scripted {

using namespace detail;

// Only the fields of the chosen kind are filled in; the others keep the defaults of Step, and
// RunStep and GetMessageA pick what they read by kind.
Step Message(UINT message, WPARAM wparam, LPARAM lparam)
{
    Step s;
    s.kind = Step::kMessage;
    s.message = message;
    s.wparam = wparam;
    s.lparam = lparam;
    return s;
}

Step Events(std::vector<GraphEvent> events)
{
    Step s;
    s.kind = Step::kGraphEvents;
    s.events = std::move(events);
    return s;
}

Step Action(std::function<void()> action)
{
    Step s;
    s.kind = Step::kAction;
    s.action = std::move(action);
    return s;
}

ConnectedType Rgb24(LONG width, LONG height)
{
    ConnectedType t;
    t.majortype = MEDIATYPE_Video;
    t.subtype = MEDIASUBTYPE_RGB24;
    t.formattype = FORMAT_VideoInfo;
    // Rows of a DIB are padded to a multiple of 4 bytes: width 4 gives 12, width 5 gives 15
    // rounded up to 16.
    LONG row = (width * 3 + 3) / 4 * 4;
    // A negative height means a top-down image, so its absolute value is used for the size: 320 by
    // 240 gives 960 * 240 = 230400 bytes.
    t.lSampleSize = static_cast<ULONG>(row * (height < 0 ? -height : height));
    t.cbFormat = sizeof(VIDEOINFOHEADER);
    t.null_format = false;
    std::memset(&t.format, 0, sizeof(t.format));
    t.format.rcSource = {0, 0, width, height < 0 ? -height : height};
    t.format.rcTarget = t.format.rcSource;
    // In units of 100 ns, so 40 ms a frame or 25 frames a second.
    t.format.AvgTimePerFrame = 400000;
    t.format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    t.format.bmiHeader.biWidth = width;
    // Keeps its sign, unlike the rectangles above, because the sign tells the row order.
    t.format.bmiHeader.biHeight = height;
    t.format.bmiHeader.biPlanes = 1;
    t.format.bmiHeader.biBitCount = 24;
    t.format.bmiHeader.biCompression = BI_RGB;
    t.format.bmiHeader.biSizeImage = t.lSampleSize;
    return t;
}

Script& Script::Fail(std::string call, LONGLONG result, int occurrence)
{
    // Order matters when several entries match one call: Record takes the first that applies.
    failures.push_back(Failure{std::move(call), result, occurrence});
    return *this;
}

Script& Script::Name(const void* pointer, std::string name)
{
    names.emplace_back(pointer, std::move(name));
    return *this;
}

std::vector<std::string> Outcome::Matching(const std::string& fragment) const
{
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        if (c.find(fragment) != std::string::npos) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> Outcome::From(const std::string& start) const
{
    for (size_t i = 0; i < calls.size(); ++i) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test that does not scan the entry.
        if (calls[i].rfind(start, 0) == 0) {
            return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end());
        }
    }
    return {};
}

// Counts log entries, so a fragment found twice in one entry counts once.
int Outcome::Count(const std::string& fragment) const { return static_cast<int>(Matching(fragment).size()); }

void Note(const std::string& text) { Log("note: " + text); }

void QueueGraphEvents(const std::vector<GraphEvent>& events)
{
    State& s = S();
    for (const GraphEvent& e : events) {
        // Events are appended one by one, but the code below posts a single message for the whole
        // batch, so a program has to call GetEvent until it fails.
        s.graph_queue.push_back(e);
    }
    // The graph posts its notification when events are queued and someone asked for it.
    if (s.notify_window != nullptr && !events.empty()) {
        MSG msg = {};
        msg.hwnd = s.notify_window;
        msg.message = s.notify_message;
        msg.wParam = 0;
        msg.lParam = s.notify_data;
        s.posted.push_back(msg);
    }
}

// Changes the run's own copy of the script, so later GetClientRect and BeginPaint calls see the
// new size. No WM_SIZE is sent; a script that needs one adds it as a step.
void SetClientRect(const RECT& rc) { S().script.client_rect = rc; }

HINSTANCE ModuleHandle()
{
    // Made once per process, so repeated calls give the same handle and the same name in the log.
    static HINSTANCE module = [] {
        HINSTANCE h = static_cast<HINSTANCE>(NewHandle("HINSTANCE"));
        return h;
    }();
    return module;
}

HWND MainWindow() { return S().main_window; }

std::string Quote(const std::string& bytes)
{
    std::string out = "\"";
    // Unsigned, so that a byte such as 0x83 stays positive and prints as \x83 rather than as a
    // sign-extended number.
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace scripted
