/*
 * Makes a directory with a unique name and deletes its whole tree when the object dies.
 */
#include "support/tempdir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace kurvan::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kurvan-XXXXXX").string();
  // mkdtemp writes the final name over the X characters, so pattern must be a modifiable buffer.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("no temporary directory: " + std::string(std::strerror(errno)));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kurvan::testing
