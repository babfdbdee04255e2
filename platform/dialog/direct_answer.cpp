#include "direct_answer.h"

#include <string>
#include <utility>

namespace platform::dialog {
namespace {

// The chooser's location entry is GTK's own type, made anew whenever the entry is shown.
constexpr char kLocationEntryType[] = "GtkFileChooserEntry";

bool IsLocationEntry(GtkWidget* widget) {
    const GType type = g_type_from_name(kLocationEntryType);
    return widget != nullptr && type != 0 && G_TYPE_CHECK_INSTANCE_TYPE(widget, type);
}

// The file list is the chooser's only tree view; the completion's list has a window of its own.
bool IsFileList(GtkWidget* widget) { return widget != nullptr && GTK_IS_TREE_VIEW(widget); }

// The keys the file list confirms its selection with, as GTK's chooser reads them.
bool IsConfirmKey(GtkWidget* focus, const GdkEventKey& event) {
    const bool enter =
        event.keyval == GDK_KEY_Return || event.keyval == GDK_KEY_KP_Enter || event.keyval == GDK_KEY_ISO_Enter;
    const GdkModifierType held = gtk_widget_get_modifier_mask(focus, GDK_MODIFIER_INTENT_NO_TEXT_INPUT);
    return enter && (event.state & held) == 0;
}

// What GTK does with a name it answers with: the recent files list shows it later.
void AddToRecentFiles(const std::string& path_utf8) {
    gchar* local = g_filename_from_utf8(path_utf8.c_str(), -1, nullptr, nullptr, nullptr);
    if (local == nullptr) return;
    gchar* uri = g_filename_to_uri(local, nullptr, nullptr);
    g_free(local);
    if (uri == nullptr) return;
    gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
    g_free(uri);
}

}  // namespace

DirectAnswer::DirectAnswer(GtkWidget* chooser, const OPENFILENAMEA& record) : chooser_(chooser), record_(record) {
    // Destroying the chooser drops these connections with it.
    g_signal_connect(chooser_, "set-focus", G_CALLBACK(OnSetFocus), this);
    g_signal_connect(chooser_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(chooser_, "file-activated", G_CALLBACK(OnFileActivated), this);
}

void DirectAnswer::OnSetFocus(GtkWindow* /*window*/, GtkWidget* focus, gpointer self) {
    if (!IsLocationEntry(focus)) return;
    const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA);
    const gulong connected =
        g_signal_handler_find(focus, match, 0, 0, nullptr, reinterpret_cast<gpointer>(OnLocationActivate), self);
    if (connected == 0) g_signal_connect(focus, "activate", G_CALLBACK(OnLocationActivate), self);
}

void DirectAnswer::OnLocationActivate(GtkEntry* entry, gpointer self) {
    auto* answer = static_cast<DirectAnswer*>(self);
    // The chooser reads the typed name only while the entry has the focus.
    if (gtk_window_get_focus(GTK_WINDOW(answer->chooser_)) != GTK_WIDGET(entry)) return;
    // Taken: the entry does not go on to activate the Open button.
    if (answer->TakeChosenName()) g_signal_stop_emission_by_name(entry, "activate");
}

gboolean DirectAnswer::OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer self) {
    // Seen by the window before its focus widget, so before GTK's own handler in the list.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (!IsFileList(focus) || !IsConfirmKey(focus, *event)) return FALSE;
    return static_cast<DirectAnswer*>(self)->TakeChosenName() ? TRUE : FALSE;
}

void DirectAnswer::OnFileActivated(GtkFileChooser* /*chooser*/, gpointer self) {
    // GTK's own handler ran first and set the Open button going; destroying the dialog
    // stops the button before it clicks.
    static_cast<DirectAnswer*>(self)->TakeChosenName();
}

bool DirectAnswer::TakeChosenName() {
    gchar* local = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser_));
    if (local == nullptr) return false;
    gchar* utf8 = g_filename_to_utf8(local, -1, nullptr, nullptr, nullptr);
    g_free(local);
    if (utf8 == nullptr) return false;
    Confirmation confirmation = ConfirmChosenName(utf8, record_);
    g_free(utf8);
    if (confirmation.refusal != Refusal::kNone || !IsExistingFile(confirmation.path_utf8)) return false;
    taken_ = std::move(confirmation);
    AddToRecentFiles(taken_.path_utf8);
    gtk_dialog_response(GTK_DIALOG(chooser_), kNameTaken);
    return true;
}

}  // namespace platform::dialog
