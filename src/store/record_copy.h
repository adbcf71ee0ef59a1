// A copy of an exchange file written front to back in large blocks, which takes the
// place of the exchange file only once it is complete: deleting and sorting stocks,
// and importing prices, write one. Nothing of it counts until Finish has answered 0;
// Discard removes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/exchange_file.h"
#include "store/stock_record.h"

namespace kurvan::store {

class RecordCopy {
 public:
  explicit RecordCopy(std::string pathName);
  ~RecordCopy();
  RecordCopy(const RecordCopy&) = delete;
  RecordCopy& operator=(const RecordCopy&) = delete;

  void Add(const StockRecord& rec);
  // Records already in the file's form: count * 2255 bytes.
  void AddBytes(const std::uint8_t* records, std::size_t count);
  // Writes what is left and closes the file: 0 when the copy is complete.
  int Finish();
  void Discard();
  const std::string& pathName() const { return pathName_; }

 private:
  static constexpr std::size_t kBlockRecords = 56;  // 126 KB a write

  void Flush();

  std::string pathName_;
  ExchangeFile file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t filled_ = 0;
  int result_ = 0;
};

}  // namespace kurvan::store
