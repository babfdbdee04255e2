// The process entry of every program: the C run time's main registers the platform's
// modules and hands over to WinMain.
#include <string>

#include "platform_api.h"
#include "process_start.h"

int main(int argc, char** argv) {
    platform::RegisterModules();
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    STARTUPINFOA startup{};
    GetStartupInfoA(&startup);
    const int show_command = platform::kernel::ShowCommandFromStartupInfo(startup);
    // Lives until WinMain returns, as the process's command line does.
    std::string command_line = platform::kernel::CommandLineFromArguments(argc, argv);
    return WinMain(instance, nullptr, command_line.data(), show_command);
}
