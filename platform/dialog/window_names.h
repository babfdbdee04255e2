// GTK's windows carry the names the platform's own windows carry (window module), also
// where GTK cannot write WM_NAME in the process's locale.
#pragma once

#include <gtk/gtk.h>

namespace platform::dialog {

// Keeps the window's X names in step with its title from its realisation on.
void KeepWindowNames(GtkWidget* window);

}  // namespace platform::dialog
