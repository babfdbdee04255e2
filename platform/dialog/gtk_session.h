// GTK as the dialogs use it: started lazily on the thread that first shows a dialog.
#pragma once

namespace platform::dialog {

// Starts GTK on the X11 display if it is not running yet; false when there is no display.
// Afterwards the platform's own X error handler is back in place of GTK's.
bool EnsureGtk();

// Lets GTK take the dialogs just destroyed off the screen before the caller goes on; the
// X server has seen them go when it returns.
void SettleDialogs();

}  // namespace platform::dialog
