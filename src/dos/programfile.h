// Finding the program's companion files (help file, configuration): the current
// directory, then the directory of the program's own file, then each directory of
// PATH. Header-only, so that every subsystem can look its files up without linking
// the DOS integration library.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/dosfile.h"
#include "platform/system.h"

namespace kurvan::dos {

// The emulated machine reports DOS 3.30 (major × 256 + minor).
inline std::uint16_t DosVersion() { return 0x031E; }

// The value of an environment variable: the name in upper case with "=" appended
// (unless it ends in one); the first entry that begins with it gives the rest, cut to
// 255 characters. An absent variable gives "".
inline std::string GetEnvValue(std::string_view name) {
  std::string key;
  for (char c : name) key.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
  if (key.empty() || key.back() != '=') key.push_back('=');
  for (const std::string& entry : platform::EnvironmentEntries()) {
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size(), 255);
  }
  return {};
}

// True when the file can be opened for reading; the empty name gives false.
inline bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  platform::dos::File f;
  return platform::dos::Open(f, name, platform::dos::OpenMode::Read) == platform::dos::kOk;
}

inline std::string WithTrailingSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir;
}

// The first place where name exists: the name itself, the program's own directory
// (DOS 3.00 and later), each non-empty directory of PATH (entries separated by ':'
// as the system writes them). Not found: false, and fullName is the name itself.
// A directory reached again (a link to one searched before, a repeated entry) is not
// searched again: finding a name regardless of case lists the whole directory.
inline bool FindProgramFile(const std::string& name, std::string& fullName) {
  fullName = name;
  std::set<std::string> searched;
  auto firstVisit = [&](const std::string& dir) {
    const std::string id = platform::DirectoryIdentity(dir);
    return id.empty() || searched.insert(id).second;
  };
  if (FileExists(name)) return true;
  if (name.find_first_of("/\\") == std::string::npos) firstVisit("");
  if (DosVersion() > 767) {
    std::string own = platform::ProgramPath();
    auto slash = own.rfind('/');
    if (slash != std::string::npos && firstVisit(own.substr(0, slash + 1))) {
      std::string candidate = own.substr(0, slash + 1) + name;
      if (FileExists(candidate)) {
        fullName = candidate;
        return true;
      }
    }
  }
  std::string path = GetEnvValue("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start && firstVisit(path.substr(start, end - start))) {
      std::string candidate = WithTrailingSlash(path.substr(start, end - start)) + name;
      if (FileExists(candidate)) {
        fullName = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  return false;
}

}  // namespace kurvan::dos
