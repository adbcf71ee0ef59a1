// The record cache: the only path between the commands and the exchange
// file of the loaded exchange. A write-back cache of whole StockRecords in 16 KB pages
// of 7 slots; one working page in conventional memory, the others in expanded memory
// (int 67h), in extended memory (BIOS block move), or none (backing 0).
#pragma once
#include <cstdint>
#include <functional>

#include "store/stock_record.h"

namespace kurvan::store {

inline constexpr int kSlotsPerPage = 7;
inline constexpr int kMaxPages = 16;
inline constexpr std::size_t kPageSize = 16384;
inline constexpr std::size_t kSlotSize = 2258;

enum CacheBacking : std::uint8_t { kBackingConventional = 0, kBackingExpanded = 1, kBackingExtended = 2 };

// Copies the cached or stored record of stock n (0..10000) into rec. Out of range:
// error beep, rec unchanged. A failing file operation (also a read at or past the end
// of the file) is a run-time error with the DOS code.
void ReadStock(StockRecord& rec, int n);
// Makes rec the cached copy of stock n and marks it changed. Same bounds.
void WriteStock(const StockRecord& rec, int n);
// Hands stocks 0..count-1 to visit in file order, each as the 2255 bytes ReadStock would
// give: a changed record from the cache, every other read straight from the exchange
// file in large blocks. For commands that copy the whole exchange, which would
// otherwise move every record through the cache's pages. No record is evicted or
// written back. Failures as with ReadStock (a stock neither in the file nor changed in
// the cache is a read past the end).
void ForEachStock(int count, const std::function<void(int n, const std::uint8_t* bytes)>& visit);
// With loaded true: writes every changed slot to the exchange file (ExchangeState),
// empties the cache, closes the file and clears loaded. With false: nothing.
void CloseExchange(bool& loaded);

// A record that cannot be written back (a full disk, a write fault) is not given up at
// once: the user is told (WriteBackTrouble, set by the shell: message 4 for a full
// disk) and chooses in the critical-error dialog between trying again, after making
// room, and giving up, which ends the program with the run-time error. A failed write
// leaves no torn record at the end of the file.
inline std::function<void(int dosResult)> WriteBackTrouble;

// Module initialisation (step 16): chooses the backing (first program argument HEAP:
// conventional), allocates the pages and installs the end routine.
void InitRecordCache();
// The end routine (also run by the exit chain): a changed record buffer handed to
// WriteStock, CloseExchange with ExchangeState loaded, ClearWindow, expanded-memory
// pages given back.
void EndRecordCache();

// For tests and benchmarks.
struct CacheStatus {
  int backing = 0;
  int pageCount = 0;
  int currentPage = 0;
  int victimPage = 0;
  int victimSlot = 1;
  bool pageModified = false;
  std::uint16_t emsHandle = 0xFFFF;
};
CacheStatus RecordCacheStatus();
// Directory entry of slot (1..7) and page (0..15): the stock index or -1.
std::int16_t CacheDirectoryEntry(int slot, int page);

}  // namespace kurvan::store
