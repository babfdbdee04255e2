/*
 * Looks up a dialog text by using the OwnText value as an index into a table of English and
 * Japanese pairs. The language is asked for on every call, and the result points to a literal that
 * the caller must not free.
 */
#include "own_texts.h"

#include "user_language.h"

namespace platform::dialog {
namespace {

// A new OwnText value needs a row at the same position: kNoSuchFile is 2 and picks the third.
struct Wording {
    const char* english;
    const char* japanese;
};

// In the order of OwnText.
constexpr Wording kWordings[] = {
    {"Open", "開く"},
    {"Error", "エラー"},
    {"File not found.\nCheck the file name and try again.",
     "ファイルが見つかりません。\nファイル名を確かめて、もう一度やり直してください。"},
    {"Path does not exist.\nCheck the path and try again.",
     "パスが存在しません。\nパスを確かめて、もう一度やり直してください。"},
    {"This name contains characters that this program cannot use.\nRename the file or choose another one.",
     "この名前には、このプログラムが使えない文字が含まれています。\n"
     "ファイルの名前を変えるか、別のファイルを選んでください。"},
};

}  // namespace

const char* TextOf(OwnText text) {
    const Wording& wording = kWordings[static_cast<int>(text)];
    return UserLanguage() == Language::kJapanese ? wording.japanese : wording.english;
}

}  // namespace platform::dialog
