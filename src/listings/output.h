// Where a listing goes: a text stream that takes the listing's code page 437 text with
// '\n' line ends. The screen shows it through the screen text stream (screens); the
// printer and a file take it as people's text of today's system: UTF-8, '\n' line
// ends, the form feed kept. A failed write ends the stream: it takes nothing more and
// reports the DOS result from then on.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "listings/listing.h"
#include "platform/dosfile.h"
#include "platform/printer.h"

namespace kurvan::listings {

class ListingStream {
 public:
  virtual ~ListingStream() = default;
  // 0, or the DOS result of the first failed write.
  virtual int Write(std::string_view text) = 0;
  // Completes the output: 0 when everything written has arrived. A stream that failed
  // leaves nothing behind (a file is removed).
  virtual int Close() = 0;
};

// A new text file (an existing one of that name is overwritten).
class ListingFile : public ListingStream {
 public:
  // Creates the file: result() tells whether that worked.
  explicit ListingFile(std::string pathName);
  ~ListingFile() override;
  int result() const { return result_; }
  int Write(std::string_view text) override;
  int Close() override;

  // Text already in UTF-8 put straight into the output block: Room gives space for n
  // bytes (at most 3 * kPiece) behind what is pending, nullptr once the file has failed;
  // Commit takes the bytes up to end and writes the block once it is full. Between
  // the two nothing else may be written.
  char* Room(std::size_t n) {
    if (used_ + n > kPendingRoom && Flush() != platform::dos::kOk) return nullptr;
    return result_ == platform::dos::kOk ? pending_.get() + used_ : nullptr;
  }
  int Commit(const char* end) {
    used_ = static_cast<std::size_t>(end - pending_.get());
    return used_ >= kWriteBlock ? Flush() : result_;
  }

  // The file is written in blocks of this size or a little more: the system takes a
  // large write into its file cache in large pieces, and a listing of millions of lines
  // spends about half the system's time in blocks of 64 KB. Text is converted in pieces
  // of at most kPiece bytes, each taking up to three bytes a byte.
  static constexpr std::size_t kWriteBlock = 1 << 20;
  static constexpr std::size_t kPiece = 4096;

 private:
  static constexpr std::size_t kPendingRoom = kWriteBlock + 3 * kPiece;

  int Flush();
  void Discard();

  std::string pathName_;
  platform::dos::File file_;
  std::unique_ptr<char[]> pending_;  // UTF-8 not yet written: used_ bytes
  std::size_t used_ = 0;
  int result_ = platform::dos::kOk;
};

// The printer LPT1.
class PrinterListing : public ListingStream {
 public:
  int Write(std::string_view text) override;
  int Close() override;

 private:
  platform::PrintJob job_;
  int result_ = platform::dos::kOk;
};

// The page header of the loaded exchange's listing; page goes on by one.
void WriteListingHeader(ListingStream& stream, int& page);
// The line of date for the stock in the record buffer: 0 or the stream's result.
int WriteListingLine(ListingStream& stream, DayMonth date);

}  // namespace kurvan::listings
