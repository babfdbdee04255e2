/*
 * Reads the caller's filter list into UTF-8 filters and matches file names against them. Patterns
 * are case-folded once while parsing and names at each match, so both sides must go through
 * CaseFold to compare equal. Filters keep the list's order, which lets SelectedFilter turn the
 * caller's index into a position.
 */
#include "file_filters.h"

#include <glib.h>

#include <cstring>

#include "display_text.h"

namespace platform::dialog {
namespace {

std::string CaseFold(const std::string& utf8) {
    gchar* folded = g_utf8_casefold(utf8.c_str(), static_cast<gssize>(utf8.size()));
    std::string result(folded);
    g_free(folded);
    return result;
}

std::vector<std::string> SplitPatterns(const std::string& utf8) {
    std::vector<std::string> patterns;
    std::size_t start = 0;
    while (start <= utf8.size()) {
        std::size_t end = utf8.find(';', start);
        // The last piece has no separator and runs to the end; start then becomes size + 1, which
        // ends the loop.
        if (end == std::string::npos) end = utf8.size();
        std::string piece = utf8.substr(start, end - start);
        // Lists written by hand often carry blanks around the separators.
        std::size_t first = piece.find_first_not_of(' ');
        std::size_t last = piece.find_last_not_of(' ');
        // Empty or blank pieces are skipped, so "*.a; ;*.b" gives two patterns.
        if (first != std::string::npos) patterns.push_back(CaseFold(piece.substr(first, last - first + 1)));
        start = end + 1;
    }
    return patterns;
}

}  // namespace

std::vector<FileFilter> ParseFilterList(const char* cp932_list) {
    std::vector<FileFilter> filters;
    if (cp932_list == nullptr) return filters;
    const char* piece = cp932_list;
    while (*piece != '\0') {
        const char* description = piece;
        const char* pattern = description + std::strlen(description) + 1;
        // This empty piece is the end of the list, and stepping past it would read beyond the
        // caller's buffer.
        if (*pattern == '\0') break;
        FileFilter filter;
        filter.description = DisplayText(description);
        filter.patterns = SplitPatterns(DisplayText(pattern));
        filters.push_back(std::move(filter));
        piece = pattern + std::strlen(pattern) + 1;
    }
    return filters;
}

bool FilterAccepts(const FileFilter& filter, const std::string& file_name) {
    const std::string folded = CaseFold(file_name);
    for (const std::string& pattern : filter.patterns) {
        // As a glob "*.*" would refuse "makefile", so it is caught before the matcher.
        if (pattern == "*" || pattern == "*.*") return true;
        if (g_pattern_match_simple(pattern.c_str(), folded.c_str())) return true;
    }
    return false;
}

std::size_t SelectedFilter(std::size_t filter_count, unsigned long one_based_index) {
    // With three filters, 2 gives position 1, while 0 and 4 give position 0. An empty list gives 0
    // too, so check the count before using the result.
    if (one_based_index == 0 || one_based_index > filter_count) return 0;
    return one_based_index - 1;
}

}  // namespace platform::dialog
