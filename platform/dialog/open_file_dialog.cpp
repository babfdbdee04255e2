// GetOpenFileNameA on GTK's file chooser.
#include "win32_dialog.h"
#include "win32_user.h"

#include <gtk/gtk.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "chosen_path.h"
#include "direct_answer.h"
#include "display_loss.h"
#include "display_text.h"
#include "file_filters.h"
#include "gtk_session.h"
#include "initial_folder.h"
#include "modal_session.h"
#include "own_texts.h"
#include "recent_files.h"
#include "window_names.h"

namespace platform::dialog {
namespace {

// One value per thread: GetOpenFileNameA clears it on entry, Fail sets it, and
// CommDlgExtendedError reads it on the same thread.
thread_local DWORD t_last_error = 0;

// The words of GTK's own buttons, in the user's language where GTK has it.
const char* GtkWord(const char* text) { return g_dgettext("gtk30", text); }

// GTK calls this for each file it might list. `data` points into the caller's filter vector, and a
// file without a display name is left out.
gboolean AcceptsFile(const GtkFileFilterInfo* info, gpointer data) {
    const auto* filter = static_cast<const FileFilter*>(data);
    return info->display_name != nullptr && FilterAccepts(*filter, info->display_name);
}

// Gives two lines, the bare file name and then the reason: for "/data/a.txt" the first line is
// "a.txt". With kNone only the name comes back.
std::string RefusalText(Refusal refusal, const std::string& path_utf8) {
    gchar* name = g_path_get_basename(path_utf8.c_str());
    std::string text = name;
    g_free(name);
    switch (refusal) {
    case Refusal::kNoSuchFile: return text + "\n" + TextOf(OwnText::kNoSuchFile);
    case Refusal::kNoSuchFolder: return text + "\n" + TextOf(OwnText::kNoSuchFolder);
    case Refusal::kNotInCodePage: return text + "\n" + TextOf(OwnText::kNameNotInCodePage);
    case Refusal::kNone: break;
    }
    return text;
}

// The text goes through "%s" because a file name may itself contain percent signs, which GTK would
// otherwise read as a format.
void ShowRefusal(GtkWidget* chooser, const std::string& text) {
    GtkWidget* box = gtk_message_dialog_new(
        GTK_WINDOW(chooser), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
    KeepWindowNames(box);
    gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(GTK_WINDOW(chooser)));
    RunDialog(box);
    gtk_widget_destroy(box);
}

// The chooser gets no GTK parent, since the owner is an HWND and not a GtkWindow;
// ModalSession::Attach ties the two together later.
GtkWidget* NewChooser(const OPENFILENAMEA& record) {
    const std::string title =
        record.lpstrTitle != nullptr ? DisplayText(record.lpstrTitle) : TextOf(OwnText::kOpenTitle);
    return gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, GtkWord("_Cancel"),
                                       GTK_RESPONSE_CANCEL, GtkWord("_Open"), GTK_RESPONSE_ACCEPT, nullptr);
}

class ChooserDialog {
public:
    ChooserDialog(const OPENFILENAMEA& record, std::vector<FileFilter>* filters)
        : filters_(filters), widget_(NewChooser(record)), answer_(widget_, record) {
        gtk_dialog_set_default_response(GTK_DIALOG(widget_), GTK_RESPONSE_ACCEPT);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget_);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        gtk_file_chooser_set_select_multiple(chooser, FALSE);

        // By reference, because the address of each element is handed to GTK as callback data: the
        // vector must neither grow nor die while the chooser lives.
        for (FileFilter& filter : *filters_) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter.description.c_str());
            gtk_file_filter_add_custom(gtk_filter, GTK_FILE_FILTER_DISPLAY_NAME, AcceptsFile, &filter, nullptr);
            gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes the floating ref
            gtk_filters_.push_back(gtk_filter);
        }
        if (!gtk_filters_.empty()) {
            gtk_file_chooser_set_filter(chooser,
                                        gtk_filters_[SelectedFilter(gtk_filters_.size(), record.nFilterIndex)]);
        }

        // The folder is set before the proposed name, as selecting a file moves the chooser to
        // that file's own folder.
        const std::string folder = InitialFolder(record.lpstrInitialDir);
        if (!folder.empty()) SetFolder(folder);
        // A name already in the buffer is proposed, as on the real system.
        if (record.lpstrFile != nullptr && record.nMaxFile > 0 && record.lpstrFile[0] != '\0' &&
            std::memchr(record.lpstrFile, '\0', record.nMaxFile) != nullptr) {
            const std::string name = FileSystemPath(record.lpstrFile);
            // A relative name, or one of no existing regular file, is dropped without a message,
            // and the chooser stays where it was.
            if (g_path_is_absolute(name.c_str()) && g_file_test(name.c_str(), G_FILE_TEST_IS_REGULAR)) {
                gtk_file_chooser_set_filename(chooser, name.c_str());
            }
        }
    }

    // The body runs before the members are destroyed, so answer_ is still there while its widget
    // goes away.
    ~ChooserDialog() { gtk_widget_destroy(widget_); }
    ChooserDialog(const ChooserDialog&) = delete;
    ChooserDialog& operator=(const ChooserDialog&) = delete;

    GtkWidget* Widget() const { return widget_; }

    // Runs until the user confirms a name that can be taken (true, with its confirmation)
    // or gives up (false).
    bool Run(const OPENFILENAMEA& record, Confirmation* confirmation) {
        for (;;) {
            // The same widget runs again after a refusal, so the user carries on from the dialog
            // as it was left.
            const gint response = RunDialog(widget_);
            // This response means that answer_ already holds a confirmation, so the chooser's
            // selection is not asked for.
            if (response == DirectAnswer::kNameTaken) {
                *confirmation = answer_.Taken();
                return true;
            }
            // Cancel, Escape and closing the window all end here as giving up.
            if (response != GTK_RESPONSE_ACCEPT) return false;
            gchar* local = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget_));
            if (local == nullptr) continue;  // nothing chosen yet
            gchar* utf8 = g_filename_to_utf8(local, -1, nullptr, nullptr, nullptr);
            g_free(local);
            if (utf8 == nullptr) {
                // A name that is not even UTF-8 has no code page 932 form either.
                ShowRefusal(widget_, RefusalText(Refusal::kNotInCodePage, "?"));
                continue;
            }
            *confirmation = ConfirmChosenName(utf8, record);
            g_free(utf8);
            // After a refusal *confirmation still holds the refused name, so callers may use it
            // only when Run returns true.
            if (confirmation->refusal == Refusal::kNone) return true;
            ShowRefusal(widget_, RefusalText(confirmation->refusal, confirmation->path_utf8));
        }
    }

    // The 1-based index of the filter in use, 0 when there is none.
    DWORD FilterIndex() const {
        // Found by comparing pointers: the second filter added gives 2. The widget must still
        // exist.
        GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(widget_));
        for (std::size_t i = 0; i < gtk_filters_.size(); ++i) {
            if (gtk_filters_[i] == current) return static_cast<DWORD>(i + 1);
        }
        return 0;
    }

private:
    // A path that is no folder changes nothing. A relative one is resolved against the working
    // directory: "maps" in /home/u becomes /home/u/maps.
    void SetFolder(const std::string& local) {
        if (!g_file_test(local.c_str(), G_FILE_TEST_IS_DIR)) return;
        gchar* absolute = g_canonicalize_filename(local.c_str(), nullptr);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(widget_), absolute);
        g_free(absolute);
    }

    std::vector<FileFilter>* filters_;
    // Must stay declared before answer_, which is constructed from it.
    GtkWidget* widget_;
    DirectAnswer answer_;
    std::vector<GtkFileFilter*> gtk_filters_;
};

BOOL Fail(DWORD error) {
    t_last_error = error;
    return FALSE;
}

}  // namespace
}  // namespace platform::dialog

using namespace platform::dialog;

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA lpofn) {
    t_last_error = 0;
    if (lpofn == nullptr) return Fail(CDERR_INITIALIZATION);
    // Checked before the other fields are read, as the size tells which layout the caller filled
    // in; just this one is accepted.
    if (lpofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A) return Fail(CDERR_STRUCTSIZE);
    if (lpofn->lpstrFile == nullptr) return Fail(CDERR_INITIALIZATION);
    if (lpofn->hwndOwner != nullptr && !IsWindow(lpofn->hwndOwner)) return Fail(CDERR_DIALOGFAILURE);
    if (!EnsureGtk()) return Fail(CDERR_INITIALIZATION);

    // Declared outside the block below, so that it outlives the chooser whose callbacks point into
    // it.
    std::vector<FileFilter> filters = ParseFilterList(lpofn->lpstrFilter);
    Confirmation confirmation;
    bool chosen = false;
    DWORD filter_index = 0;
    // Taken before the chooser exists, so an entry it registers itself is no older than this and
    // AddToRecentFiles does not add the file twice.
    const std::time_t opened = std::time(nullptr);
    {
        // The session comes first and is therefore destroyed last: the owner is enabled again only
        // after the chooser is gone.
        ModalSession session(lpofn->hwndOwner);
        ChooserDialog dialog(*lpofn, &filters);
        session.Attach(dialog.Widget());
        chosen = dialog.Run(*lpofn, &confirmation);
        // Read here because the filter in use can no longer be asked for once the block ends.
        filter_index = dialog.FilterIndex();
    }
    SettleDialogs();
    // Unanswered: a cancel (no error), or the display went away under the dialog.
    if (!chosen) return DisplayLost() ? Fail(CDERR_DIALOGFAILURE) : FALSE;

    // If storing fails, the call fails as a whole: the recent files and nFilterIndex stay
    // untouched.
    const DWORD error = StoreChosenPath(confirmation.path_cp932, lpofn);
    if (error != 0) return Fail(error);
    AddToRecentFiles(confirmation.path_utf8, opened);
    // 0 means that no listed filter was in use, and the caller's index is then kept.
    if (filter_index != 0) lpofn->nFilterIndex = filter_index;
    return TRUE;
}

// Reading does not clear the value; it stays until this thread's next GetOpenFileNameA. After a
// plain cancel it is 0, which tells a cancel from a failure.
DWORD WINAPI CommDlgExtendedError() { return t_last_error; }
