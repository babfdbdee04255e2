#include "display_loss.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform::dialog {
namespace {

std::atomic<bool> g_display_lost{false};
// The dialogs running now, innermost last; GTK's thread only.
std::vector<GtkWidget*> g_running;

// Xlib calls this after the I/O error handler and ends the process when it returns.
void OnConnectionLost(Display* /*display*/, void* /*data*/) { g_display_lost = true; }

void EndRunningDialogs() {
    // Each run's loop ends when its own dialog answers; outer ones as soon as the inner
    // ones have returned.
    const std::vector<GtkWidget*> running = g_running;
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        gtk_dialog_response(GTK_DIALOG(*it), GTK_RESPONSE_NONE);
}

// The server closed the connection: GDK's own reading may not have noticed yet.
gboolean OnHangUp(gint /*fd*/, GIOCondition /*condition*/, gpointer /*data*/) {
    g_display_lost = true;
    EndRunningDialogs();
    return G_SOURCE_REMOVE;  // a broken connection stays readable for ever
}

}  // namespace

void WatchGtkDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    XSetIOErrorExitHandler(xdisplay, OnConnectionLost, nullptr);
    g_unix_fd_add(ConnectionNumber(xdisplay), static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR), OnHangUp, nullptr);
}

bool DisplayLost() { return g_display_lost; }

int RunDialog(GtkWidget* dialog) {
    if (DisplayLost()) return GTK_RESPONSE_NONE;
    g_running.push_back(dialog);
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    g_running.erase(std::remove(g_running.begin(), g_running.end(), dialog), g_running.end());
    // Found lost by GDK's reading inside the run: the answer, if any, is not the user's.
    if (DisplayLost()) response = GTK_RESPONSE_NONE;
    return response;
}

}  // namespace platform::dialog
