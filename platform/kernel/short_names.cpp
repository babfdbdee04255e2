// Short aliases for the names code page 932 cannot spell. The real system keeps a short name
// beside every long one in the file system; here the process keeps its own table, filled as
// the ANSI functions hand such paths out and read whenever a path comes back.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "kernel.h"

namespace platform::kernel {
namespace {

// The 8.3 shape: a stem of at most eight characters with its "~N" tail, and an extension
// of at most three.
constexpr std::size_t kStemLength = 8;
constexpr std::size_t kExtensionLength = 3;
constexpr char kTail = '~';

// (real path of the folder, name in it): one face of an entry to the other.
using FolderEntry = std::pair<std::string, std::string>;

struct AliasTable {
    std::mutex lock;
    // All under `lock`.
    std::map<FolderEntry, std::string> alias_of;  // real name -> its alias
    std::map<FolderEntry, std::string> name_of;   // alias -> the real name
};

// Never destroyed: a streaming thread may still resolve a path while the process exits.
AliasTable& Table() {
    static AliasTable* table = new AliasTable;
    return *table;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAliasCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The characters of `part` an alias keeps, upper case, at most `limit` of them.
std::string AliasLetters(const std::string& part, std::size_t limit) {
    std::string letters;
    for (char c : part) {
        if (letters.size() == limit) break;
        if (IsAliasCharacter(c)) letters += Upper(c);
    }
    return letters;
}

// A name with none of the alias's letters (a hangul or emoji name) is told by its hash.
std::string HashLetters(const std::string& name) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(hash & 0xFFFFu));
    return hex;
}

std::string UpperCase(std::string text) {
    for (char& c : text) c = Upper(c);
    return text;
}

// The entries of `folder` in upper case: an alias must not be mistaken for any of them,
// whatever its case.
std::set<std::string> UpperCaseEntries(const std::string& folder) {
    std::set<std::string> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (dirent* entry = readdir(dir)) entries.insert(UpperCase(entry->d_name));
    closedir(dir);
    return entries;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string StartFolder(std::string_view path) {
    if (!path.empty() && path.front() == '/') return "/";
    char* current = getcwd(nullptr, 0);
    if (current == nullptr) return std::string();
    std::string folder = current;
    std::free(current);
    return folder;
}

// Calls `each(folder, name, &real)` for every name of `path`, given the real path of the folder
// it is in and setting `real` to its real name, and joins what `each` returns with the path's
// own separators.
template <typename Each>
std::string MapNames(std::string_view path, Each each) {
    std::string real_folder = StartFolder(path);
    std::string mapped;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string name(path.substr(start, slash - start));
        if (!name.empty()) {
            std::string real;
            mapped += each(real_folder, name, &real);
            real_folder = Join(real_folder, real);
        }
        if (slash < path.size()) mapped += '/';
        start = slash + 1;
    }
    return mapped;
}

// Under the table's lock.
std::string NewAlias(AliasTable& table, const std::string& folder, const std::string& name) {
    const std::size_t point = name.rfind('.');
    const bool has_extension = point != std::string::npos && point > 0;
    std::string stem = AliasLetters(has_extension ? name.substr(0, point) : name, kStemLength);
    if (stem.empty()) stem = HashLetters(name);
    const std::string extension = has_extension ? AliasLetters(name.substr(point + 1), kExtensionLength) : "";
    const std::set<std::string> entries = UpperCaseEntries(folder);
    for (unsigned number = 1;; ++number) {
        const std::string tail = kTail + std::to_string(number);
        std::string alias = stem.substr(0, kStemLength - tail.size()) + tail;
        if (!extension.empty()) alias += "." + extension;
        if (entries.count(alias) == 0 && table.name_of.count({folder, alias}) == 0) return alias;
    }
}

std::string AliasFor(const std::string& folder, const std::string& name) {
    AliasTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    const FolderEntry entry{folder, name};
    auto known = table.alias_of.find(entry);
    if (known != table.alias_of.end()) return known->second;
    std::string alias = NewAlias(table, folder, name);
    table.alias_of.emplace(entry, alias);
    table.name_of.emplace(FolderEntry{folder, alias}, name);
    return alias;
}

// The real name behind `name` in `folder`: an alias handed out there, else the name itself.
std::string RealName(const std::string& folder, const std::string& name) {
    if (name.find(kTail) == std::string::npos) return name;
    AliasTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto known = table.name_of.find({folder, name});
    return known != table.name_of.end() ? known->second : name;
}

}  // namespace

std::string ShortPathOf(std::string_view path) {
    return MapNames(path, [](const std::string& folder, const std::string& name, std::string* real) {
        *real = name;
        std::string cp932;
        if (Utf8ToCp932(name, &cp932)) return cp932;
        return AliasFor(folder, name);
    });
}

std::string LongPathOf(std::string_view path) {
    if (path.find(kTail) == std::string_view::npos) return std::string(path);
    return MapNames(path, [](const std::string& folder, const std::string& name, std::string* real) {
        *real = RealName(folder, name);
        return *real;
    });
}

}  // namespace platform::kernel
