#include "gtk_session.h"

#include "display_loss.h"
#include "window.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstdint>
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

// The dialogs show the icon the platform's own windows show when their class has none, so
// that the program looks like one in the taskbar.
void UseDefaultIcon() {
    GList* pictures = nullptr;
    for (const window::IconPicture& icon : window::DefaultIcons()) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size);
        if (pixbuf == nullptr) continue;
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < icon.size; ++y) {
            for (int x = 0; x < icon.size; ++x) {
                const std::uint32_t argb = icon.argb[static_cast<std::size_t>(y * icon.size + x)];
                guchar* rgba = pixels + y * stride + x * 4;
                rgba[0] = static_cast<guchar>(argb >> 16);
                rgba[1] = static_cast<guchar>(argb >> 8);
                rgba[2] = static_cast<guchar>(argb);
                rgba[3] = static_cast<guchar>(argb >> 24);
            }
        }
        pictures = g_list_append(pictures, pixbuf);
    }
    gtk_window_set_default_icon_list(pictures);  // GTK keeps references of its own
    g_list_free_full(pictures, g_object_unref);
}

}  // namespace

bool EnsureGtk() {
    static bool started = false;
    static bool tried = false;
    if (started) return true;
    // GTK may be started once: a second gtk_init after a failed one only warns.
    if (tried) return false;
    // Without a display the window module has told the user why, in its one line; GTK would
    // only add a warning of its own.
    if (!window::DisplayAvailable()) return false;
    tried = true;
    // Our windows live on X11 and the dialogs must be transient for them.
    gdk_set_allowed_backends("x11");
    // GTK would take the whole locale from the environment; the program keeps numbers and
    // the rest as it has them.
    gtk_disable_setlocale();
    TakeUsersTextLocale();
    // GDK names its windows' WM_CLASS after these: the class the platform's own windows carry,
    // so that the desktop sees one program.
    const window::ProgramClass program = window::ProgramWindowClass();
    g_set_prgname(program.name.c_str());
    gdk_set_program_class(program.class_name.c_str());
    // The dialogs draw nothing with OpenGL, but GDK would load the GL driver to choose its
    // visuals (tens of megabytes resident: a software driver brings a whole compiler). A
    // GDK_GL the user set stays.
    g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // GDK's handler ends the process on any X error, also on one caused by our own windows
    // (a window destroyed while a request for it was on its way), and on the server's loss.
    window::InstallXErrorHandler();
    WatchGtkDisplay();
    UseDefaultIcon();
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
