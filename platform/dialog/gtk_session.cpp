#include "gtk_session.h"

#include "window_bridge.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace platform::dialog {

bool EnsureGtk() {
    static bool started = false;
    if (started) return true;
    // Our windows live on X11 and the dialogs must be transient for them.
    gdk_set_allowed_backends("x11");
    // The process keeps the locale its program set; only GTK's own words follow the user's
    // language.
    gtk_disable_setlocale();
    const char* messages = setlocale(LC_MESSAGES, nullptr);
    if (messages != nullptr && std::strcmp(messages, "C") == 0) setlocale(LC_MESSAGES, "");
    if (g_get_prgname() == nullptr) g_set_prgname(program_invocation_short_name);
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // GDK's handler ends the process on any X error, also on one caused by our own windows
    // (a window destroyed while a request for it was on its way).
    window::InstallXErrorHandler();
    started = true;
    return true;
}

}  // namespace platform::dialog
