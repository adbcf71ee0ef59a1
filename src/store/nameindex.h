// The name index: every stock name of the loaded exchange mapped to its stock index,
// in 256 chained buckets (hash: sum of the name's characters modulo 256). Each chain
// ends in an end node (empty name, stock index -1) into which the next entry is
// written, so entries stay in insertion order. Stored between runs in NAME.HSH next to
// the exchange files, shared by all years of an exchange.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kurvan::store {

struct StockRecord;

struct IndexNode {
  IndexNode* next = nullptr;
  std::int16_t stockIndex = -1;
  std::uint8_t name[21] = {};  // length byte and up to 20 characters
  std::string_view Name() const {
    return {reinterpret_cast<const char*>(name + 1), static_cast<std::size_t>(name[0] > 20 ? 20 : name[0])};
  }
};

inline constexpr int kIndexBuckets = 256;
inline constexpr int kIndexRecordSize = 28;

// The bucket heads; every chain ends with its end node.
extern std::array<IndexNode*, kIndexBuckets> NameIndex;

std::uint8_t NameHash(std::string_view name);

// Module initialisation: from here on a failed heap request yields nothing instead of
// ending the program; the index starts empty.
void InitNameIndex();

// Enters the record's name with the stock index. Returns true (refused) when the name is
// already present or no node could be allocated; false when it was entered.
bool IndexInsert(const StockRecord& record, int stockIndex);
// Removes the entry named like the record buffer's stock.
void IndexRemove();
// Empties every bucket.
void IndexClear();
// The stock index of a name, or -1.
int IndexLookup(std::string_view name);
// Number of entries.
int IndexCount();

// Rebuilds the index from the exchange file (beeping once for every second stock of a
// name); the index file is created empty. The screens' IndexBuild tells the user.
void RebuildIndexFromFile();
// The same from the names of the exchange file's records in file order, for a command
// that has just written the file and need not read it again.
void RebuildIndexFromNames(const std::vector<std::string>& names);
// Resets the exchange state and reads the index of the loaded exchange from its file.
// False when the file is missing, has another number of entries, names another year,
// does not fit, or names any stock otherwise than its record does: the caller rebuilds.
bool ReadIndexOfExchange();
// The same without comparing the index with the records, for a command that reads every
// record anyway: it hands each record to an IndexRecordCheck on its way and rebuilds the
// index when one is named otherwise. stocks: the number of records of the file.
bool ReadIndexOfExchangeUnchecked(std::int32_t stocks);
// Whether the index as it stands names each record by its record's name.
class IndexRecordCheck {
 public:
  explicit IndexRecordCheck(std::int32_t stocks);
  // Record n as its bytes stand in the exchange file.
  bool Matches(std::int32_t n, const std::uint8_t* recordBytes) const;

 private:
  std::vector<const IndexNode*> byStock_;
};
// Writes the index file NAME.HSH of the exchange fileName in path, when the disk has
// room; `writing` runs once the new file exists. A save that fails leaves the previous
// index file as it was and no temporary file behind: the index can always be rebuilt,
// so a failure never ends the program.
// kReadOnly: the exchange file may not be written, so neither is its index (it is
// rebuilt when the exchange is next loaded).
enum class IndexSaved { kSaved, kNoRoom, kFailed, kReadOnly };
IndexSaved WriteIndexFile(const std::string& path, const std::string& fileName,
                          const std::function<void()>& writing = {});

// Whether an index of lastStock + 1 entries fits on a disk with freeBytes free,
// keeping a reserve of ten records.
bool IndexFitsOnDisk(std::int64_t freeBytes, int lastStock);

// The index file name of an exchange file: its name up to the first point + ".HSH".
std::string IndexFileName(const std::string& exchangeFileName);

}  // namespace kurvan::store
