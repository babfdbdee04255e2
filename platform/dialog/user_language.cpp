#include "user_language.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::dialog {
namespace {

bool IsPlainLocale(const char* name) {
    return name == nullptr || *name == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// "ja", "ja_JP", "ja_JP.UTF-8", "ja@…": the language part is "ja".
bool NamesJapanese(const std::string& name) {
    return name.compare(0, 2, "ja") == 0 && (name.size() == 2 || std::strchr("_.@", name[2]) != nullptr);
}

}  // namespace

Language LanguageFor(const char* messages_locale, const char* language_list) {
    // In the C locale the catalogues translate nothing, whatever LANGUAGE says.
    if (IsPlainLocale(messages_locale)) return Language::kEnglish;
    std::string first = messages_locale;
    if (language_list != nullptr && *language_list != '\0') {
        const std::string list = language_list;
        first = list.substr(0, list.find(':'));
    }
    return NamesJapanese(first) ? Language::kJapanese : Language::kEnglish;
}

Language UserLanguage() { return LanguageFor(std::setlocale(LC_MESSAGES, nullptr), std::getenv("LANGUAGE")); }

}  // namespace platform::dialog
