// The dialogs when the X server goes away: GDK would end the process; instead a dialog that
// runs then ends unanswered, and none is shown after.
#pragma once

// GTK's widget type, without GLib's TRUE and FALSE ahead of the platform's.
typedef struct _GtkWidget GtkWidget;

namespace platform::dialog {

// Once GTK has started: its connection's loss ends the dialogs instead of the process.
void WatchGtkDisplay();

// True once GTK's connection to the X server is gone.
bool DisplayLost();

// gtk_dialog_run, ended with GTK_RESPONSE_NONE when the display goes away meanwhile; after
// the loss, GTK_RESPONSE_NONE at once.
int RunDialog(GtkWidget* dialog);

}  // namespace platform::dialog
