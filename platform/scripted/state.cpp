/*
 * Holds the state of one run in a single object and turns calls made to the platform into lines of
 * text on a pipe. An API function formats its arguments with the text helpers and builds a Record
 * from them. The Record writes the line, notes interface calls made after COM ended, and looks for
 * a scripted failure; the function then reads `failed` and `result` to decide what to return.
 * Names given to handles and memory stand in for addresses, so the lines are the same in each run.
 * The pipe and the failure counters have to be set up before the first Record is built.
 */
#include "state.h"

#include <unistd.h>
#include <cstdio>

namespace scripted::detail {

State& S()
{
    // Allocated once and not deleted, so the state can still be used while static objects are
    // being destroyed at exit.
    static State* state = new State;
    return *state;
}

// One record is one line: the kind, a space, the text. A newline inside the text becomes a space,
// or the reader would see two records. Nothing is buffered here, so lines already written outlive
// a crash.
static void WriteLine(char kind, const std::string& text)
{
    std::string line;
    line += kind;
    line += ' ';
    for (char c : text) {
        line += (c == '\n') ? ' ' : c;
    }
    line += '\n';
    if (S().pipe_fd < 0) {
        return;
    }
    const char* p = line.data();
    size_t left = line.size();
    // write may take only part of the line, so the rest is offered again; an error drops it
    // silently.
    while (left > 0) {
        ssize_t n = write(S().pipe_fd, p, left);
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void Log(const std::string& line) { WriteLine('C', line); }
void Fault(const std::string& text) { WriteLine('F', text); }
void WriteReport(char kind, const std::string& text) { WriteLine(kind, text); }

Record::Record(const std::string& name, const std::string& args)
{
    std::string entry = name + "(" + args + ")";
    Log(entry);
    State& s = S();
    // Only names with "::", the interface methods, count as faults after COM ended; plain
    // functions stay allowed.
    if (s.com_ended && name.find("::") != std::string::npos) {
        Fault(entry + " after CoUninitialize");
    }
    for (size_t i = 0; i < s.script.failures.size(); ++i) {
        const Failure& f = s.script.failures[i];
        // A pattern with a parenthesis is a prefix of the whole entry, otherwise it must equal the
        // name. "CoInitialize" matches just that function, while
        // "X::QueryInterface(IID_IMediaEvent" also matches a call with IID_IMediaEventEx.
        bool match = f.call.find('(') != std::string::npos ? entry.rfind(f.call, 0) == 0 : name == f.call;
        if (!match) {
            continue;
        }
        // Counters run parallel to script.failures, so failure_counts needs an entry for each. A
        // match is counted even if an earlier failure already decided this call; the first one to
        // apply supplies the result. Occurrence 0 fails each matching call, 2 only the second.
        int count = ++s.failure_counts[i];
        if (!failed && (f.occurrence == 0 || count == f.occurrence)) {
            failed = true;
            result = f.result;
        }
    }
}

std::string Num(LONGLONG value) { return std::to_string(value); }

std::string Hex(ULONGLONG value, int digits)
{
    char buf[32];
    // `digits` is a minimum width: 1024 with 4 gives 0x0400, and 0 pads nothing.
    std::snprintf(buf, sizeof(buf), "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return buf;
}

std::string Ptr(const void* pointer)
{
    if (pointer == nullptr) {
        return "0";
    }
    State& s = S();
    // An exact name wins over the ranges below, which name inner addresses by offset: 12 bytes
    // into DIB#1 is "DIB#1+12".
    auto named = s.names.find(pointer);
    if (named != s.names.end()) {
        return named->second;
    }
    const BYTE* p = static_cast<const BYTE*>(pointer);
    for (const auto& [start, dib] : s.dibs) {
        const BYTE* b = static_cast<const BYTE*>(start);
        if (p >= b && p < b + dib.size) {
            return p == b ? dib.name : dib.name + "+" + Num(p - b);
        }
    }
    for (const auto& [start, block] : s.task_memory) {
        const BYTE* b = static_cast<const BYTE*>(start);
        if (p >= b && p < b + block.size) {
            return p == b ? block.name : block.name + "+" + Num(p - b);
        }
    }
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    // Small values are integers passed as pointers and are logged as numbers. Other addresses
    // become "unknown", since the number would differ between runs.
    return value < 0x10000 ? "#" + Num(static_cast<LONGLONG>(value)) : "unknown";
}

std::string Str(LPCSTR text)
{
    if (text == nullptr) {
        return "0";
    }
    // A resource id in place of a string must not be dereferenced.
    if (reinterpret_cast<uintptr_t>(text) < 0x10000) {
        return "#" + Num(static_cast<LONGLONG>(reinterpret_cast<uintptr_t>(text)));
    }
    return scripted::Quote(text);
}

std::string WStr(LPCWSTR text)
{
    if (text == nullptr) {
        return "0";
    }
    std::string out = "\"";
    for (const WCHAR* p = text; *p != 0; ++p) {
        char16_t c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // Each UTF-16 unit is escaped by itself, so a surrogate pair gives two escapes.
            std::snprintf(buf, sizeof(buf), "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

#define KNOWN_GUID(name) \
    {                    \
        &name, #name     \
    }
// Known GUIDs are logged under their identifiers, which is also the text a scripted failure has to
// match; others appear in braces.
std::string Guid(REFGUID guid)
{
    static const std::pair<const GUID*, const char*> known[] = {
        KNOWN_GUID(IID_IUnknown),           KNOWN_GUID(IID_IPersist),        KNOWN_GUID(CLSID_FilterGraph),
        KNOWN_GUID(CLSID_SampleGrabber),    KNOWN_GUID(IID_IMediaFilter),    KNOWN_GUID(IID_IBaseFilter),
        KNOWN_GUID(IID_IFilterGraph),       KNOWN_GUID(IID_IGraphBuilder),   KNOWN_GUID(IID_IMediaControl),
        KNOWN_GUID(IID_IVideoWindow),       KNOWN_GUID(IID_IMediaEvent),     KNOWN_GUID(IID_IMediaEventEx),
        KNOWN_GUID(IID_IMediaSeeking),      KNOWN_GUID(IID_ISampleGrabber),  KNOWN_GUID(MEDIATYPE_Video),
        KNOWN_GUID(MEDIATYPE_Audio),        KNOWN_GUID(MEDIASUBTYPE_RGB24),  KNOWN_GUID(MEDIASUBTYPE_RGB32),
        KNOWN_GUID(FORMAT_VideoInfo),       KNOWN_GUID(FORMAT_WaveFormatEx), KNOWN_GUID(TIME_FORMAT_FRAME),
        KNOWN_GUID(TIME_FORMAT_MEDIA_TIME), KNOWN_GUID(GUID_NULL),
    };
    for (const auto& [g, name] : known) {
        if (IsEqualGUID(*g, guid)) {
            return name;
        }
    }
    char buf[64];
    std::snprintf(buf, sizeof(buf), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return buf;
}

std::string MessageName(UINT message)
{
    switch (message) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_SIZE: return "WM_SIZE";
    case WM_PAINT: return "WM_PAINT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_ERASEBKGND: return "WM_ERASEBKGND";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    default: return Hex(message, 4);
    }
}

std::string MessageArgs(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    return Join({Ptr(hwnd), MessageName(message), Num(static_cast<LONGLONG>(wparam)), Num(lparam)});
}

std::string Join(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& p : parts) {
        // The position, not the content, decides on the comma, so an empty first part still keeps
        // its place: "" and "a" give ",a".
        if (!out.empty() || &p != parts.begin()) {
            out += ",";
        }
        out += p;
    }
    return out;
}

void NameObject(const void* pointer, const std::string& name) { S().names[pointer] = name; }

void* NewHandle(const std::string& kind)
{
    // The allocation serves only as a unique address. Numbers count per kind from 1, giving HWND#1
    // and HDC#1 side by side.
    void* h = new char[16];
    NameObject(h, kind + "#" + Num(++S().handle_counts[kind]));
    return h;
}

InterfaceRefs* NewInterface(const std::string& name)
{
    // The deque keeps elements in place as it grows, so the returned pointer stays valid; the
    // state owns the entry.
    S().refs.push_back(InterfaceRefs{name, 0, 0});
    return &S().refs.back();
}

// Logs directly instead of through Record, so a scripted failure cannot stop it. An unknown or
// destroyed window yields 0.
LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    Log("send(" + MessageArgs(hwnd, message, wparam, lparam) + ")");
    auto w = S().windows.find(hwnd);
    if (w == S().windows.end() || w->second == nullptr) {
        return 0;
    }
    return w->second(hwnd, message, wparam, lparam);
}

void RunStep(const Step& step)
{
    switch (step.kind) {
    // Goes straight to the window procedure, past the message queue.
    case Step::kMessage: Send(S().main_window, step.message, step.wparam, step.lparam); break;
    case Step::kGraphEvents: QueueGraphEvents(step.events); break;
    case Step::kAction:
        if (step.action) {
            step.action();
        }
        break;
    }
}

void* TaskAlloc(size_t size)
{
    // The block is zeroed, and a size of 0 still gets one byte and so an address of its own; the
    // recorded size stays the one asked for.
    void* p = new BYTE[size == 0 ? 1 : size]();
    S().task_memory[p] = TaskBlock{"block#" + Num(++S().handle_counts["block"]), size, false};
    return p;
}

} // namespace scripted::detail
