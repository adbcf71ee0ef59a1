// The file picker: a dialog with a name field, an optional extension field, a path field
// and a list of the subdirectories and matching files of the path. Tab and Shift+Tab move
// between the four parts; choosing a directory in the list moves into it.
#pragma once
#include <string>
#include <string_view>

namespace kurvan::tui {

// path: the directory to start in (relative paths count from the current directory); on
// true the directory shown at the end, ending in the separator. name: a name or a mask
// such as "*.LST"; on true the chosen file name. On false (Esc) path is as passed in and
// name too, or empty when it held a wildcard.
bool FilePicker(std::string& path, std::string& name, std::string_view title, int left,
                int top, bool withExtension);

// The listing the picker shows: directories of path (with a trailing separator, hidden
// ones left out) first, then the files matching mask; at most 500. Returns the count.
int BuildFileListing(const std::string& path, const std::string& mask);
// Entry i of the last listing (1 ... count); entry 0 is "<no files>" for an empty one.
const std::string& FileListEntry(int i);

// The picker's path rules: made absolute, repeated separators merged, a separator at the
// end, "/../" going to the parent (the root stays the root) and "/./" dropped.
std::string NormalisePickerPath(std::string_view path);

}  // namespace kurvan::tui
