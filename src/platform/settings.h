// Platform settings: environment variables beginning with KURVAN_.
#pragma once
#include <cstddef>
#include <string>

namespace kurvan::platform {

// The variable's value, or fallback when unset or empty.
std::string SettingText(const char* name, const std::string& fallback = "");
// The variable as a non-negative number, or fallback when unset or not a number.
std::size_t SettingNumber(const char* name, std::size_t fallback);

}  // namespace kurvan::platform

#include <vector>
namespace kurvan::platform {
// The command-line arguments after the program name.
void SetProgramArgs(int argc, char** argv);
void SetProgramArgs(std::vector<std::string> args);
const std::vector<std::string>& ProgramArgs();
}  // namespace kurvan::platform
