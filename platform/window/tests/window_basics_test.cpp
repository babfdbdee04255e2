// Windows as the programs make them: titles, outer and client sizes, the creation and
// destruction messages, show states, and bad handles.
#include "desktop_fixture.h"

namespace window_test {
namespace {

// These tests make windows through the Win32-style calls and check each result from two sides:
// what those calls report back, and what the X server holds, read over the probe_ display.
// NativeWindowOf links the two by giving the X window behind a handle. Messages that reach the
// window procedure collect in the shared Recorder, so tests clear it just before the step they
// want to judge. Pump and PumpUntil give the window manager's answers time to arrive before sizes
// or frames are read.
class WindowBasics : public DesktopTest {};

// A missing property or a failed request gives an empty string, so the caller's comparison fails
// instead of the read crashing. The length of 1024 counts 32-bit units, which is room for 4096
// bytes. The item count serves as the byte length, which holds for properties of format 8 such as
// UTF-8 text.
std::string ReadUtf8Property(Display* display, ::Window xid, const char* name) {
    Atom property = XInternAtom(display, name, False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, xid, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data)
        value.assign(reinterpret_cast<char*>(data), count);
    // Xlib allocates a buffer even for a property of length zero, so the pointer decides about
    // freeing, not the count.
    if (data) XFree(data);
    return value;
}

TEST_F(WindowBasics, JapaneseTitleReachesBothNameProperties) {
    // "動画ファイルを開く" in code page 932.
    const char cp932[] = "\x93\xae\x89\xe6\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xad";
    const std::string utf8 = "動画ファイルを開く";
    // The title goes in as code page 932 bytes, so the UTF-8 found on the X side can only come
    // from a conversion.
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr, cp932);
    ASSERT_NE(hwnd, nullptr);
    ::Window xid = platform::window::NativeWindowOf(hwnd);
    ASSERT_NE(xid, 0u);
    EXPECT_EQ(ReadUtf8Property(probe_, xid, "_NET_WM_NAME"), utf8);

    // WM_NAME is the older title property. Its text may be in one of several encodings, named by
    // the property's type, so it is converted to UTF-8 before comparing.
    XTextProperty name{};
    ASSERT_TRUE(XGetWMName(probe_, xid, &name));
    char** list = nullptr;
    int count = 0;
    // A negative result is an error, while a positive one counts characters that could not be
    // converted. The check lets the latter pass, and the comparison of the text below catches any
    // such loss.
    ASSERT_GE(Xutf8TextPropertyToTextList(probe_, &name, &list, &count), Success);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0]), utf8);
    XFreeStringList(list);
    XFree(name.value);

    char back[64];
    // The length leaves out the terminator: nine characters of two bytes make 18, and sizeof is
    // 19. With room for only 4 bytes, as in the later call, three are left beside the terminator.
    // One character fills two, the third could hold just half of the next, so 2 is expected.
    EXPECT_EQ(GetWindowTextA(hwnd, back, sizeof back), static_cast<int>(sizeof cp932 - 1));
    EXPECT_STREQ(back, cp932);
    // A buffer too small never splits a double-byte character.
    EXPECT_EQ(GetWindowTextA(hwnd, back, 4), 2);

    // No Pump runs between this call and the read below, so the new title has to reach the
    // property without help from the message loop.
    ASSERT_TRUE(SetWindowTextA(hwnd, "Pictorn 2"));
    XSync(probe_, False);
    EXPECT_EQ(ReadUtf8Property(probe_, xid, "_NET_WM_NAME"), "Pictorn 2");
}

// The fields stand in the order of the _NET_FRAME_EXTENTS items (left, right, top, bottom),
// because ReadFrame fills them by position. The zeros stand for a window without a frame.
struct FrameExtentsOf {
    long left = 0, right = 0, top = 0, bottom = 0;
};

// Returns all zeros when the property is absent or does not hold exactly four items, so callers
// can subtract the result without asking whether a manager runs.
FrameExtentsOf ReadFrame(Display* display, ::Window xid) {
    FrameExtentsOf f;
    Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xid, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 4) {
        // Xlib hands out items of format 32 as longs, even where a long has 64 bits, so a cast to
        // a 32-bit type would read the wrong values.
        auto* v = reinterpret_cast<long*>(data);
        f = {v[0], v[1], v[2], v[3]};
    }
    if (data) XFree(data);
    return f;
}

// The size given at creation is the outer one, and the client area is what the frame leaves of it.
// With a frame 2 wide and 25 high, a 640×480 window keeps a client area of 638×455.
TEST_F(WindowBasics, OuterSizeIncludesTheManagersFrame) {
    struct Case {
        DWORD style;
        int width, height;
        bool framed;
    } cases[] = {{WS_OVERLAPPEDWINDOW, 640, 480, true},
                 {WS_OVERLAPPEDWINDOW, 300, 200, true},
                 {WS_OVERLAPPEDWINDOW, 1000, 700, true},
                 {static_cast<DWORD>(WS_POPUP), 320, 240, false}};
    for (const Case& c : cases) {
        // The width is different in each case, so it is enough to tell which one failed.
        SCOPED_TRACE(c.width);
        HWND hwnd = Make(c.style, CW_USEDEFAULT, CW_USEDEFAULT, c.width, c.height);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWDEFAULT);
        UpdateWindow(hwnd);
        // The manager sets the frame extents in its own time after the window is mapped, so
        // reading them straight after ShowWindow could still find none.
        Pump(100);
        ::Window xid = platform::window::NativeWindowOf(hwnd);
        FrameExtentsOf frame = ReadFrame(probe_, xid);
        if (ManagerRunning() && c.framed) {
            EXPECT_GT(frame.top, 0) << "the manager reports a title bar";
        } else if (ManagerRunning()) {
            EXPECT_EQ(frame.top, 0) << "no caption, no title bar";
        } else {
            EXPECT_EQ(frame.top + frame.left + frame.right + frame.bottom, 0) << "no manager, no frame";
        }
        RECT client{}, outer{};
        ASSERT_TRUE(GetClientRect(hwnd, &client));
        ASSERT_TRUE(GetWindowRect(hwnd, &outer));
        EXPECT_EQ(outer.right - outer.left, c.width);
        EXPECT_EQ(outer.bottom - outer.top, c.height);
        EXPECT_EQ(client.right, c.width - frame.left - frame.right);
        EXPECT_EQ(client.bottom, c.height - frame.top - frame.bottom);
        // The X window covers the client area alone, since the frame belongs to the manager. Its
        // size must therefore match the client rectangle, not the outer one.
        XWindowAttributes shown{};
        ASSERT_TRUE(XGetWindowAttributes(probe_, xid, &shown));
        EXPECT_EQ(shown.width, client.right);
        EXPECT_EQ(shown.height, client.bottom);
        DestroyWindow(hwnd);
    }
}

// A child's position counts from the parent's client area, so its screen position is the parent's
// outer corner plus the frame plus the offset. With a title bar of 20, the child at y 20 lies 40
// below the parent's outer top.
TEST_F(WindowBasics, ChildWindowSitsInItsParentsClientArea) {
    HWND parent = Make(WS_OVERLAPPEDWINDOW, 40, 50, 400, 300);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 20, 120, 90, parent);
    ASSERT_NE(child, nullptr);
    ShowWindow(parent, SW_SHOW);
    Pump(100);
    RECT client{}, child_rect{}, parent_rect{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 120);
    EXPECT_EQ(client.bottom, 90);
    ASSERT_TRUE(GetWindowRect(child, &child_rect));
    ASSERT_TRUE(GetWindowRect(parent, &parent_rect));
    FrameExtentsOf frame = ReadFrame(probe_, platform::window::NativeWindowOf(parent));
    EXPECT_EQ(parent_rect.right - parent_rect.left, 400);
    EXPECT_EQ(child_rect.left, parent_rect.left + frame.left + 10);
    EXPECT_EQ(child_rect.top, parent_rect.top + frame.top + 20);
    EXPECT_EQ(GetParent(child), parent);
    // A manager may put a top-level window inside a frame window of its own, but the child's X
    // parent must stay the parent's own X window.
    EXPECT_EQ(ParentXid(platform::window::NativeWindowOf(child)), platform::window::NativeWindowOf(parent));
    // CW_USEDEFAULT for a child means the parent's corner and no size.
    HWND empty = Make(WS_CHILD, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent);
    ASSERT_NE(empty, nullptr);
    // The rectangle still holds 120×90 from the first child, so the zeros below must come from
    // this call.
    GetClientRect(empty, &client);
    EXPECT_EQ(client.right, 0);
    EXPECT_EQ(client.bottom, 0);
}

TEST_F(WindowBasics, CreationAndDestructionMessagesComeInOrder) {
    HWND parent = Make(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200);
    ASSERT_NE(parent, nullptr);
    // WM_SIZE is expected from creation alone, as the window has not been shown yet.
    std::vector<UINT> made = Recorder::Get().Messages(parent, {WM_NCCREATE, WM_CREATE, WM_SIZE});
    EXPECT_EQ(made, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE}));
    HWND child = Make(WS_CHILD, 0, 0, 50, 50, parent);
    ASSERT_NE(child, nullptr);
    // Drops the creation messages of both windows, leaving only what the destruction sends.
    Recorder::Get().Clear();
    ASSERT_TRUE(DestroyWindow(parent));
    // The handle is kept with each message, because both windows get the same two and the order
    // between the windows is the point. WM_DESTROY goes from parent to child, WM_NCDESTROY from
    // child to parent.
    std::vector<std::pair<HWND, UINT>> order;
    for (auto& s : Recorder::Get().All())
        if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) order.emplace_back(s.hwnd, s.message);
    std::vector<std::pair<HWND, UINT>> expected{
        {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowBasics, CreateFailsWhenTheProcedureRefuses) {
    // The handler returns true when it has answered a message itself through result, and false to
    // leave it to the usual handling. Here it answers WM_CREATE alone, with the -1 that refuses
    // the window, so WM_NCCREATE still succeeds.
    Recorder::Get().SetHandler([](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_CREATE) return false;
        *result = -1;
        return true;
    });
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    EXPECT_EQ(hwnd, nullptr);
    // The failed call returned no handle to filter by, so nullptr asks for the messages of any
    // window. The half-made window must still get both destruction messages, so that a program can
    // release what it set up.
    auto seen = Recorder::Get().Messages(nullptr, {WM_DESTROY, WM_NCDESTROY});
    EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowBasics, ShowCommandsReportTheirSizeKinds) {
    HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 20, 20, 400, 300);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    Pump(100);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // This client size is the reference for the rest of the test: restoring must bring it back
    // exactly, and maximising must exceed it both ways.
    RECT normal{};
    GetClientRect(hwnd, &normal);
    Recorder::Get().Clear();

    ShowWindow(hwnd, SW_MINIMIZE);
    Pump(150);
    auto sizes = Recorder::Get().All();
    bool minimized = false;
    for (auto& s : sizes)
        if (s.message == WM_SIZE && s.wparam == SIZE_MINIMIZED && s.lparam == 0) minimized = true;
    EXPECT_TRUE(minimized);
    // Minimising leaves WS_VISIBLE set and adds WS_MINIMIZE, while the client area shrinks to
    // nothing.
    EXPECT_TRUE(IsWindowVisible(hwnd)) << "a minimised window is still visible";
    RECT r{};
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.right, 0);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE);

    Recorder::Get().Clear();
    ShowWindow(hwnd, SW_RESTORE);
    Pump(150);
    bool restored = false;
    for (auto& s : Recorder::Get().All())
        if (s.message == WM_SIZE && s.wparam == SIZE_RESTORED && s.lparam == MAKELPARAM(normal.right, normal.bottom))
            restored = true;
    EXPECT_TRUE(restored);

    Recorder::Get().Clear();
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    // The maximised size comes from the manager some time after the call, so the test waits until
    // both sides have grown instead of reading once.
    EXPECT_TRUE(PumpUntil([&] {
        GetClientRect(hwnd, &r);
        return r.right > normal.right && r.bottom > normal.bottom;
    }));
    Pump(100);
    // Later messages overwrite earlier ones, so this ends as the newest maximised size, and -1
    // means none came. That newest size has to agree with the client area read afterwards.
    LPARAM last = -1;
    for (auto& s : Recorder::Get().All())
        if (s.message == WM_SIZE && s.wparam == SIZE_MAXIMIZED) last = s.lparam;
    ASSERT_NE(last, -1) << "WM_SIZE with SIZE_MAXIMIZED";
    GetClientRect(hwnd, &r);
    EXPECT_EQ(last, MAKELPARAM(r.right, r.bottom));
    EXPECT_GT(r.right, normal.right);
    EXPECT_GT(r.bottom, normal.bottom);

    ShowWindow(hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE);
}

// Each command gets a new window, since only the first show is under test.
TEST_F(WindowBasics, FirstShowAppliesTheProgramsShowCommand) {
    struct Case {
        int command;
        bool visible;
        int kind;  // of the last WM_SIZE, -1 when none is expected after creation
    } cases[] = {{SW_SHOWDEFAULT, true, -1},
                 {SW_SHOWNORMAL, true, -1},
                 {SW_SHOW, true, -1},
                 {SW_SHOWNOACTIVATE, true, -1},
                 {SW_SHOWMINIMIZED, true, SIZE_MINIMIZED},
                 {SW_SHOWMINNOACTIVE, true, SIZE_MINIMIZED},
                 {SW_MINIMIZE, true, SIZE_MINIMIZED},
                 {SW_FORCEMINIMIZE, true, SIZE_MINIMIZED},
                 {SW_SHOWMAXIMIZED, true, SIZE_MAXIMIZED},
                 {SW_SHOWNA, true, -1},
                 {SW_RESTORE, true, -1},
                 {SW_HIDE, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        HWND hwnd = Make(WS_OVERLAPPEDWINDOW, 10, 10, 400, 300);
        ASSERT_NE(hwnd, nullptr);
        RECT before{};
        GetClientRect(hwnd, &before);
        // Creation sends a WM_SIZE of its own. Without clearing it, the commands expected to send
        // none would count one.
        Recorder::Get().Clear();
        ShowWindow(hwnd, c.command);
        RECT after{};
        if (c.kind == SIZE_MAXIMIZED) {
            EXPECT_TRUE(PumpUntil([&] {
                GetClientRect(hwnd, &after);
                return after.right > before.right;
            }));
        }
        Pump(50);
        EXPECT_EQ(IsWindowVisible(hwnd), c.visible ? TRUE : FALSE);
        int kind = -1, sizes = 0;
        for (auto& s : Recorder::Get().All()) {
            if (s.hwnd != hwnd || s.message != WM_SIZE) continue;
            kind = static_cast<int>(s.wparam);
            ++sizes;
        }
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(sizes, c.kind == -1 ? 0 : 1) << "one WM_SIZE tells the new state";
        GetClientRect(hwnd, &after);
        // A minimised window has width 0, and one that is merely shown keeps the width it had
        // before. The maximised width was already tested by the wait above, so there it is
        // compared with itself.
        int expected = c.kind == SIZE_MINIMIZED ? 0 : c.kind == -1 ? before.right : after.right;
        EXPECT_EQ(after.right, expected);
        DestroyWindow(hwnd);
    }
}

TEST_F(WindowBasics, MovingAndResizingTellsTheProcedure) {
    // A child is used because the window manager does not place it, so the X server must show
    // exactly the position and size asked for.
    HWND hwnd = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400));
    ASSERT_NE(hwnd, nullptr);
    Recorder::Get().Clear();
    ASSERT_TRUE(MoveWindow(hwnd, 30, 40, 200, 150, TRUE));
    // The messages are copied before anything is pumped, so a WM_SIZE that was only queued would
    // not be among them.
    auto seen = Recorder::Get().All();
    bool sized = false;
    for (auto& s : seen)
        if (s.message == WM_SIZE && s.lparam == MAKELPARAM(200, 150)) sized = true;
    EXPECT_TRUE(sized) << "WM_SIZE is sent during the call";
    Pump(100);
    XWindowAttributes a{};
    XGetWindowAttributes(probe_, platform::window::NativeWindowOf(hwnd), &a);
    EXPECT_EQ(a.x, 30);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 150);
    // Moving alone keeps the size and sends no WM_SIZE.
    Recorder::Get().Clear();
    // SWP_NOSIZE makes the two zeros meaningless, and SWP_NOZORDER does the same for the null
    // handle.
    SetWindowPos(hwnd, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump(50);
    EXPECT_TRUE(Recorder::Get().Messages(hwnd, {WM_SIZE}).empty());
    RECT r{};
    GetClientRect(hwnd, &r);
    EXPECT_EQ(r.right, 200);
}

TEST_F(WindowBasics, BadHandlesAndClassesFailAsThePlatformDoes) {
    HWND gone = Make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    ASSERT_TRUE(DestroyWindow(gone));
    HWND bogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
    RECT r{};
    PAINTSTRUCT ps{};
    // Three kinds of bad handle: null, one that was valid until its window was destroyed, and a
    // number no call here returned.
    for (HWND bad : {static_cast<HWND>(nullptr), gone, bogus}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(bad));
        // Clears the error first, so that the code read below must have been set by these calls
        // and not left by an earlier one.
        SetLastError(0);
        EXPECT_FALSE(IsWindow(bad));
        EXPECT_FALSE(DestroyWindow(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        EXPECT_FALSE(GetClientRect(bad, &r));
        EXPECT_FALSE(GetWindowRect(bad, &r));
        // Null is left out because posting to it is legal: the message goes to the calling
        // thread's queue.
        if (bad) {
            EXPECT_FALSE(PostMessageA(bad, WM_USER, 0, 0));
        }
        EXPECT_EQ(SendMessageA(bad, WM_USER, 0, 0), 0);
        EXPECT_EQ(BeginPaint(bad, &ps), nullptr);
        EXPECT_FALSE(SetWindowTextA(bad, "x"));
        EXPECT_EQ(GetWindowLongA(bad, GWL_STYLE), 0);
        EXPECT_FALSE(UpdateWindow(bad));
        EXPECT_FALSE(EnableWindow(bad, FALSE));
        EXPECT_EQ(platform::window::NativeWindowOf(bad), 0u);
        EXPECT_FALSE(platform::window::PresentPixels(bad, reinterpret_cast<const std::uint8_t*>("abcd"), 1, 1, 4));
    }
    SetLastError(0);
    EXPECT_EQ(
        CreateWindowExA(0, "NoSuchClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    SetLastError(0);
    // The class exists this time, so the destroyed parent is the only reason to fail, and the
    // error names the window handle.
    EXPECT_EQ(CreateWindowExA(0, kClassName, "x", WS_CHILD, 0, 0, 10, 10, gone, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "twice";
    EXPECT_NE(RegisterClassA(&wc), 0);
    SetLastError(0);
    wc.lpszClassName = "TWICE";  // class names ignore case
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_TRUE(UnregisterClassA("twice", nullptr));
    // The second attempt fails because the first removed the class, even after the refused
    // registration in capitals.
    EXPECT_FALSE(UnregisterClassA("twice", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

}  // namespace
}  // namespace window_test
