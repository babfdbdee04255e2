// What the process entry hands to WinMain, worked out from what Linux gives a process.
#pragma once

#include <string>

#include "platform_api.h"

namespace platform::kernel {

// The command line without the program's name: the arguments joined with spaces, each
// quoted where needed so that the platform's own rules would split it back the same way,
// in code page 932 (characters it lacks become '?').
std::string CommandLineFromArguments(int argc, const char* const* argv);

// The start-up information's show command when it carries one, else SW_SHOWDEFAULT.
int ShowCommandFromStartupInfo(const STARTUPINFOA& info);

}  // namespace platform::kernel

namespace platform {

// Registers what the modules above the kernel offer the program: the classes of the COM
// class table and the graphs' renderers. Defined by the one file that knows every module
// (platform/register_modules.cpp); the entry calls it before WinMain.
void RegisterModules();

}  // namespace platform
