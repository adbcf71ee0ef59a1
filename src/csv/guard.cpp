#include "csv/guard.h"

#include "dos/instance.h"

namespace kurvan::csv {

bool HoldOffKurvan() {
  // The id under which the program registers; the registration ends with the process.
  dos::RegisterInstance("KURVAN");
  return dos::InstanceRegistered();
}

}  // namespace kurvan::csv
