// A directory of its own for one test, under the system's temporary directory with a
// name no other test (or parallel run) can hold; removed with everything in it at the end.
#pragma once
#include <string>

namespace kurvan::testing {

class TempDir {
 public:
  TempDir();  // throws std::runtime_error when no directory can be made
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // A name inside the directory: path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kurvan::testing
