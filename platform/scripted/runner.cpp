// Each case in a child process of its own: the program's globals start fresh every time.
#include "state.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace scripted {

using namespace detail;

namespace {

// Limits the whole run of a case, not the wait for a single line.
constexpr int kTimeoutMs = 20000;

void Report()
{
    State& s = S();
    for (const InterfaceRefs& r : s.refs) {
        // Unequal in either direction is a problem: too few releases are a leak, too many an
        // over-release.
        if (r.handed != r.released) {
            WriteReport(
                'R', r.name + ": handed out " + std::to_string(r.handed) + ", released " + std::to_string(r.released));
        }
    }
    for (const GraphEvent& e : s.taken) {
        Fault("event (" + Join({Num(e.code), Num(e.param1), Num(e.param2)}) + ") taken but never freed");
    }
    for (const auto& [p, block] : s.task_memory) {
        if (!block.freed) {
            Fault(block.name + " of " + std::to_string(block.size) + " bytes never freed");
        }
    }
}

// Fills the child's state before the body runs, then reports through the pipe. It must not return,
// or the child would go on into the parent's code in RunBody.
[[noreturn]] void RunChild(const Script& script, int fd, const std::function<int()>& body)
{
    State& s = S();
    s.script = script;
    s.pipe_fd = fd;
    // One counter for each scripted failure, all starting at zero.
    s.failure_counts.assign(script.failures.size(), 0);
    for (const auto& [p, name] : script.names) {
        NameObject(p, name);
    }
    for (const GraphEvent& e : script.graph_events) {
        s.graph_queue.push_back(e);
    }
    int code = body();
    Report();
    // Written last, because Collect takes this line as proof that the run finished; a crash inside
    // Report therefore still counts as unfinished.
    WriteReport('E', std::to_string(code));
    close(fd);
    // _exit skips static destructors and does not flush stdio buffers inherited through fork,
    // which could print the parent's pending output twice. The body's result travels in the 'E'
    // line, so the status here is plain 0.
    _exit(0);
}

// Drains the pipe before waiting for the child: a child blocked on a full pipe could not end, and
// waiting first would hang both.
Outcome Collect(int fd, pid_t child)
{
    Outcome out;
    std::string pending;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    bool timed_out = false;
    for (;;) {
        // Recomputed from the fixed deadline in every round, so steady output cannot stretch the
        // limit.
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            timed_out = r == 0;
            break;
        }
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that the write end is closed everywhere, the normal end of a run.
        if (n <= 0) {
            break;
        }
        pending.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    // Must come before waitpid, which would otherwise wait for a child that hangs.
    if (timed_out) {
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);

    // A line is a kind letter, a separator and the text, so "E 3" gives exit code 3. A tail
    // without a newline, as a broken-off write leaves, is dropped.
    size_t start = 0;
    for (size_t nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
        std::string line = pending.substr(start, nl - start);
        start = nl + 1;
        if (line.size() < 2) {
            continue;
        }
        std::string text = line.substr(2);
        switch (line[0]) {
        case 'C': out.calls.push_back(text); break;
        case 'F': out.faults.push_back(text); break;
        case 'R': out.reference_problems.push_back(text); break;
        case 'E':
            out.exit_code = std::stoi(text);
            out.finished = true;
            break;
        default: break;
        }
    }
    // The timeout is tested first, since the SIGKILL sent above would otherwise be reported as a
    // crash.
    if (timed_out) {
        out.finished = false;
        out.abnormal = "timed out after " + std::to_string(kTimeoutMs) + " ms";
    } else if (WIFSIGNALED(status)) {
        out.finished = false;
        out.abnormal = std::string("killed by signal ") + strsignal(WTERMSIG(status));
    } else if (!out.finished) {
        out.abnormal = "ended without finishing the run";
    }
    return out;
}

} // namespace

// The child gets script and body through fork's copy of memory, so captures work as they are, but
// what the body changes in them is not seen by the caller. Results come back only in the Outcome.
Outcome RunBody(const Script& script, std::function<int()> body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        Outcome out;
        out.abnormal = std::string("pipe: ") + std::strerror(errno);
        return out;
    }
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        Outcome out;
        out.abnormal = std::string("fork: ") + std::strerror(errno);
        return out;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(script, fds[1], body);
    }
    // The parent has to drop its own write end, or read would not see the end of the pipe when the
    // child exits.
    close(fds[1]);
    return Collect(fds[0], child);
}

// Points into the child's own copy of the script, so the text is writable and lasts for the run.
LPSTR CommandLine() { return S().script.command_line.data(); }

int ShowCommand() { return S().script.show_command; }

} // namespace scripted
