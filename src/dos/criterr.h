// The critical-error handler: a failing disk or device operation (write-protected or
// not ready, read or write fault) raises interrupt 24h inside the DOS call; this module
// answers it with a framed German box, an alarm and one key: retry, or give the failure
// on to the previous handler so that the call fails and the ordinary I/O error path
// takes over. Screen, cursor, text colour and the break switch come back unchanged.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/vectors.h"

namespace kurvan::dos {

// A handler procedure: sets retry to have the operation tried again; it may store a
// further handler in CritErrHook, which is called next.
using CritErrHandler = void (*)(bool& retry, std::uint8_t errorCode, std::string& deviceText);

extern CritErrHandler CritErrHook;
extern platform::Vector PreviousCritErrVector;

// Texts of the error codes without a message of their own (at most 18 characters).
extern const std::array<std::string, 13> CritErrNames;

// Module initialisation: the dialog becomes the hook, the entry takes over vector 24h,
// an end routine puts the previous vector back.
void InitCriticalErrorHandler();

// The dialog (the default CritErrHook).
void CriticalErrorDialog(bool& retry, std::uint8_t errorCode, std::string& deviceText);


}  // namespace kurvan::dos
