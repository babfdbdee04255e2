#include "window_names.h"

#include <gdk/gdkx.h>

#include "x_window_name.h"

namespace platform::dialog {
namespace {

void WriteNames(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
    const char* title = gtk_window_get_title(GTK_WINDOW(widget));
    window::SetWindowNames(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), title != nullptr ? title : "");
}

// After GTK's own handlers, which write WM_NAME only when the locale's character set can
// spell the title.
void OnRealize(GtkWidget* widget, gpointer /*data*/) { WriteNames(widget); }

void OnTitle(GObject* object, GParamSpec* /*property*/, gpointer /*data*/) {
    if (gtk_widget_get_realized(GTK_WIDGET(object))) WriteNames(GTK_WIDGET(object));
}

}  // namespace

void KeepWindowNames(GtkWidget* window) {
    g_signal_connect_after(window, "realize", G_CALLBACK(OnRealize), nullptr);
    g_signal_connect_after(window, "notify::title", G_CALLBACK(OnTitle), nullptr);
    if (gtk_widget_get_realized(window)) WriteNames(window);
}

}  // namespace platform::dialog
