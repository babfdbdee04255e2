// The scripted platform: a stand-in for the programs' own tests. It records every call with
// its arguments, answers as the test scripts it, fails any call on request, queues graph
// events, and checks that every reference it hands out comes back exactly once.
//
// Program globals are never reset, so each case runs in a fresh child process: RunWinMain and
// RunBody fork, run the script there, and hand back what happened.
#pragma once

#include "platform_api.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace scripted {

struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// One entry of the queue that GetMessageA reads, or of what a window receives while it is
// created or shown: a message to the main window, graph events to queue (the graph then
// posts its notification message once, when one is set), or any other action.
struct Step {
    enum Kind { kMessage, kGraphEvents, kAction };
    Kind kind = kMessage;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::vector<GraphEvent> events;
    std::function<void()> action;
};
Step Message(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
Step Events(std::vector<GraphEvent> events);
Step Action(std::function<void()> action);

// Fails a call: `call` is either a name as logged ("IMediaControl::Run") or, when it holds a
// parenthesis, the start of a logged entry ("IGraphBuilder::QueryInterface(IID_IMediaEvent").
// `occurrence` counts the matching calls from 1; 0 fails every one. The call then returns
// `result` (converted to its return type) and does nothing else: out values stay unwritten,
// except that a failed QueryInterface or CoCreateInstance nulls its pointer, as COM does.
struct Failure {
    std::string call;
    LONGLONG result;
    int occurrence;
};

// What ISampleGrabber::GetConnectedMediaType hands out. The format block is a copy of
// `format`, cut or zero-padded to cbFormat bytes, and allocated as task memory.
struct ConnectedType {
    GUID majortype;
    GUID subtype;
    GUID formattype;
    ULONG lSampleSize;
    ULONG cbFormat;
    bool null_format;
    VIDEOINFOHEADER format;
};
// A whole VIDEOINFOHEADER of 24-bit frames, lSampleSize one frame.
ConnectedType Rgb24(LONG width, LONG height);

struct Script {
    int show_command = SW_SHOWDEFAULT;
    std::string command_line;
    std::string current_directory = "C:\\Videos";     // GetCurrentDirectoryA, code page 932
    std::string chosen_file = "C:\\Videos\\clip.avi"; // GetOpenFileNameA, code page 932
    LONGLONG earliest = 0;                            // IMediaSeeking::GetAvailable
    LONGLONG latest = 249;
    ConnectedType connected = Rgb24(320, 240);
    LONG sample_bytes = -1;              // the grabber's kept sample; -1: one connected frame
    RECT client_rect = {0, 0, 624, 441}; // GetClientRect of every window
    LRESULT def_window_proc_result = 0;
    std::vector<GraphEvent> graph_events; // queued before the program starts, without notice
    // GetMessageA's queue. GetMessageA gives posted messages first (PostMessageA, the graph's
    // notifications), then 0 once PostQuitMessage was called, then the next message step,
    // running the other steps on the way; 0 again when the steps run out, so no run hangs.
    // DispatchMessageA calls the procedure of the window's class; what the platform itself
    // sends to a procedure (here, on create or show, and the WM_DESTROY of a destroyed window,
    // also from DefWindowProcA's WM_CLOSE) is logged as send(...).
    std::vector<Step> messages;
    std::vector<Step> sent_on_create; // inside CreateWindowExA, once the window exists
    std::vector<Step> sent_on_show;   // inside ShowWindow
    std::vector<Failure> failures;
    std::vector<std::pair<const void*, std::string>> names; // how pointers read in the log

    Script& Fail(std::string call, LONGLONG result, int occurrence = 1);
    Script& Name(const void* pointer, std::string name);
};

// Other answers: GetCurrentDirectoryA gives the length, or the size it would need and writes
// nothing; GetOpenFileNameA writes chosen_file, or fails when it does not fit nMaxFile or
// lStructSize is not the record's; GetEvent and WaitForCompletion fail with E_ABORT on an empty
// queue; GetCurrentBuffer copies the kept sample when the capacity holds it, and otherwise
// answers E_OUTOFMEMORY and leaves the size as it was; CreateDIBSection makes 24-bit bitmaps
// with real pixel memory.

// What a run left behind. Handles read HWND#1, HDC#2 ...; pixel memory DIB#1 (+offset); task
// memory block#1; GUIDs by their platform names; strings quoted, bytes outside printable
// ASCII as \xNN (code page 932) or \uNNNN (UTF-16).
struct Outcome {
    std::vector<std::string> calls; // every call, in order, with its arguments
    int exit_code = -1;             // what WinMain (or the body) returned
    bool finished = false;          // false: crashed or timed out, see abnormal
    std::string abnormal;
    std::vector<std::string> reference_problems; // "IMediaControl: handed out 1, released 2"
    std::vector<std::string> faults;             // other misuse of the platform

    // The calls that contain `fragment`, in order.
    std::vector<std::string> Matching(const std::string& fragment) const;
    // The calls from the first one that starts with `start` on (empty when none does).
    std::vector<std::string> From(const std::string& start) const;
    int Count(const std::string& fragment) const;
};

Outcome RunBody(const Script& script, std::function<int()> body);

// The script's start-up values, as the platform's start-up hands them to WinMain.
LPSTR CommandLine();
int ShowCommand();
HINSTANCE ModuleHandle();

// Defined here so that WinMain is the test's own reference, found in the program's library.
inline Outcome RunWinMain(const Script& script)
{
    return RunBody(script, [] { return WinMain(ModuleHandle(), nullptr, CommandLine(), ShowCommand()); });
}

// For bodies and actions, inside a run.
void Note(const std::string& text); // logged as "note: text"
void QueueGraphEvents(const std::vector<GraphEvent>& events);
void SetClientRect(const RECT& rc);
HWND MainWindow(); // the first window created, null before

// The log's own spelling of bytes, for building expected entries.
std::string Quote(const std::string& bytes);
// UTF-8 text as code page 932 bytes, converted by the C library, for expected texts.
std::string Cp932(const std::string& utf8);

} // namespace scripted
