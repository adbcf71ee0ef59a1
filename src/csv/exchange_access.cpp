/*
 * Decides whether a path names a usable exchange file and walks through its records from front to
 * back. LocateExchange tests the name, then opens the file and tests its size, and fills in a
 * location only when all of that holds. ForEachRecordBlock opens the file anew by that location
 * and reads as many records as it gives, so LocateExchange has to succeed first.
 */
#include "csv/exchange_access.h"

#include <vector>

#include "platform/cp437.h"
#include "store/exchange_file.h"
#include "store/stock_record.h"

namespace kurvan::csv {

namespace dos = platform::dos;

namespace {
constexpr std::size_t kBlockRecords = 56;
}

std::string NoExchange(const std::string& path, const std::string& reason) {
  return platform::Cp437ToUtf8(path) + ": keine Börse (" + reason + ")";
}

std::optional<std::string> LocateExchange(const std::string& path, ExchangeLocation& out) {
  ExchangeLocation x;
  const auto slash = path.rfind('/');
  x.dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto dot = base.find('.');
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot + 1);
  // The extension starts at the first dot: A.B.123 has the extension B.123 and is refused for its
  // length, .123 for having nothing before the dot.
  if (dot == 0 || ext.size() != 3 || ext.find_first_not_of("0123456789") != std::string::npos)
    return NoExchange(path, "der Name endet nicht auf einen Punkt und drei Ziffern des Jahres");
  x.fileName = base;
  x.year = store::YearOfFileName(base, 0);

  dos::File f;
  x.onDisk = dos::ResolvePath(path);
  if (int rc = dos::Open(f, x.onDisk, dos::OpenMode::Read); rc != dos::kOk)
    return platform::Cp437ToUtf8(path) + (rc == dos::kFileNotFound || rc == dos::kPathNotFound
                                              ? ": Datei nicht gefunden"
                                              : ": kann nicht geöffnet werden (DOS-Fehler " + std::to_string(rc) + ")");
  std::uint64_t size = 0;
  if (dos::SizeOf(f, size) != dos::kOk) return NoExchange(path, "Größe unbekannt");
  if (size == 0) return NoExchange(path, "leer");
  if (size % store::kRecordSize != 0) return NoExchange(path, "keine ganze Zahl von Aktien");
  if (size / store::kRecordSize > static_cast<std::uint64_t>(store::kMaxStockIndex) + 1)
    return NoExchange(path, "mehr als 10001 Aktien");
  x.stocks = static_cast<std::int32_t>(size / store::kRecordSize);
  out = x;
  return std::nullopt;
}

int ForEachRecordBlock(const ExchangeLocation& where,
                       const std::function<void(std::int32_t, const std::uint8_t*, std::size_t)>& onBlock) {
  dos::File f;
  if (int rc = dos::Open(f, where.onDisk, dos::OpenMode::Read); rc != dos::kOk) return rc;
  std::vector<std::uint8_t> block(kBlockRecords * store::kRecordSize);
  for (std::int32_t first = 0; first < where.stocks;) {
    // 120 stocks come as blocks of 56, 56 and 8.
    const std::size_t count = std::min<std::size_t>(kBlockRecords, static_cast<std::size_t>(where.stocks - first));
    if (int rc = dos::Read(f, block.data(), count * store::kRecordSize); rc != dos::kOk) return rc;
    // Byte 0 of a record is the length of its name. Earlier blocks have already gone to onBlock
    // when a later one fails here, so a caller must be ready to drop what it made of them.
    for (std::size_t k = 0; k < count; ++k)
      if (block[k * store::kRecordSize] > store::kNameMax) return kNoExchange;
    onBlock(first, block.data(), count);
    first += static_cast<std::int32_t>(count);
  }
  return dos::Close(f);
}

}  // namespace kurvan::csv
