// The guard against a second instance: a running program registers its id, and a
// program started while it runs (from its command interpreter, or anywhere else by the
// same user) finds it by that id and refuses to open the same files a second time.
// The registration is the platform's instance lock, which the system drops however the
// program ends, so a crashed instance never keeps the next one out.
#pragma once
#include <string>

namespace kurvan::dos {

// Module initialisation: forgets any earlier registration, finds the place for the
// registry and installs UnregisterInstance as an end routine. Where no registry can be
// made at all it writes "Unable to install TSR manager" to the standard output and ends
// the program with exit code 1.
void InitInstanceGuard();

// Whether an instance with this id is registered (this program's own registration
// counts too).
bool InstanceIsResident(const std::string& id);

// Registers this program under id, from now until UnregisterInstance or the end of the
// process. Does nothing when already registered. pointer is kept for the caller and not
// looked at. When another instance registered the id first, this one stays unregistered
// (InstanceRegistered() tells).
void RegisterInstance(const std::string& id, void* pointer = nullptr);

// Ends the registration (nothing when not registered).
void UnregisterInstance();

bool InstanceRegistered();

}  // namespace kurvan::dos
