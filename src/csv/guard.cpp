#include "csv/guard.h"

#if __has_include("dos/instance.h")
#include "dos/instance.h"
#define KURVAN_HAS_INSTANCE_GUARD 1
#endif

namespace kurvan::csv {

bool KurvanIsRunning() {
#ifdef KURVAN_HAS_INSTANCE_GUARD
  return dos::InstanceIsResident("KURVAN");
#else
  return false;  // the program registers no instance yet
#endif
}

}  // namespace kurvan::csv
