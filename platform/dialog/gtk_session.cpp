#include "gtk_session.h"

#include "display_loss.h"
#include "window_bridge.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace platform::dialog {
namespace {

// The dialogs' words and the text they draw follow the user's locale, like every GTK
// program's: its language and its character set, unless the program chose them itself.
void TakeUsersTextLocale() {
    for (const int category : {LC_CTYPE, LC_MESSAGES}) {
        const char* current = setlocale(category, nullptr);
        if (current != nullptr && std::strcmp(current, "C") == 0) setlocale(category, "");
    }
}

}  // namespace

bool EnsureGtk() {
    static bool started = false;
    if (started) return true;
    // Our windows live on X11 and the dialogs must be transient for them.
    gdk_set_allowed_backends("x11");
    // GTK would take the whole locale from the environment; the program keeps numbers and
    // the rest as it has them.
    gtk_disable_setlocale();
    TakeUsersTextLocale();
    if (g_get_prgname() == nullptr) g_set_prgname(program_invocation_short_name);
    // The dialogs draw nothing with OpenGL, but GDK would load the GL driver to choose its
    // visuals (tens of megabytes resident: a software driver brings a whole compiler). A
    // GDK_GL the user set stays.
    g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // GDK's handler ends the process on any X error, also on one caused by our own windows
    // (a window destroyed while a request for it was on its way), and on the server's loss.
    window::InstallXErrorHandler();
    WatchGtkDisplay();
    started = true;
    return true;
}

void SettleDialogs() {
    if (DisplayLost()) return;  // nothing is on a screen any more
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // While another thread holds GLib's main context (GLib's own do, for a moment), the loop
    // above ends at once, and nothing runs GTK after us: GDK's requests would stay unsent,
    // the dialog on the screen.
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr) gdk_display_sync(display);
}

}  // namespace platform::dialog
