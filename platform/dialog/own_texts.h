// The words the platform's dialogs say of their own, in Japanese and English; GTK's own
// words come from its catalogues.
#pragma once

namespace platform::dialog {

enum class OwnText {
    kOpenTitle,          // an open-file dialog given no title
    kErrorCaption,       // a message box given no caption
    kNoSuchFile,         // a confirmed name of no file
    kNoSuchFolder,       // a confirmed name in a folder that does not exist
    kNameNotInCodePage,  // a confirmed name with characters code page 932 lacks
};

// UTF-8, in the user's language (English unless that is Japanese).
const char* TextOf(OwnText text);

}  // namespace platform::dialog
