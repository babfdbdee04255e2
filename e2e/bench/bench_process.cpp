#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "bench.h"

namespace e2e::bench {

namespace {

// /proc/PID/stat after the command's closing parenthesis: the state is the first item, the
// user and system times (in clock ticks) the 12th and 13th.
constexpr int kUserTimeItem = 12;

}  // namespace

std::optional<double> ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::string::size_type end_of_name = text.rfind(')');
    if (end_of_name == std::string::npos) return std::nullopt;
    std::istringstream items(text.substr(end_of_name + 1));
    std::string item;
    for (int i = 1; i < kUserTimeItem; ++i) items >> item;
    unsigned long long user = 0, system = 0;
    if (!(items >> user >> system)) return std::nullopt;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int RunMeasured(const std::vector<std::string>& argv, std::string* output, long* peak_rss_kib) {
    std::string text;
    rusage usage{};
    const int code = pictorn_testing::RunCommand(argv, output != nullptr ? output : &text,
                                                 pictorn_testing::ErrorOutput::kWithOutput, &usage);
    if (peak_rss_kib != nullptr) *peak_rss_kib = usage.ru_maxrss;
    return code;
}

}  // namespace e2e::bench
