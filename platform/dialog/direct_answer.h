// Taking the name the user confirmed in the open-file dialog without GTK's button pauses.
// GTK's chooser answers a Return in its location entry or its file list, or a double-clicked
// file, by activating its Open button, and a button activated by a key or by code clicks only
// after showing its press for 250 ms. A typed name waits that twice: once for the Return, and
// once more after the chooser has looked the name up. A name the dialog takes anyway, a file that
// exists, is answered here at once; folders, missing names and the rest still go GTK's way.
#pragma once

// The platform's TRUE and FALSE first: GLib keeps them when they are already there.
#include "win32_dialog.h"

#include <gtk/gtk.h>

#include "chosen_path.h"

namespace platform::dialog {

class DirectAnswer {
public:
    // The chooser dialog's response when a name was taken here: GTK's own are negative.
    static constexpr gint kNameTaken = 1;

    // Watches the chooser dialog, which is destroyed before this object, and takes names by
    // the rules of `record`, which outlives it.
    DirectAnswer(GtkWidget* chooser, const OPENFILENAMEA& record);
    DirectAnswer(const DirectAnswer&) = delete;
    DirectAnswer& operator=(const DirectAnswer&) = delete;

    // The confirmation behind a kNameTaken response.
    const Confirmation& Taken() const { return taken_; }

private:
    static void OnSetFocus(GtkWindow* window, GtkWidget* focus, gpointer self);
    static void OnLocationActivate(GtkEntry* entry, gpointer self);
    static gboolean OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer self);
    static void OnFileActivated(GtkFileChooser* chooser, gpointer self);

    // Answers the dialog with the name GTK would hand over now, when it is an existing file
    // the dialog accepts; false when it left everything to GTK.
    bool TakeChosenName();

    GtkWidget* chooser_;
    const OPENFILENAMEA& record_;
    Confirmation taken_;
};

}  // namespace platform::dialog
