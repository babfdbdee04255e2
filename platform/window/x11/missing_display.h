// Inside the window module: telling the user, once, that there is no X display to work on.
#pragma once

namespace platform::window {

// Notes what became of a thread's XOpenDisplay. The first failure before any success says on
// stderr, in one line, what DISPLAY held and that a desktop session is needed; a failure
// after the server went away is logged as such.
void NoteDisplayOpened(bool opened);

}  // namespace platform::window
