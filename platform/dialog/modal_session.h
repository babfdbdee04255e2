// What every dialog does while it runs, as the platform's modal loops do: the owner window
// takes no input and the dialog stays above it, while the calling thread's own windows go
// on receiving their messages (paints, graph events) from inside GTK's loop.
#pragma once

// The platform's TRUE and FALSE first: GLib keeps them when they are already there.
#include "win32_user.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::dialog {

class ModalSession {
public:
    // owner may be null: the dialog then stands alone.
    explicit ModalSession(HWND owner);
    ~ModalSession();
    ModalSession(const ModalSession&) = delete;
    ModalSession& operator=(const ModalSession&) = delete;

    // Makes a dialog about to be shown transient for the owner's X window.
    void Attach(GtkWidget* dialog);

private:
    HWND owner_;
    bool reenable_owner_ = false;
    GdkWindow* owner_gdk_window_ = nullptr;
    std::vector<guint> watches_;
};

}  // namespace platform::dialog
