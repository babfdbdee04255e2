#include "recent_files.h"

#include <gtk/gtk.h>

namespace platform::dialog {
namespace {

// GTK's chooser adds the file it hands over on some of its ways, not on all: once is a choice.
bool RegisteredSince(GtkRecentManager* manager, const gchar* uri, std::time_t opened) {
    GtkRecentInfo* info = gtk_recent_manager_lookup_item(manager, uri, nullptr);
    if (info == nullptr) return false;
    const gchar* exec = nullptr;
    guint count = 0;
    std::time_t registered = 0;
    const bool registered_now =
        gtk_recent_info_get_application_info(info, g_get_application_name(), &exec, &count, &registered) &&
        registered >= opened;
    gtk_recent_info_unref(info);
    return registered_now;
}

void Register(GtkRecentManager* manager, const gchar* local, const gchar* uri) {
    // What gtk_recent_manager_add_item would record, the type from the name: that call
    // looks the type up in the main loop, which nobody runs once the dialog is gone.
    gchar* content_type = g_content_type_guess(local, nullptr, 0, nullptr);
    gchar* mime_type = g_content_type_get_mime_type(content_type);
    gchar* app_exec = g_strjoin(" ", g_get_prgname(), "%u", nullptr);
    GtkRecentData data = {};
    data.mime_type = mime_type != nullptr ? mime_type : const_cast<gchar*>("application/octet-stream");
    data.app_name = const_cast<gchar*>(g_get_application_name());
    data.app_exec = app_exec;
    gtk_recent_manager_add_full(manager, uri, &data);
    g_free(app_exec);
    g_free(mime_type);
    g_free(content_type);
}

}  // namespace

void AddToRecentFiles(const std::string& path_utf8, std::time_t opened) {
    gchar* local = g_filename_from_utf8(path_utf8.c_str(), -1, nullptr, nullptr, nullptr);
    if (local == nullptr) return;
    gchar* uri = g_file_test(local, G_FILE_TEST_IS_REGULAR) ? g_filename_to_uri(local, nullptr, nullptr) : nullptr;
    if (uri != nullptr) {
        GtkRecentManager* manager = gtk_recent_manager_get_default();
        if (!RegisteredSince(manager, uri, opened)) Register(manager, local, uri);
        // The manager stores its list when it emits "changed", which it leaves to a timeout
        // of the main loop: emitted now, the file is on the disk before the program goes on.
        g_signal_emit_by_name(manager, "changed");
    }
    g_free(uri);
    g_free(local);
}

}  // namespace platform::dialog
