// Help files and help stores: any bytes open or are refused with their code, and every
// topic of one that opens can be shown, paged and picked from the index.
#include <fstream>
#include <iterator>

#include "app/services/messages.h"
#include "fuzz_machine.h"
#include "help/help.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::fuzz {
std::vector<std::string> Seeds() {
  const auto& store = app::MessageStore();
  std::vector<std::string> seeds{std::string(store.begin(), store.end())};
  // The program's own help file, when the build made one.
  std::ifstream built("KURVAN.HLP", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
  if (!file.empty()) seeds.push_back(file);
  return seeds;
}
}  // namespace kurvan::fuzz

namespace {
void ShowTopics(kurvan::help::HelpSource* source) {
  using namespace kurvan;
  const int topics = std::min<int>(source->TopicCount(), 24);
  for (int topic = 1; topic <= topics; ++topic) help::ShowHelpPage(source, topic);
  help::HelpIndex(source, 20, 8, 16, 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kurvan;
  fuzz::StartMachine();
  tui::InitScreen();
  tui::InitWindows();
  tui::InitPickList();
  help::InitHelp();
  help::HelpSource* source = nullptr;
  try {
    if (help::OpenHelpStore(data, size, 1, 3, 23, source) == 0) ShowTopics(source);
  } catch (const fuzz::KeysUsedUp&) {
  } catch (const platform::RunTimeErrorEx&) {
  }
  if (source) help::CloseHelpSource(source);
  fuzz::StartMachine();
  tui::InitScreen();
  tui::InitWindows();
  tui::InitPickList();
  help::InitHelp();
  const std::string path = fuzz::WorkDir() + "KURVAN.HLP";
  fuzz::WriteFile(path, data, size);
  try {
    if (help::OpenHelpFile(path, 1, 3, 23, source) == 0) ShowTopics(source);
  } catch (const fuzz::KeysUsedUp&) {
  } catch (const platform::RunTimeErrorEx&) {
  }
  if (source) help::CloseHelpSource(source);
  return 0;
}
