// The direction of dependencies: every #include "..." of src/ must name a header of its
// own library or of one that src/LAYERS lets it use, directly or through others.
// An include pointing up or sideways fails with the file and line that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

struct Layers {
  std::map<std::string, std::string> libraryOfFolder;        // folder -> library
  std::map<std::string, std::vector<std::string>> uses;      // library -> direct uses
  std::vector<std::string> errors;                           // problems of the table
};

Layers ReadLayers(const fs::path& file) {
  Layers layers;
  std::ifstream in(file);
  if (!in) layers.errors.push_back(file.string() + ": cannot be read");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, folder, use;
    words >> name >> folder;
    if (name.empty()) continue;
    layers.libraryOfFolder[folder] = name;
    auto& list = layers.uses[name];
    while (words >> use) {
      if (!layers.uses.count(use)) layers.errors.push_back(name + " uses " + use + ", which is not listed above it");
      list.push_back(use);
    }
  }
  return layers;
}

// Everything a library may include: itself and whatever it uses, directly or not.
std::set<std::string> Reach(const Layers& layers, const std::string& library) {
  std::set<std::string> seen{library};
  std::vector<std::string> todo{library};
  while (!todo.empty()) {
    std::string next = todo.back();
    todo.pop_back();
    auto it = layers.uses.find(next);
    if (it == layers.uses.end()) continue;
    for (const auto& use : it->second)
      if (seen.insert(use).second) todo.push_back(use);
  }
  return seen;
}

// The library holding a file, named by its path relative to src/: the one whose folder
// is the longest leading part of the path ("" when none).
std::string LibraryOf(const Layers& layers, const std::string& relative) {
  if (auto it = layers.libraryOfFolder.find(relative); it != layers.libraryOfFolder.end()) return it->second;
  std::string folder = fs::path(relative).parent_path().string();
  auto it = layers.libraryOfFolder.find(folder);
  return it == layers.libraryOfFolder.end() ? std::string() : it->second;
}

// The name between the quotes of an `#include "..."` line; empty for any other line.
std::string IncludedName(const std::string& line) {
  constexpr auto npos = std::string::npos;
  std::size_t i = line.find_first_not_of(" \t");
  if (i == npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == npos || line.compare(i, 7, "include") != 0) return {};
  i = line.find_first_not_of(" \t", i + 7);
  if (i == npos || line[i] != '"') return {};
  const std::size_t end = line.find('"', i + 1);
  return end == npos ? std::string() : line.substr(i + 1, end - i - 1);
}

// Every violation under srcRoot as "file:line: message".
std::vector<std::string> CheckIncludes(const fs::path& srcRoot) {
  Layers layers = ReadLayers(srcRoot / "LAYERS");
  std::vector<std::string> problems = layers.errors;
  for (const auto& entry : fs::recursive_directory_iterator(srcRoot)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    const std::string relative = fs::relative(entry.path(), srcRoot).generic_string();
    const std::string library = LibraryOf(layers, relative);
    if (library.empty()) {
      problems.push_back(relative + ": lies in no library of LAYERS");
      continue;
    }
    const std::set<std::string> allowed = Reach(layers, library);
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string target = IncludedName(line);
      if (target.empty()) continue;
      const std::string targetLibrary = LibraryOf(layers, target);
      if (targetLibrary.empty()) {
        if (!fs::exists(entry.path().parent_path() / target))
          problems.push_back(relative + ":" + std::to_string(number) + ": includes " + target +
                             ", which lies in no library");
        continue;
      }
      if (!allowed.count(targetLibrary))
        problems.push_back(relative + ":" + std::to_string(number) + ": includes " + target + " of " +
                           targetLibrary + ", which " + library + " may not use");
    }
  }
  return problems;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

TEST(Layers, EveryIncludePointsDown) {
  const auto problems = CheckIncludes(fs::path(KURVAN_SOURCE_DIR) / "src");
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// A small tree with one include of each kind shows that the check catches what it must.
class LayersCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("LAYERS", "# library folder uses\nlow low\nmid mid low\nmid_screens mid/screens mid\nside side low\n");
  }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  kurvan::testing::TempDir temp_;
  fs::path root_{temp_.path()};
};

TEST_F(LayersCheck, NamesFileAndLineOfEveryWrongInclude) {
  Write("low/a.h", "#pragma once\n");
  Write("mid/b.cpp", "#include \"low/a.h\"\n#include <vector>\n#include \"mid/screens/c.h\"\n");
  Write("mid/screens/c.h", "#include \"mid/b.h\"\n#include \"low/a.h\"\n#include \"side/d.h\"\n");
  Write("side/d.h", "#pragma once\n");
  Write("low/e.cpp", "// upwards:\n  #include \"side/d.h\"\n");
  const std::vector<std::string> expected = {
      "low/e.cpp:2: includes side/d.h of side, which low may not use",
      "mid/b.cpp:3: includes mid/screens/c.h of mid_screens, which mid may not use",
      "mid/screens/c.h:3: includes side/d.h of side, which mid_screens may not use",
  };
  auto problems = CheckIncludes(root_);
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(problems, expected) << Joined(problems);
}

TEST_F(LayersCheck, FilesOutsideTheTableAndUnknownUsesAreReported) {
  Write("LAYERS", "low low\nmid mid missing\n");
  Write("stray/x.cpp", "\n");
  auto problems = CheckIncludes(root_);
  std::sort(problems.begin(), problems.end());
  const std::vector<std::string> expected = {"mid uses missing, which is not listed above it",
                                             "stray/x.cpp: lies in no library of LAYERS"};
  EXPECT_EQ(problems, expected) << Joined(problems);
}

}  // namespace
