// The names a top-level X window shows the desktop's tools, for windows of other toolkits
// on the platform's side (the dialogs' GTK windows) as for the module's own.
#pragma once

#include <string>

struct _XDisplay;

namespace platform::window {

// Sets _NET_WM_NAME to the UTF-8 text and the ICCCM WM_NAME to STRING where Latin-1 holds
// the text, else to compound text, whatever the process's locale is.
void SetWindowNames(_XDisplay* display, unsigned long xid, const std::string& utf8);

}  // namespace platform::window
