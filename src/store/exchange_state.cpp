/*
 * Resets the shared Exchange to no stock and clears the name index through a hook. The open file,
 * loaded and fileName are not touched here, so callers deal with those themselves.
 */
#include "store/exchange_state.h"

#include "platform/dosfile.h"
#include "tui/strings.h"

namespace kurvan::store {

namespace {
std::function<void()>& IndexClearHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void SetIndexClearHook(std::function<void()> indexClear) { IndexClearHook() = std::move(indexClear); }

void ResetExchangeState() {
  ExchangeState& x = Exchange;
  x.currentStock = -1;
  x.lastStock = -1;
  x.record.SetName("");
  x.record.kind = 1;
  x.indexChanged = false;
  x.recordChanged = false;
  // Only an empty path is replaced, so a directory already chosen survives.
  if (x.path.empty()) x.path = platform::dos::CurrentDirectory();
  x.path = tui::EnsureTrailingBackslash(x.path);
  if (auto& hook = IndexClearHook()) hook();
}

}  // namespace kurvan::store
