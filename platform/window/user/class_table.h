// Inside the window module: the registered window classes.
#pragma once

#include <memory>

#include "user/window_internal.h"

namespace platform::window {

// The class a name (or an atom made with MAKEINTATOM) stands for; null when none.
std::shared_ptr<const WindowClass> FindClass(LPCSTR name_or_atom);
// The handle LoadCursorA gives for the arrow.
HCURSOR ArrowCursorHandle();

}  // namespace platform::window
