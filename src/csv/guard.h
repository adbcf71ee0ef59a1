// Whether the full-screen program runs now. While it runs it holds the loaded exchange
// in its record cache and writes it back when it ends, so whatever was written beside
// it would be lost or mixed: the import refuses then.
#pragma once

namespace kurvan::csv {

bool KurvanIsRunning();

}  // namespace kurvan::csv
