#include "store/nameindex.h"

#include "store/record_cache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/exitchain.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "tui/screen.h"

#include "platform/memory.h"

namespace kurvan::store {

std::array<IndexNode*, kIndexBuckets> NameIndex{};

namespace {

IndexNode* NewEndNode() {
  auto* node = static_cast<IndexNode*>(platform::GetMem(sizeof(IndexNode)));
  if (node) new (node) IndexNode{};
  return node;
}

void FreeNode(IndexNode* node) { platform::FreeMem(node, sizeof(IndexNode)); }

// Writes name and stock index into the bucket's end node and appends a fresh end node.
// False (nothing changed) when the fresh node cannot be had.
// The end node of each bucket, remembered so that appending does not walk the chain
// (end nodes are never unlinked; IndexClear forgets them all).
std::array<IndexNode*, kIndexBuckets> g_endNodes{};

// Every entry by its name (the key views the node's own characters). The sum of the
// characters, which picks the bucket, crowds similar names ("AKTIE 12", "AKTIE 21")
// into few buckets; looking names up here keeps entering a stock from scanning them.
std::unordered_map<std::string_view, IndexNode*> g_byName;

bool Append(std::uint8_t bucket, std::string_view name, int stockIndex) {
  IndexNode*& head = NameIndex[bucket];
  if (!head && !(head = NewEndNode())) return false;
  IndexNode*& end = g_endNodes[bucket];
  if (!end || end->next) {
    end = head;
    while (end->next) end = end->next;
  }
  IndexNode* fresh = NewEndNode();
  if (!fresh) return false;
  std::size_t len = name.size() > 20 ? 20 : name.size();
  end->name[0] = static_cast<std::uint8_t>(len);
  std::memcpy(end->name + 1, name.data(), len);
  end->stockIndex = static_cast<std::int16_t>(stockIndex);
  end->next = fresh;
  g_byName.emplace(end->Name(), end);
  end = fresh;
  return true;
}

IndexNode* Find(std::string_view name) {
  auto it = g_byName.find(name);
  return it == g_byName.end() ? nullptr : it->second;
}

}  // namespace

std::uint8_t NameHash(std::string_view name) {
  unsigned sum = 0;
  for (char c : name) sum += static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>(sum & 0xFF);
}

std::string IndexFileName(const std::string& exchangeFileName) {
  return ExchangeNameOf(exchangeFileName) + ".HSH";
}

bool IndexFitsOnDisk(std::int64_t freeBytes, int lastStock) {
  if (freeBytes < 0) return false;
  std::int64_t needed = (static_cast<std::int64_t>(lastStock) + 1 + 10) * kIndexRecordSize;
  return freeBytes >= needed;
}

void IndexClear() {
  g_endNodes.fill(nullptr);
  g_byName.clear();
  for (IndexNode*& head : NameIndex) {
    while (head) {
      IndexNode* next = head->next;
      FreeNode(head);
      head = next;
    }
    head = NewEndNode();
  }
}

int IndexLookup(std::string_view name) {
  IndexNode* n = Find(name);
  return n ? n->stockIndex : -1;
}

int IndexCount() {
  int count = 0;
  for (IndexNode* head : NameIndex)
    for (IndexNode* n = head; n && n->next; n = n->next) ++count;
  return count;
}


using namespace platform::literals;
namespace dos = platform::dos;

namespace {

// The year code of an exchange file name: up to three characters after its point.
std::string YearCode(const std::string& fileName) {
  auto dot = fileName.find('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot + 1, 3);
}

struct IndexRecord {
  std::uint8_t bucket;
  std::string yearCode;
  std::int16_t stockIndex;
  std::string name;
  bool nameTooLong;
};

IndexRecord DecodeIndexRecord(const std::uint8_t* b) {
  IndexRecord r;
  r.bucket = b[0];
  r.yearCode.assign(reinterpret_cast<const char*>(b + 2), b[1] > 3 ? 3 : b[1]);
  r.stockIndex = static_cast<std::int16_t>(b[5] | (b[6] << 8));
  r.nameTooLong = b[7] > 20;
  r.name.assign(reinterpret_cast<const char*>(b + 8), r.nameTooLong ? 20 : b[7]);
  return r;
}

void EncodeIndexRecord(std::uint8_t bucket, const std::string& yearCode, const IndexNode& node, std::uint8_t* b) {
  std::memset(b, 0, kIndexRecordSize);
  b[0] = bucket;
  b[1] = static_cast<std::uint8_t>(yearCode.size());
  std::memcpy(b + 2, yearCode.data(), yearCode.size());
  b[5] = static_cast<std::uint8_t>(node.stockIndex & 0xFF);
  b[6] = static_cast<std::uint8_t>((node.stockIndex >> 8) & 0xFF);
  std::memcpy(b + 7, node.name, sizeof node.name);
}

// Reads the index file into the buckets. False when the file does not fit the exchange
// (other year, entries out of order or out of range, names twice): the caller rebuilds.
bool ReadIndexFile(dos::File& file, std::int32_t stocks, const std::string& yearCode) {
  // Read in large blocks; every stock may be named only once.
  constexpr std::int32_t kBlock = 4096;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kBlock) * kIndexRecordSize);
  std::vector<bool> named(static_cast<std::size_t>(stocks), false);
  for (std::int32_t first = 0; first < stocks; first += kBlock) {
    const std::int32_t count = std::min(kBlock, stocks - first);
    dos::CheckResult(dos::Read(file, block.data(), static_cast<std::size_t>(count) * kIndexRecordSize));
    for (std::int32_t k = 0; k < count; ++k) {
      IndexRecord r = DecodeIndexRecord(block.data() + static_cast<std::size_t>(k) * kIndexRecordSize);
      if (r.yearCode != yearCode) return false;
      if (r.stockIndex < 0 || r.stockIndex >= stocks || r.nameTooLong) return false;
      if (named[static_cast<std::size_t>(r.stockIndex)]) return false;
      named[static_cast<std::size_t>(r.stockIndex)] = true;
      if (r.bucket != NameHash(r.name) || Find(r.name)) return false;
      if (!Append(r.bucket, r.name, r.stockIndex)) return false;
    }
  }
  return true;
}

std::string IndexPath() { return Exchange.path + IndexFileName(Exchange.fileName); }

// Whether every entry of the index names the record at its stock index. An index left
// from before a sort, a deletion or a crash may have the right count and year and still
// send a name to another stock; it must never be used.
bool IndexMatchesRecords(ExchangeFile& exchange, std::int32_t stocks) {
  const IndexRecordCheck check(stocks);
  bool matches = true;
  dos::CheckResult(ForEachExchangeRecord(exchange, stocks, [&](std::int32_t n, const std::uint8_t* bytes) {
    matches = check.Matches(n, bytes);
    return matches;
  }));
  return matches;
}

// Whether the index holds one entry for every record of the exchange file, each under
// its record's name.
bool IndexMatchesExchangeFile() {
  ExchangeFile exchange;
  if (OpenExchangeFile(exchange, Exchange.path + Exchange.fileName) != dos::kOk) return false;
  std::int32_t stocks = 0;
  bool fits = ExchangeRecordCount(exchange, stocks) == dos::kOk;
  std::int32_t entries = 0;
  for (IndexNode* head : NameIndex)
    for (IndexNode* n = head; n && n->next; n = n->next) ++entries;
  fits = fits && entries == stocks && IndexMatchesRecords(exchange, stocks);
  CloseExchangeFile(exchange);
  return fits;
}

// The index file of the exchange, when it has one entry for each of its stocks and
// names its year; not yet compared with the records.
bool ReadIndexFileOfExchange(std::int32_t stocks) {
  dos::File index;
  if (dos::Open(index, IndexPath(), dos::OpenMode::Read) != dos::kOk) return false;
  std::uint64_t size = 0;
  dos::CheckResult(dos::SizeOf(index, size));
  const bool fits = size / kIndexRecordSize == static_cast<std::uint64_t>(stocks) &&
                    ReadIndexFile(index, stocks, YearCode(Exchange.fileName));
  dos::CheckResult(dos::Close(index));
  return fits;
}

}  // namespace

void InitNameIndex() {
  platform::SetHeapSoftFail(true);
  NameIndex.fill(nullptr);
  IndexClear();
  SetIndexClearHook(&IndexClear);
  // "Quit" saves a changed index; any other end (hang-up, termination, run-time error)
  // saves it here, so that renamed stocks are not found under their old names next
  // time. The records go first: an index saved ahead of them would name stocks by names
  // the file does not have yet if the program died in between.
  // An index that does not name every stock of the file as its record does (the
  // program was ended in the middle of a command) is not saved: the file beside it is
  // checked when the exchange is next loaded, and rebuilt.
  platform::AddExitProc([] {
    if (!Exchange.loaded || !Exchange.indexChanged) return;
    CloseExchange(Exchange.loaded);
    if (IndexMatchesExchangeFile()) WriteIndexFile(Exchange.path, Exchange.fileName);
  });
}

bool IndexInsert(const StockRecord& record, int stockIndex) {
  std::string name = record.Name();
  if (Find(name)) return true;
  if (!Append(NameHash(name), name, stockIndex)) return true;
  Exchange.indexChanged = true;
  return false;
}

void IndexRemove() {
  std::string name = Exchange.record.Name();
  IndexNode*& head = NameIndex[NameHash(name)];
  IndexNode* prev = nullptr;
  for (IndexNode* n = head; n && n->next; prev = n, n = n->next) {
    if (n->Name() != name) continue;
    (prev ? prev->next : head) = n->next;
    g_byName.erase(n->Name());
    FreeNode(n);
    Exchange.indexChanged = true;
    return;
  }
}

void RebuildIndexFromNames(const std::vector<std::string>& names) {
  IndexClear();
  dos::File index;
  const bool indexCreated = dos::Create(index, IndexPath()) == dos::kOk;
  g_byName.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    // As IndexInsert does for a record of that name, without making the record.
    const std::string_view name = std::string_view(names[k]).substr(0, kNameMax);
    if (Find(name) || !Append(NameHash(name), name, static_cast<int>(k))) {
      tui::ErrorBeep();
      continue;
    }
    Exchange.indexChanged = true;
  }
  if (indexCreated) dos::CheckResult(dos::Close(index));
}

void RebuildIndexFromFile() {
  IndexClear();
  // The emptied index file only marks the index as not yet saved; a directory that
  // takes no new files does not stop the rebuild, and an exchange that may not be
  // written is not asked to take one.
  dos::File index;
  const bool indexCreated =
      dos::MayWrite(Exchange.path + Exchange.fileName) && dos::Create(index, IndexPath()) == dos::kOk;
  ExchangeFile exchange;
  dos::CheckResult(OpenExchangeFile(exchange, Exchange.path + Exchange.fileName));
  std::int32_t stocks = 0;
  dos::CheckResult(ExchangeRecordCount(exchange, stocks));
  StockRecord record;
  dos::CheckResult(ForEachExchangeRecord(exchange, stocks, [&](std::int32_t n, const std::uint8_t* bytes) {
    DecodeRecord(bytes, record);
    if (IndexInsert(record, n)) tui::ErrorBeep();
    return true;
  }));
  if (indexCreated) dos::CheckResult(dos::Close(index));
  dos::CheckResult(CloseExchangeFile(exchange));
}

IndexRecordCheck::IndexRecordCheck(std::int32_t stocks) : byStock_(static_cast<std::size_t>(stocks), nullptr) {
  for (IndexNode* head : NameIndex)
    for (IndexNode* n = head; n && n->next; n = n->next) {
      if (n->stockIndex < 0 || n->stockIndex >= stocks) {
        byStock_.assign(byStock_.size(), nullptr);  // matches no record
        return;
      }
      byStock_[static_cast<std::size_t>(n->stockIndex)] = n;
    }
}

bool IndexRecordCheck::Matches(std::int32_t n, const std::uint8_t* bytes) const {
  if (n < 0 || static_cast<std::size_t>(n) >= byStock_.size()) return false;
  const IndexNode* node = byStock_[static_cast<std::size_t>(n)];
  const std::size_t length = std::min<std::size_t>(bytes[0], kNameMax);
  return node && node->Name() == std::string_view(reinterpret_cast<const char*>(bytes + 1), length);
}

bool ReadIndexOfExchange() {
  IndexClear();
  ResetExchangeState();
  ExchangeFile exchange;
  dos::CheckResult(OpenExchangeFile(exchange, Exchange.path + Exchange.fileName));
  std::int32_t stocks = 0;
  dos::CheckResult(ExchangeRecordCount(exchange, stocks));
  const bool fits = ReadIndexFileOfExchange(stocks) && IndexMatchesRecords(exchange, stocks);
  dos::CheckResult(CloseExchangeFile(exchange));
  return fits;
}

bool ReadIndexOfExchangeUnchecked(std::int32_t stocks) {
  IndexClear();
  ResetExchangeState();
  return ReadIndexFileOfExchange(stocks);
}

IndexSaved WriteIndexFile(const std::string& path, const std::string& fileName, const std::function<void()>& writing) {
  if (!dos::MayWrite(path + fileName)) return IndexSaved::kReadOnly;
  if (!IndexFitsOnDisk(dos::DiskFree(path), Exchange.lastStock)) return IndexSaved::kNoRoom;
  // Written beside the old file and put in its place at the end, so that a failure
  // half-way leaves the previous index whole.
  const std::string target = path + IndexFileName(fileName);
  const std::string temp = path + ExchangeNameOf(fileName) + ".$HS";
  dos::File file;
  if (dos::Create(file, temp) != dos::kOk) return IndexSaved::kFailed;
  if (writing) writing();
  const std::string year = YearCode(fileName);
  std::vector<std::uint8_t> out;
  std::uint8_t rec[kIndexRecordSize];
  for (int bucket = 0; bucket < kIndexBuckets; ++bucket)
    for (IndexNode* n = NameIndex[static_cast<std::size_t>(bucket)]; n && n->next; n = n->next) {
      EncodeIndexRecord(static_cast<std::uint8_t>(bucket), year, *n, rec);
      out.insert(out.end(), rec, rec + kIndexRecordSize);
    }
  int rc = out.empty() ? dos::kOk : dos::Write(file, out.data(), out.size());
  const int closed = dos::Close(file);
  if (rc == dos::kOk) rc = closed;
  if (rc == dos::kOk) rc = dos::Rename(temp, target, true);
  if (rc == dos::kOk) return IndexSaved::kSaved;
  dos::Delete(temp);
  return rc == dos::kDiskWriteError ? IndexSaved::kNoRoom : IndexSaved::kFailed;
}

}  // namespace kurvan::store
