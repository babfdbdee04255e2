// MessageBoxA on GTK's message dialog; on standard error when there is no display.
#include "win32_user.h"

#include <gtk/gtk.h>

#include <string>

#include "display_loss.h"
#include "display_text.h"
#include "gtk_session.h"
#include "log.h"
#include "modal_session.h"
#include "own_texts.h"
#include "window.h"

namespace {

constexpr UINT kButtonsMask = 0x0000000FL;
constexpr UINT kIconMask = 0x000000F0L;

GtkMessageType MessageType(UINT type) {
    return (type & kIconMask) == MB_ICONERROR ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER;
}

// A message box's frame: a caption with the window menu and a close button, no minimise
// or maximise, whatever the window manager gives dialogs by default.
void OnBoxRealize(GtkWidget* box, gpointer /*data*/) {
    GdkWindow* window = gtk_widget_get_window(box);
    gdk_window_set_decorations(window,
                               static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
}

// GTK's message dialog leaves the space above its text to its own title bar; under the
// window manager's frame the text would touch the top. It gets the gap it keeps above the
// buttons instead.
void LookLikeMessageBox(GtkWidget* box) {
    g_signal_connect(box, "realize", G_CALLBACK(OnBoxRealize), nullptr);
    if (gdk_screen_is_composited(gtk_widget_get_screen(box))) return;  // GTK draws its own title bar
    const gint gap = gtk_box_get_spacing(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))));
    gtk_widget_set_margin_top(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box)), gap);
}

int ResultOf(UINT type, gint response) {
    if ((type & kButtonsMask) == MB_OKCANCEL) return response == GTK_RESPONSE_OK ? IDOK : IDCANCEL;
    return IDOK;  // a box with only OK answers OK however it is closed
}

}  // namespace

using namespace platform::dialog;

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const std::string text = DisplayText(lpText);
    // Once the user has been told that there is no display at all (and a desktop session is
    // needed), a box that follows comes of that: it would only blame the step that met it.
    const bool display_missing_told = platform::window::DisplayMissing();
    // Starting GTK sets the user's language, which the default caption is in.
    const bool shown = EnsureGtk() && !DisplayLost();
    const std::string caption = lpCaption != nullptr ? DisplayText(lpCaption) : TextOf(OwnText::kErrorCaption);

    if (!shown) {
        if (display_missing_told) return IDOK;
        // Nowhere to show it: the message must still reach the user.
        platform::log::Tell("%s: %s", caption.c_str(), text.c_str());
        return IDOK;
    }

    // A handle that is no window leaves the box without an owner rather than unseen.
    HWND owner = hWnd != nullptr && IsWindow(hWnd) ? hWnd : nullptr;
    gint response = GTK_RESPONSE_NONE;
    {
        ModalSession session(owner);
        const bool ok_cancel = (uType & kButtonsMask) == MB_OKCANCEL;
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageType(uType),
                                                ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
        LookLikeMessageBox(box);
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        session.Attach(box);
        response = RunDialog(box);
        gtk_widget_destroy(box);
    }
    SettleDialogs();
    return ResultOf(uType, response);
}
