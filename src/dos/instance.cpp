/*
 * Represents this program's registration by a held platform lock named after the id. All functions
 * share one Registry, and whether the program is registered is read from the lock alone, so id and
 * pointer mean something only while it is held.
 */
#include "dos/instance.h"

#include "platform/exitchain.h"
#include "platform/instancelock.h"

namespace kurvan::dos {

namespace {
struct Registry {
  std::string dir;
  platform::InstanceLock lock;
  std::string id;
  void* pointer = nullptr;
};
// Built on first use, so no initialisation order between source files matters.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

void InitInstanceGuard() {
  Registry& r = TheRegistry();
  r.lock.Close();
  r.id.clear();
  r.pointer = nullptr;
  r.dir = platform::InstanceLockDirectory();
  // A directory where no lock can be taken (a file system without locks) is no
  // registry either.
  if (r.dir.empty() || platform::ProbeInstanceLock(r.dir, "-probe") == platform::LockState::kFailed) {
    platform::WriteLineAtEnd("Unable to install TSR manager");
    platform::Halt(1);
  }
  platform::AddExitProc(&UnregisterInstance);
}

bool InstanceIsResident(const std::string& id) {
  Registry& r = TheRegistry();
  if (r.lock.Holding() && r.id == id) return true;
  if (r.dir.empty()) r.dir = platform::InstanceLockDirectory();
  return platform::ProbeInstanceLock(r.dir, id) == platform::LockState::kHeld;
}

void RegisterInstance(const std::string& id, void* pointer) {
  Registry& r = TheRegistry();
  if (r.lock.Holding()) return;
  if (r.dir.empty()) r.dir = platform::InstanceLockDirectory();
  // The id is recorded only once the lock is won; on failure the lock is closed, leaving the state
  // unregistered.
  if (!r.lock.Open(r.dir, id) || r.lock.Take() != platform::LockState::kFree) {
    r.lock.Close();
    return;
  }
  r.id = id;
  r.pointer = pointer;
}

void UnregisterInstance() {
  Registry& r = TheRegistry();
  // The directory is kept, so a later registration need not look for it again.
  r.lock.Close();
  r.id.clear();
  r.pointer = nullptr;
}

bool InstanceRegistered() { return TheRegistry().lock.Holding(); }

}  // namespace kurvan::dos
