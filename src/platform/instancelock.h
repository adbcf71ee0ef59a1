// The registry of running instances: a running program holds an advisory lock on a
// file named after its id in a directory private to the user. The kernel drops the lock
// however the process ends (a kill -9 included), so it can never be left behind, and
// the file is opened close-on-exec so that a command interpreter started from the
// program does not keep it.
#pragma once
#include <string>

namespace kurvan::platform {

// The directory for the locks: runtimeDir when it is a directory of this user closed to
// everyone else, else "<tmpBase>/kurvan-<uid>", created with mode 0700 and checked to be
// ours (a directory, not a symbolic link, owned by us, closed to others). "" when
// neither will do.
std::string InstanceLockDirectory(const std::string& runtimeDir, const std::string& tmpBase);
// The same for this process: $XDG_RUNTIME_DIR, else $TMPDIR or /tmp.
std::string InstanceLockDirectory();

enum class LockState { kFree, kHeld, kFailed };

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock() { Close(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Opens (creating it) the lock file of id in dir; false when it cannot be opened.
  bool Open(const std::string& dir, const std::string& id);
  bool IsOpen() const { return fd_ >= 0; }
  // Takes the lock without waiting: kFree when this object now holds it, kHeld when
  // another holder has it, kFailed when the file is not open or cannot be locked.
  LockState Take();
  void Release();
  bool Holding() const { return holding_; }
  // Gives the file up; a lock still held goes with it.
  void Close();

 private:
  int fd_ = -1;
  bool holding_ = false;
};

// Whether anyone (this process included, through another InstanceLock) holds the lock
// of id in dir; kFailed when the file cannot be opened.
LockState ProbeInstanceLock(const std::string& dir, const std::string& id);

}  // namespace kurvan::platform
