#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/settings.h"

namespace kurvan::platform {

namespace {

// A directory fit for the locks: a real directory (a symbolic link in its place is
// refused), owned by this user, with no access for group or others.
bool PrivateDirectory(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') return false;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
  close(fd);
  return ok;
}

// The id as a file name: letters, digits, '-' and '_' stand for themselves, every
// other byte as %XX, so that no id can reach outside the directory.
std::string LockFileName(const std::string& id) {
  std::string name;
  for (unsigned char c : id) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      name.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      name += hex;
    }
  }
  return name + ".lock";
}

int OpenLockFile(const std::string& dir, const std::string& id) {
  if (dir.empty()) return -1;
  const std::string path = dir + "/" + LockFileName(id);
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

LockState TryLock(int fd) {
  if (fd < 0) return LockState::kFailed;
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return LockState::kFree;
  return errno == EWOULDBLOCK ? LockState::kHeld : LockState::kFailed;
}

}  // namespace

std::string InstanceLockDirectory(const std::string& runtimeDir, const std::string& tmpBase) {
  if (PrivateDirectory(runtimeDir)) return runtimeDir;
  if (tmpBase.empty()) return {};
  const std::string dir = tmpBase + "/kurvan-" + std::to_string(geteuid());
  // An existing entry is taken only when it passes the check: another user cannot
  // plant a directory or a link for us to use.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return PrivateDirectory(dir) ? dir : std::string();
}

std::string InstanceLockDirectory() {
  return InstanceLockDirectory(SettingText("XDG_RUNTIME_DIR"), SettingText("TMPDIR", "/tmp"));
}

bool InstanceLock::Open(const std::string& dir, const std::string& id) {
  Close();
  fd_ = OpenLockFile(dir, id);
  return fd_ >= 0;
}

LockState InstanceLock::Take() {
  if (holding_) return LockState::kFree;
  LockState state = TryLock(fd_);
  holding_ = state == LockState::kFree;
  return state;
}

void InstanceLock::Release() {
  if (holding_ && fd_ >= 0) flock(fd_, LOCK_UN);
  holding_ = false;
}

void InstanceLock::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  holding_ = false;
}

LockState ProbeInstanceLock(const std::string& dir, const std::string& id) {
  int fd = OpenLockFile(dir, id);
  if (fd < 0) return LockState::kFailed;
  LockState state = TryLock(fd);
  // Closing the file gives up a lock the probe took.
  close(fd);
  return state;
}

}  // namespace kurvan::platform
