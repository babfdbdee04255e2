// What the scripted platform keeps during one run, and the helpers that log calls.
#pragma once

#include "scripted.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace scripted::detail {

// One interface of one object: the references handed out through it and given back.
struct InterfaceRefs {
    std::string name;
    long handed = 0;
    long released = 0;
};

struct Dib {
    std::string name;
    BYTE* bits = nullptr;
    size_t size = 0;
    bool deleted = false;
};

struct TaskBlock {
    std::string name;
    size_t size = 0;
    bool freed = false;
};

struct State {
    Script script;
    int pipe_fd = -1;
    std::vector<int> failure_counts;
    size_t next_step = 0;
    std::deque<MSG> posted;
    bool quit = false;
    std::deque<GraphEvent> graph_queue;
    std::vector<GraphEvent> taken; // by GetEvent, not yet freed
    HWND notify_window = nullptr;
    UINT notify_message = 0;
    LONG_PTR notify_data = 0;
    std::map<std::string, WNDPROC> classes;
    std::map<HWND, WNDPROC> windows;
    HWND main_window = nullptr;
    std::map<const void*, std::string> names;
    std::map<std::string, int> handle_counts;
    std::deque<InterfaceRefs> refs;                 // stable addresses
    std::map<const void*, Dib> dibs;                // by the pixel memory's address
    std::map<const void*, const void*> bitmap_bits; // HBITMAP -> its pixel memory
    std::map<const void*, TaskBlock> task_memory;
    std::vector<std::string> faults;
    int com_inits = 0;
    bool com_ended = false;
    DWORD last_error = 0;
    DWORD dialog_error = 0;
    ATOM next_atom = 0xC000;
};

State& S();

void Log(const std::string& line);
void Fault(const std::string& text);
// One line of the run's report to the parent: 'R' reference problem, 'E' exit code.
void WriteReport(char kind, const std::string& text);

// Logs name(args) and tells whether the script fails this call, and with what.
struct Record {
    Record(const std::string& name, const std::string& args);
    bool failed = false;
    LONGLONG result = 0;
};

std::string Num(LONGLONG value);
std::string Hex(ULONGLONG value, int digits = 0);
std::string Ptr(const void* pointer);
std::string Str(LPCSTR text);
std::string WStr(LPCWSTR text);
std::string Guid(REFGUID guid);
std::string MessageName(UINT message);
std::string MessageArgs(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
std::string Join(std::initializer_list<std::string> parts);

void* NewHandle(const std::string& kind);
void NameObject(const void* pointer, const std::string& name);
InterfaceRefs* NewInterface(const std::string& name);

// What the platform itself does: send a message to a window procedure, run a step.
LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void RunStep(const Step& step);
void* TaskAlloc(size_t size);

// Created by CoCreateInstance.
HRESULT CreateFilterGraph(REFIID riid, void** ppv);
HRESULT CreateSampleGrabber(REFIID riid, void** ppv);

} // namespace scripted::detail
