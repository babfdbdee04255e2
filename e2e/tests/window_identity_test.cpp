// Every window a program shows (its main window, the renderer's, the file dialog and the
// error box) tells the desktop it belongs to one program: one WM_CLASS, that of GTK's own
// windows, the host in WM_CLIENT_MACHINE and the process in _NET_WM_PID, and shows the
// system's default application icon at the sizes taskbars ask for. Without a display, each
// program says so in one line. The binary takes the three programs' paths as arguments.
#include "startup_failure.h"

// After gtest, whose names Xlib's macros (None, Bool) would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

const char* const kPrograms[] = {"loopplayer", "windowplayer", "framestepper"};
const std::string kClip = "clip.avi";

std::string HostName() {
    char host[HOST_NAME_MAX + 1] = {};
    return gethostname(host, sizeof host - 1) == 0 ? host : "";
}

// What GTK writes into its windows' WM_CLASS: the program's name, and that with its first
// letter in upper case.
std::pair<std::string, std::string> ExpectedClass() {
    std::string name = ProgramName(), class_name = name;
    class_name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(class_name[0])));
    return {name, class_name};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class WindowIdentity : public StartupFailure, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UseProgram(GetParam()));
        ASSERT_NO_FATAL_FAILURE(StartupFailure::SetUp());
    }

    // The managed windows of the program and, inside them, every window that names a class
    // (the renderer's within "Pictorn 2"): the program's class, host and pid on each, and an
    // icon on the managed ones.
    void ExpectOneIdentity(const std::vector<std::string>& titles_expected) {
        std::set<std::string> seen;
        for (WindowId window : desktop_.ClientWindows()) {
            seen.insert(desktop_.Title(window));
            ExpectIdentityOf(window);
            ExpectNamedDescendants(window);
            ExpectDefaultIcon(window);
        }
        for (const std::string& title : titles_expected)
            EXPECT_TRUE(seen.count(title)) << "no window \"" << title << "\" among the program's:\n"
                                           << desktop_.Describe();
    }

    void ExpectIdentityOf(WindowId window) {
        Display* display = desktop_.Connection();
        const std::string title = desktop_.Title(window);
        SCOPED_TRACE("window \"" + title + "\"");
        XClassHint hint{};
        ASSERT_TRUE(XGetClassHint(display, window, &hint)) << "no WM_CLASS";
        std::pair<std::string, std::string> found{hint.res_name ? hint.res_name : "",
                                                  hint.res_class ? hint.res_class : ""};
        XFree(hint.res_name);
        XFree(hint.res_class);
        EXPECT_EQ(found, ExpectedClass()) << "WM_CLASS";

        XTextProperty machine{};
        std::string host;
        if (XGetWMClientMachine(display, window, &machine)) {
            host.assign(reinterpret_cast<const char*>(machine.value), machine.nitems);
            XFree(machine.value);
        }
        EXPECT_EQ(host, HostName()) << "WM_CLIENT_MACHINE";

        std::vector<long> pid = desktop_.Property32(window, "_NET_WM_PID");
        EXPECT_EQ(pid, std::vector<long>{program_.Pid()}) << "_NET_WM_PID";
    }

    void ExpectNamedDescendants(WindowId window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(desktop_.Connection(), window, &root, &parent, &children, &count)) return;
        std::vector<WindowId> inner(children, children + count);
        if (children) XFree(children);
        for (WindowId child : inner) {
            XClassHint hint{};
            if (XGetClassHint(desktop_.Connection(), child, &hint)) {
                XFree(hint.res_name);
                XFree(hint.res_class);
                ExpectIdentityOf(child);
            }
            ExpectNamedDescendants(child);
        }
    }

    // _NET_WM_ICON: square pictures of 16 and 32 pixels at least, each with something drawn,
    // filling the property exactly. A window manager's fallback is one picture of its own size.
    void ExpectDefaultIcon(WindowId window) {
        SCOPED_TRACE("window \"" + desktop_.Title(window) + "\"");
        std::vector<long> icons = desktop_.Property32(window, "_NET_WM_ICON");
        ASSERT_FALSE(icons.empty()) << "no _NET_WM_ICON";
        std::set<long> sizes;
        size_t at = 0;
        while (at + 2 <= icons.size()) {
            const long width = icons[at], height = icons[at + 1];
            ASSERT_TRUE(width >= 16 && width <= 256 && height == width) << "an icon of " << width << " x " << height;
            ASSERT_LE(at + 2 + static_cast<size_t>(width * height), icons.size()) << "an icon cut short";
            bool drawn = false;
            for (long i = 0; i < width * height; ++i) drawn |= ((icons[at + 2 + i] >> 24) & 0xFF) == 0xFF;
            EXPECT_TRUE(drawn) << "the " << width << " px icon is transparent all over";
            sizes.insert(width);
            at += 2 + static_cast<size_t>(width * height);
        }
        EXPECT_EQ(at, icons.size()) << "the icons do not fill _NET_WM_ICON";
        EXPECT_TRUE(sizes.count(16) && sizes.count(32)) << "no 16 and 32 px icons; sizes given: " << sizes.size();
    }

    // The dialog gone from the window manager's list, so that only what stays is read.
    bool DialogGone() {
        return PollFor(15s, [&] { return !desktop_.FindByTitle(kDialogTitle).has_value(); });
    }

    // The windows the program shows while its dialog is open.
    std::vector<std::string> WithMainWindow(const std::string& title) {
        std::vector<std::string> titles{title};
        if (!MainWindowTitle().empty()) titles.push_back(MainWindowTitle());
        return titles;
    }
};

TEST_P(WindowIdentity, DialogMainAndRendererWindowsCarryOneClassHostAndPid) {
    const std::string clip = MakeClip(kClip, ClipLayout{});
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    {
        SCOPED_TRACE("the file dialog open");
        ExpectOneIdentity(WithMainWindow(kDialogTitle));
    }
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(clip));
    // framestepper shows the renderer's own window beside its main one, loopplayer only that;
    // windowplayer's renderer lies inside "Pictorn 2".
    const bool renderer_of_its_own = ProgramName() != "windowplayer";
    const std::string shown = renderer_of_its_own ? kClip : MainWindowTitle();
    ASSERT_TRUE(WaitForVideoWindow(shown).has_value()) << "no window \"" << shown << "\" plays the clip";
    ASSERT_TRUE(DialogGone()) << "the file dialog stays after the choice";
    {
        SCOPED_TRACE("the clip playing");
        std::vector<std::string> titles{shown};
        if (renderer_of_its_own && !MainWindowTitle().empty()) titles.push_back(MainWindowTitle());
        ExpectOneIdentity(titles);
    }
    ASSERT_TRUE(program_.Running()) << program_.Describe();
    CloseProgram();
    ExpectCleanExit();
}

TEST_P(WindowIdentity, ErrorBoxCarriesTheProgramsClassHostAndPid) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForDialog());
    ASSERT_TRUE(PressKey("Escape"));
    ASSERT_TRUE(desktop_.WaitForTitle(kErrorCaption, 15s).has_value()) << "no error box";
    ASSERT_TRUE(DialogGone()) << "the file dialog stays behind the error box";
    ExpectOneIdentity(WithMainWindow(kErrorCaption));
    ConfirmErrorBoxEndsProgram();
}

// A display number no server answers on here.
std::string AbsentDisplay() {
    for (int number = 77;; ++number) {
        struct stat found {};
        const std::string n = std::to_string(number);
        if (stat(("/tmp/.X11-unix/X" + n).c_str(), &found) != 0 && stat(("/tmp/.X" + n + "-lock").c_str(), &found) != 0)
            return ":" + n;
    }
}

TEST_P(WindowIdentity, WithoutADisplayOneLineSaysWhatIsMissing) {
    const std::string absent = AbsentDisplay();
    struct Case {
        std::string variable;  // the environment's change
        std::string missing;   // what the line says of DISPLAY
    };
    for (const Case& c : {Case{"DISPLAY=", "DISPLAY is not set"}, Case{"DISPLAY=" + absent, "\"" + absent + "\""}}) {
        SCOPED_TRACE(c.variable);
        TempFolder logs;
        ASSERT_TRUE(
            program_.Start(ProgramPath(), Folder(), logs.Path() + "/program.log", {c.variable, "WAYLAND_DISPLAY="}));
        ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(20s));
        const std::vector<std::string> lines = Lines(program_.LogTail());
        ASSERT_EQ(lines.size(), 1u) << "the program wrote:\n" << program_.LogTail();
        const std::string& line = lines[0];
        EXPECT_EQ(line.rfind(ProgramName() + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(c.missing), std::string::npos) << line;
        EXPECT_NE(line.find("desktop session"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowIdentity, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace e2e
