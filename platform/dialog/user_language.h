// Which language the user reads, for the platform's own words beside GTK's.
#pragma once

namespace platform::dialog {

enum class Language { kEnglish, kJapanese };

// The language as the message catalogues choose it: from the LANGUAGE list when the
// messages locale is not C, else from that locale; `messages_locale` may be null.
Language LanguageFor(const char* messages_locale, const char* language_list);

// The same for this process's messages locale and environment.
Language UserLanguage();

}  // namespace platform::dialog
