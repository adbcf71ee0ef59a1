/*
 * Reads settings from environment variables, using a fallback for unset or empty ones, and holds
 * the command-line arguments in one function-local static list.
 */
#include "platform/settings.h"

#include <cstdlib>

namespace kurvan::platform {

std::string SettingText(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::size_t SettingNumber(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  unsigned long long n = std::strtoull(v, &end, 10);
  // strtoull alone would read "12ab" as 12 and wrap "-1" to a huge value; both give the fallback
  // here.
  if (*end != '\0' || v[0] == '-') return fallback;
  return static_cast<std::size_t>(n);
}

}  // namespace kurvan::platform

namespace kurvan::platform {
namespace {
std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace
// With argc 0 there is no program name to skip.
void SetProgramArgs(int argc, char** argv) { Args().assign(argv + (argc > 0 ? 1 : 0), argv + argc); }
void SetProgramArgs(std::vector<std::string> args) { Args() = std::move(args); }
const std::vector<std::string>& ProgramArgs() { return Args(); }
}  // namespace kurvan::platform
