// The name index as the user sees it: building, loading and saving show the status
// line and a notice while the index's data half does the work.
#pragma once
#include <string>
#include <vector>

namespace kurvan::store {

// Rebuilds the index from the exchange file (beeping once for every second stock of a
// name); the index file is created empty.
void IndexBuild();
// The same from the names of the exchange file's records in file order, without reading it.
void IndexBuild(const std::vector<std::string>& names);
// Loads the index of the loaded exchange from its file, rebuilding it when the file is
// missing, has another number of entries, names another year or does not fit. Holiday
// mode goes back to "Normal" with the rest of the exchange state.
void IndexLoad();
// Writes the index file NAME.HSH of the exchange fileName in path, when the disk has room.
void IndexSave(const std::string& path, const std::string& fileName);

}  // namespace kurvan::store
