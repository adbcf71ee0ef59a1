// The full-screen program and the import must not write the same exchange at once:
// while the program runs it holds the loaded exchange in its record cache and writes
// it back when it ends. The import takes the program's own instance registration for
// as long as it writes, so that it refuses while the program runs and the program
// refuses to start while it writes.
#pragma once

namespace kurvan::csv {

// Takes the registration; false when the program (or another import) holds it.
bool HoldOffKurvan();

}  // namespace kurvan::csv
