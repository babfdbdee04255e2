// MessageBoxA on GTK's message dialog; on standard error when there is no display.
#include "win32_user.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "display_text.h"
#include "gtk_session.h"
#include "modal_session.h"
#include "own_texts.h"

namespace {

constexpr UINT kButtonsMask = 0x0000000FL;
constexpr UINT kIconMask = 0x000000F0L;

GtkMessageType MessageType(UINT type) {
    return (type & kIconMask) == MB_ICONERROR ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER;
}

int ResultOf(UINT type, gint response) {
    if ((type & kButtonsMask) == MB_OKCANCEL) return response == GTK_RESPONSE_OK ? IDOK : IDCANCEL;
    return IDOK;  // a box with only OK answers OK however it is closed
}

}  // namespace

using namespace platform::dialog;

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const std::string text = DisplayText(lpText);
    // Starting GTK sets the user's language, which the default caption is in.
    const bool shown = EnsureGtk();
    const std::string caption = lpCaption != nullptr ? DisplayText(lpCaption) : TextOf(OwnText::kErrorCaption);

    if (!shown) {
        // Nowhere to show it: the message must still reach the user.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return IDOK;
    }

    // A handle that is no window leaves the box without an owner rather than unseen.
    HWND owner = hWnd != nullptr && IsWindow(hWnd) ? hWnd : nullptr;
    gint response = GTK_RESPONSE_NONE;
    {
        ModalSession session(owner);
        const bool ok_cancel = (uType & kButtonsMask) == MB_OKCANCEL;
        GtkWidget* box =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageType(uType),
                                   ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        session.Attach(box);
        response = gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
    }
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return ResultOf(uType, response);
}
