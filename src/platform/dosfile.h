// DOS file services over the Unix file system. Names are code page 437 strings as the
// program spells them; '/' separates directories and there are no drive letters.
// Within a directory, names match case-insensitively as on DOS ("ABC.987" opens
// abc.987 when that is what exists); new files get the name as the program spells it.
// Every call answers with a DOS result code. Hardware-like failures (read-only file
// system, I/O error, device not ready) first raise the critical-error interrupt 24h;
// when its handler gives up, the call returns 150 + the critical-error code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kurvan::platform::dos {

enum Result : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNoMoreFiles = 18,
  kReadPastEnd = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kCriticalBase = 150,  // + critical-error code (0 write-protect, 2 not ready, ...)
};

enum class OpenMode { Read, Write, ReadWrite };

class File {
 public:
  File() noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();  // closes quietly
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  friend int Open(File&, const std::string&, OpenMode);
  friend int Create(File&, const std::string&);
  friend int Close(File&);
  friend int Read(File&, void*, std::size_t, std::size_t*);
  friend int Write(File&, const void*, std::size_t);
  friend int Seek(File&, std::uint64_t);
  friend int Truncate(File&);
  friend void SetReadAhead(File&, std::size_t);
  friend void SetWriteBehind(File&, std::size_t);
  friend int FlushWrites(File&);
  struct ReadAhead;
  struct WriteBehind;
  int fd_ = -1;
  // The file position: reads and writes go to it directly (one system call each),
  // Seek only sets it.
  std::uint64_t pos_ = 0;
  std::unique_ptr<ReadAhead> ahead_;  // see SetReadAhead
  std::unique_ptr<WriteBehind> behind_;  // see SetWriteBehind
};

// For a file operation the program cannot go on without: a result other than kOk ends
// the program with that result as its run-time error.
void CheckResult(int result);

// Opens an existing file.
int Open(File& f, const std::string& path, OpenMode mode);
// Creates (or empties) a file for reading and writing.
int Create(File& f, const std::string& path);
// Reads exactly n bytes; fewer available is kReadPastEnd. With got, a short read is
// not an error and got tells how many bytes came.
int Read(File& f, void* buf, std::size_t n, std::size_t* got = nullptr);
int Write(File& f, const void* buf, std::size_t n);
int Seek(File& f, std::uint64_t pos);
int SizeOf(File& f, std::uint64_t& size);
int Truncate(File& f);  // cuts the file at the current position
int Close(File& f);
// Read-ahead for a file read in small pieces (as DOS's disk buffers do): a read that
// misses the buffer fetches `bytes` from the position at once, later reads inside them
// cost no system call. Writes through the same File keep it right; another handle on the
// same file would not, so only a file that has one user turns it on. 0 switches it off;
// it ends with Close.
void SetReadAhead(File& f, std::size_t bytes);
// Write-behind for a file written in small, mostly consecutive pieces: consecutive
// writes gather in a buffer of `bytes` and reach the file in one call when the run
// breaks, the buffer is full, the file is read where the run lies, measured, cut or
// closed. A failure of that late write is answered by the call that caused it (Close at
// the latest). 0 switches it off (writing out what it holds); it ends with Close.
void SetWriteBehind(File& f, std::size_t bytes);
// Writes out what the write-behind buffer holds.
int FlushWrites(File& f);

int Delete(const std::string& path);
// Renames; with replace, an existing target is replaced in one step (atomically).
int Rename(const std::string& from, const std::string& to, bool replace = false);
bool Exists(const std::string& path);
// Whether the program may write the existing file at path: false for a file on a
// read-only medium or without write permission. An exchange that may not be written is
// opened for reading only.
bool MayWrite(const std::string& path);
// Free bytes on the file system holding dir; -1 when it cannot be found out.
std::int64_t DiskFree(const std::string& dir);

// The real name of path on disk, each part matched case-insensitively; the path as
// given where nothing matches.
std::string ResolvePath(const std::string& path);
// The current directory, ending in '/'.
std::string CurrentDirectory();

// Directory search (find first / find next).
enum Attr : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};
struct DirEntry {
  std::string name;  // code page 437
  std::uint8_t attr = 0;
  std::uint64_t size = 0;
};
// Lists dir's entries matching the DOS mask (case-insensitive, '*' and '?'); hidden
// (name starting with '.'), directory and system (neither file nor directory) entries
// only when attrMask asks for them. Returns kOk, kPathNotFound or kNoMoreFiles.
int ListDirectory(const std::string& dir, const std::string& mask, std::uint8_t attrMask,
                  std::vector<DirEntry>& out);

// --- additions of the data core -------------------------------------------------

// The one drive of the emulated machine, as the critical-error interrupt names it
// (AL = 2: "C:").
inline constexpr std::uint8_t kDriveNumber = 2;

// Raises the critical-error interrupt 24h for a disk error as DOS does: AH = 38h (fail,
// retry and ignore allowed) + 06h (data area) + 1 when writing, AL = kDriveNumber,
// DI = errorCode. True when the handler answered retry (AL = 1).
bool RaiseCriticalError(std::uint8_t errorCode, bool writing);

// A device driver's header as the critical-error interrupt sees it: the attribute word
// (bit 15 set: a character device) and the 8-character name, padded with blanks.
struct DeviceHeader {
  std::uint16_t attribute = 0;
  char name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};
inline constexpr std::uint16_t kCharacterDevice = 0x8000;
// Raises the critical-error interrupt 24h for a character device as DOS does: AH bit 7
// set (not a disk), 38h (fail, retry and ignore allowed), + 1 when writing; BP:SI point
// to the device's header; DI = errorCode. True when the handler answered retry.
bool RaiseDeviceCriticalError(std::uint8_t errorCode, const DeviceHeader& device, bool writing);
// The header that BP:SI of a device's critical error point to; nullptr for any other
// address.
const DeviceHeader* DeviceHeaderAt(std::uint16_t segment, std::uint16_t offset);

// Device names that open like files in any directory ("EMMXXXX0" while an
// expanded-memory driver is installed, ems.h).
bool IsDeviceName(const std::string& path);

// Test seams.
// Counts of the calls that reached the file system (device opens included).
struct IoCounts {
  std::uint64_t opens = 0, creates = 0, reads = 0, writes = 0, seeks = 0, closes = 0;
  std::uint64_t bytesRead = 0, bytesWritten = 0;
};
IoCounts FileIoCounts();
void ResetFileIoCounts();
// Makes the next `times` operations of that kind fail as if the system call had set
// errno to err (EIO, EROFS, ENOSPC ...), each attempt counting once, so a retry after
// the critical-error dialog meets the next fault or succeeds.
enum class FileOp { Any, Open, Create, Read, Write, Seek, Size, Truncate, Close, Delete, Rename };
void InjectFileFault(FileOp op, int err, int times = 1);
// Makes the next write that reaches the disk write only its first `bytes` bytes and then
// fail as if the system call had set errno to err: a disk that fills up in the middle of
// a record.
void InjectShortWrite(std::size_t bytes, int err);
// Makes dir and everything in it a write-protected medium (empty: none): opening for
// writing, creating, deleting and renaming there fail as on a read-only file system
// (EROFS), and MayWrite answers false. Tests run as root, whom permission bits do not stop.
void SetWriteProtected(const std::string& dir);
// Clears injected faults, short writes and the write-protected place.
void ClearFileFaults();
// Called after every change that reached the file system (a create, each write that
// reached the disk, truncate, delete, rename): crash tests end a process there to see
// what a crash at that moment leaves. Empty: none.
void SetFileChangeHook(std::function<void(FileOp)> hook);

}  // namespace kurvan::platform::dos
