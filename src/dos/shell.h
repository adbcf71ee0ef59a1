// Leaving the program for a command interpreter and coming back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/programfile.h"

namespace kurvan::dos {

// Less free memory than this (and more than none) keeps the shell from starting.
inline constexpr std::size_t kMinShellMemory = 20000;

// Module initialisation (nothing to record on this system; kept for the start-up order).
void InitDosShell();

// The current drive letter; the system has no drives, so it is always 'C'.
char CurrentDriveLetter();

// The interpreter: COMSPEC, else SHELL, else /bin/sh.
std::string CommandInterpreter();

// Runs a command or, for the empty command, an interactive interpreter. With
// useInterpreter a non-empty command is handed to the interpreter with "-c"; without
// it the command is split at its first blank into program and one argument.
// Results: 0 ran; > 0 the DOS error that kept it from starting; −4 too little free
// memory (less than kMinShellMemory but not none).
int RunDosCommand(std::string_view command, bool useInterpreter, std::string_view greeting = {});

}  // namespace kurvan::dos
