// The caller's filter list of the open-file dialog: pairs of a description and
// ';'-separated patterns, each piece NUL-terminated, the list ended by an empty piece.
#pragma once

#include <string>
#include <vector>

namespace platform::dialog {

struct FileFilter {
    std::string description;            // UTF-8, as shown in the dialog
    std::vector<std::string> patterns;  // UTF-8, case-folded
};

// Reads a code page 932 filter list; a null list gives none. A pair whose description is
// missing its pattern piece is dropped, as the list has ended there.
std::vector<FileFilter> ParseFilterList(const char* cp932_list);

// Whether a file's name (UTF-8, no folders) matches one of the filter's patterns, without
// regard to case. "*.*" and "*" take every name, also one without a point.
bool FilterAccepts(const FileFilter& filter, const std::string& file_name);

// The filter that a 1-based index selects: the first for 0 or an index out of range.
std::size_t SelectedFilter(std::size_t filter_count, unsigned long one_based_index);

}  // namespace platform::dialog
