#include "bench.h"
#include "keyboard.h"
#include "program_test.h"

namespace e2e::bench {

namespace {

constexpr std::chrono::seconds kDialogTimeout{20};
constexpr std::chrono::seconds kFocusTimeout{5};
// GTK fills the folder's list after mapping, and completes the location as it is typed: keys
// sent sooner may go nowhere.
constexpr std::chrono::milliseconds kListFills{400};
constexpr std::chrono::milliseconds kEntrySettles{200};

}  // namespace

std::string TypePathIntoDialog(Desktop& desktop, const std::string& path) {
    std::optional<WindowId> dialog = desktop.WaitForTitle(kDialogTitle, kDialogTimeout);
    if (!dialog) return "no window titled \"" + kDialogTitle + "\" appeared";
    desktop.Activate(*dialog);
    if (!desktop.WaitActive(*dialog, kFocusTimeout)) return "the dialog does not take the focus";
    SleepFor(kListFills);
    if (!PressKey("ctrl+l")) return "xdotool failed: install the Debian package 'xdotool'";
    SleepFor(kEntrySettles);
    if (!TypeText(path)) return "xdotool could not type the path";
    SleepFor(kEntrySettles);
    return "";
}

Clock::time_point PressReturn() {
    const Clock::time_point before = Clock::now();
    PressKey("Return");
    return before;
}

}  // namespace e2e::bench
