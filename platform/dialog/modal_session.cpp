#include "modal_session.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include "window.h"
#include "window_names.h"

namespace platform::dialog {
namespace {

gboolean ServeThreadQueue(gint /*fd*/, GIOCondition condition, gpointer /*data*/) {
    window::PumpPendingMessages();
    // A broken connection stays readable for ever; watching it on would spin.
    if ((condition & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) != 0) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
}

}  // namespace

ModalSession::ModalSession(HWND owner) : owner_(owner) {
    if (owner_ != nullptr && IsWindow(owner_)) {
        // Only an owner that we disabled is enabled again afterwards.
        reenable_owner_ = !EnableWindow(owner_, FALSE);
    }
    for (int fd : window::ThreadWakeDescriptors()) {
        watches_.push_back(
            g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), ServeThreadQueue, nullptr));
    }
    // Work that was already waiting does not make the descriptors readable again.
    window::PumpPendingMessages();
}

ModalSession::~ModalSession() {
    for (guint watch : watches_) {
        GSource* source = g_main_context_find_source_by_id(nullptr, watch);
        if (source != nullptr && !g_source_is_destroyed(source)) g_source_remove(watch);
    }
    if (owner_gdk_window_ != nullptr) g_object_unref(owner_gdk_window_);
    if (reenable_owner_ && IsWindow(owner_)) EnableWindow(owner_, TRUE);
}

void ModalSession::Attach(GtkWidget* dialog) {
    KeepWindowNames(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    if (owner_ == nullptr) return;
    const unsigned long xid = window::NativeWindowOf(owner_);
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (xid == 0 || !GDK_IS_X11_DISPLAY(display)) return;
    if (owner_gdk_window_ == nullptr) owner_gdk_window_ = gdk_x11_window_foreign_new_for_display(display, xid);
    if (owner_gdk_window_ == nullptr) return;  // the owner went away meanwhile
    gtk_widget_realize(dialog);
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), owner_gdk_window_);
}

}  // namespace platform::dialog
