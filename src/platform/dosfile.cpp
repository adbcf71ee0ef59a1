#include "platform/dosfile.h"

#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/cp437.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/vectors.h"

namespace kurvan::platform::dos {

namespace {

// ---- test seams --------------------------------------------------------------------

IoCounts g_counts;

struct Fault {
  FileOp op;
  int err;
};
std::deque<Fault>& Faults() {
  static std::deque<Fault> faults;
  return faults;
}

std::function<void(FileOp)>& ChangeHook() {
  static std::function<void(FileOp)> hook;
  return hook;
}

// A short write waiting to happen: bytes written before the failure, and its errno.
struct ShortWrite {
  std::size_t bytes = 0;
  int err = 0;  // 0: none waiting
};
ShortWrite g_shortWrite;

// The write-protected place of the tests, absolute host spelling ending in '/'.
std::string& ProtectedDir() {
  static std::string dir;
  return dir;
}

std::string AbsoluteHost(const std::string& host) {
  if (!host.empty() && host[0] == '/') return host;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return host;
  std::string out = buf;
  if (out.empty() || out.back() != '/') out += '/';
  return out + host;
}

bool InProtectedDir(const std::string& host) {
  const std::string& dir = ProtectedDir();
  if (dir.empty() || host.empty()) return false;
  const std::string path = AbsoluteHost(host);
  return path.compare(0, dir.size(), dir) == 0 || path + "/" == dir;
}

// An injected errno for this operation, or 0.
int TakeFault(FileOp op) {
  auto& faults = Faults();
  if (faults.empty()) return 0;
  const Fault f = faults.front();
  if (f.op != FileOp::Any && f.op != op) return 0;
  faults.pop_front();
  return f.err;
}

// ---- names -------------------------------------------------------------------------

// Upper case as DOS sees it in code page 437 (letters and the accented letters that
// have a capital in the code page).
unsigned char DosUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  switch (c) {
    case 0x81: return 0x9A;  // ü Ü
    case 0x82: return 0x90;  // é É
    case 0x84: return 0x8E;  // ä Ä
    case 0x86: return 0x8F;  // å Å
    case 0x87: return 0x80;  // ç Ç
    case 0x91: return 0x92;  // æ Æ
    case 0x94: return 0x99;  // ö Ö
    case 0xA4: return 0xA5;  // ñ Ñ
    default: return c;
  }
}

std::string DosUpperString(const std::string& cp) {
  std::string out = cp;
  for (char& c : out) c = static_cast<char>(DosUpper(static_cast<unsigned char>(c)));
  return out;
}

// Program path (code page 437, '/' or '\' as separator) -> host path (UTF-8, '/').
std::string HostSpelling(const std::string& cp) {
  std::string s = cp;
  std::replace(s.begin(), s.end(), '\\', '/');
  return Cp437ToUtf8(s);
}

bool HostExists(const std::string& host) {
  struct stat st{};
  return ::lstat(host.c_str(), &st) == 0;
}

bool IsHostDirectory(const std::string& host) {
  struct stat st{};
  return ::stat(host.empty() ? "." : host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a directory entry (host spelling) is, in code page 437, the name wantUpper
// (code page 437, in DOS upper case). Start-up looks for its files in every directory
// of PATH, some with thousands of entries, so nothing is allocated here: plain ASCII
// is compared as it stands and only other bytes are decoded, as Utf8ToCp437 does.
bool EntryNames(std::string_view entry, std::string_view wantUpper) {
  // Every character of the name takes at least one byte on disk.
  if (entry.size() < wantUpper.size()) return false;
  std::size_t i = 0;
  for (const char w : wantUpper) {
    if (i == entry.size()) return false;
    const auto b = static_cast<unsigned char>(entry[i]);
    int c = b;
    if (b < 0x80) {
      ++i;
    } else {
      c = UnicodeToCp437(DecodeUtf8(entry, i));
      if (c < 0) c = '?';
    }
    if (DosUpper(static_cast<unsigned char>(c)) != static_cast<unsigned char>(w)) return false;
  }
  return i == entry.size();
}

// The entry of dir (host spelling, "" = current directory) whose name equals name
// (host spelling) case-insensitively; empty when none does. The name as spelled comes
// first, unless the caller has already found that it does not exist.
std::string MatchInDirectory(const std::string& dir, const std::string& name, bool spelledIsMissing = false) {
  if (!spelledIsMissing && HostExists(dir + name)) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  const std::string wantUpper = DosUpperString(Utf8ToCp437(name));
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (EntryNames(e->d_name, wantUpper)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// What lstat says of a resolved path.
struct HostEntry {
  bool exists = false;
  struct stat st{};
};

// Whether the entry is a directory, as stat (following a symbolic link) sees it.
bool IsDirectoryEntry(const HostEntry& e, const std::string& host) {
  if (e.exists && !S_ISLNK(e.st.st_mode)) return S_ISDIR(e.st.st_mode);
  return IsHostDirectory(host);
}

// The root ("/" or ""), the first n parts joined by '/', and a '/' after the last one
// when asked for.
std::string JoinParts(bool root, const std::vector<std::string>& parts, std::size_t n, bool trailing) {
  std::string out = root ? "/" : "";
  for (std::size_t k = 0; k < n; ++k) {
    out += parts[k];
    if (k + 1 < n || trailing) out += '/';
  }
  return out;
}

// Resolves every part of a host path case-insensitively; parts that match nothing stay
// as given, empty parts are dropped. Most paths are spelled as they are on disk: one
// look at the whole path settles those. Otherwise the longest beginning that exists as
// spelled is found, and each part after it is looked for in its directory. With entry,
// also tells what lstat says of the result.
std::string ResolveHost(const std::string& host, HostEntry* entry = nullptr) {
  const bool root = !host.empty() && host[0] == '/';
  std::vector<std::string> parts;
  for (std::size_t i = root ? 1 : 0; i < host.size();) {
    std::size_t j = host.find('/', i);
    if (j == std::string::npos) j = host.size();
    if (j > i) parts.push_back(host.substr(i, j - i));
    i = j + 1;
  }
  const bool trailing = !parts.empty() && host.back() == '/';
  const std::string spelled = JoinParts(root, parts, parts.size(), trailing);
  HostEntry found;
  found.exists = ::lstat(spelled.c_str(), &found.st) == 0;
  if (found.exists || parts.empty()) {
    if (entry) *entry = found;
    return spelled;
  }
  // The parts before `exact` exist as spelled, the one at `exact` does not (looked at
  // without a trailing '/', which a file's name would fail).
  struct stat st{};
  std::size_t exact = trailing ? parts.size() : parts.size() - 1;
  while (exact > 0 && ::lstat(JoinParts(root, parts, exact, false).c_str(), &st) != 0) --exact;
  if (exact < parts.size()) {
    std::string dir = JoinParts(root, parts, exact, exact > 0);
    for (std::size_t k = exact; k < parts.size(); ++k) {
      if (parts[k] != "." && parts[k] != "..") {
        std::string m = MatchInDirectory(dir, parts[k], k == exact);
        if (!m.empty()) parts[k] = std::move(m);
      }
      dir += parts[k] + '/';
    }
  }
  const std::string resolved = JoinParts(root, parts, parts.size(), trailing);
  if (entry) entry->exists = ::lstat(resolved.c_str(), &entry->st) == 0;
  return resolved;
}

std::string DirectoryOf(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
}

// ---- result codes ------------------------------------------------------------------

enum class Kind { Plain, Critical };
struct Mapped {
  Kind kind;
  int code;  // DOS result, or the critical-error code
};

Mapped MapErrno(int err, bool writing, const std::string& hostPathForNotFound = {}) {
  switch (err) {
    case ENOENT:
      if (!hostPathForNotFound.empty() && !IsHostDirectory(DirectoryOf(hostPathForNotFound)))
        return {Kind::Plain, kPathNotFound};
      return {Kind::Plain, kFileNotFound};
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return {Kind::Plain, kPathNotFound};
    case EMFILE:
    case ENFILE:
      return {Kind::Plain, kTooManyOpenFiles};
    case EBADF:
      return {Kind::Plain, kInvalidHandle};
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return {Kind::Plain, kDiskWriteError};
    case EROFS:
      return {Kind::Critical, 0};  // write-protected
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return {Kind::Critical, 2};  // drive not ready
    case EIO:
      return {Kind::Critical, writing ? 10 : 11};  // write fault / read fault
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case EXDEV:
      return {Kind::Plain, kAccessDenied};
    default:
      return {Kind::Critical, 12};  // general failure
  }
}

// Runs a system operation that returns 0 or an errno, under the critical-error
// interrupt: hardware-like failures ask int 24h and are retried while it says so.
template <class Op>
int UnderCriticalError(FileOp op, bool writing, Op call, const std::string& host = {}) {
  for (;;) {
    int err = TakeFault(op);
    if (err == 0 && writing && InProtectedDir(host)) err = EROFS;
    if (err == 0) err = call();
    if (err == 0) {
      const bool change = op == FileOp::Create || op == FileOp::Write || op == FileOp::Truncate ||
                          op == FileOp::Delete || op == FileOp::Rename;
      if (change && ChangeHook()) ChangeHook()(op);
      return kOk;
    }
    const Mapped m = MapErrno(err, writing, host);
    if (m.kind == Kind::Plain) return m.code;
    if (!RaiseCriticalError(static_cast<std::uint8_t>(m.code), writing)) return kCriticalBase + m.code;
  }
}

// Writes n bytes at offset, going on after partial writes; done counts what was written
// (a retry after the critical-error dialog continues from there). 0 or an errno.
// A write that fails after it made the file longer cuts the file back to where it
// ended before (or to where the write began), so that a full disk leaves no torn piece
// of a record at the end.
int WriteAt(int fd, const std::uint8_t* p, std::size_t n, std::uint64_t offset, std::size_t& done) {
  struct stat st{};
  const std::uint64_t endBefore = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
  const ShortWrite cut = std::exchange(g_shortWrite, ShortWrite{});
  const std::size_t limit = cut.err != 0 ? std::min(n, done + cut.bytes) : n;
  while (done < n) {
    const ssize_t k = done < limit ? ::pwrite(fd, p + done, limit - done, static_cast<off_t>(offset + done)) : 0;
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      const int err = done >= limit && cut.err != 0 ? cut.err : k == 0 ? ENOSPC : errno;
      if (endBefore != UINT64_MAX && offset + done > endBefore) {
        if (::ftruncate(fd, static_cast<off_t>(std::max(endBefore, offset))) == 0) done = 0;
      }
      return err;
    }
    done += static_cast<std::size_t>(k);
  }
  return 0;
}

}  // namespace

// ---- File --------------------------------------------------------------------------

struct File::ReadAhead {
  std::vector<std::uint8_t> data;
  std::uint64_t start = 0;
  std::size_t length = 0;  // valid bytes from start
  std::uint64_t lastEnd = ~std::uint64_t{0};  // where the previous read ended
};

struct File::WriteBehind {
  std::vector<std::uint8_t> data;
  std::uint64_t start = 0;
  std::size_t length = 0;  // bytes waiting, for the file from start on
};

File::File() noexcept = default;

File::File(File&& other) noexcept
    : fd_(other.fd_), pos_(other.pos_), ahead_(std::move(other.ahead_)), behind_(std::move(other.behind_)) {
  other.fd_ = -1;
  other.pos_ = 0;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    pos_ = other.pos_;
    ahead_ = std::move(other.ahead_);
    behind_ = std::move(other.behind_);
    other.fd_ = -1;
    other.pos_ = 0;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) {
    FlushWrites(*this);
    ::close(fd_);
  }
}

// ---- critical errors and devices -----------------------------------------------------

bool RaiseCriticalError(std::uint8_t errorCode, bool writing) {
  Regs r;
  r.set_ah(static_cast<std::uint8_t>(0x38 | 0x06 | (writing ? 0x01 : 0x00)));
  r.set_al(kDriveNumber);
  r.di = errorCode;
  Intr(0x24, r);
  return r.al() == 1;
}

namespace {
// The device drivers' segment; a header's offset is its place in the table times the
// size of a DOS device header (18 bytes).
constexpr std::uint16_t kDeviceSegment = 0x0070;
constexpr std::uint16_t kHeaderBytes = 18;
std::vector<const DeviceHeader*>& DeviceHeaders() {
  static std::vector<const DeviceHeader*> headers;
  return headers;
}
}  // namespace

bool RaiseDeviceCriticalError(std::uint8_t errorCode, const DeviceHeader& device, bool writing) {
  auto& headers = DeviceHeaders();
  auto it = std::find(headers.begin(), headers.end(), &device);
  if (it == headers.end()) it = headers.insert(headers.end(), &device);
  Regs r;
  r.set_ah(static_cast<std::uint8_t>(0x80 | 0x38 | (writing ? 0x01 : 0x00)));
  r.bp = kDeviceSegment;
  r.si = static_cast<std::uint16_t>((it - headers.begin()) * kHeaderBytes);
  r.di = errorCode;
  Intr(0x24, r);
  return r.al() == 1;
}

const DeviceHeader* DeviceHeaderAt(std::uint16_t segment, std::uint16_t offset) {
  const auto& headers = DeviceHeaders();
  if (segment != kDeviceSegment || offset % kHeaderBytes != 0) return nullptr;
  const std::size_t i = offset / kHeaderBytes;
  return i < headers.size() ? headers[i] : nullptr;
}

bool IsDeviceName(const std::string& path) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (const auto dot = name.find('.'); dot != std::string::npos) name = name.substr(0, dot);
  name = DosUpperString(name);
  return name == "EMMXXXX0" && EmsInstalled();
}

void CheckResult(int result) {
  if (result != kOk) RunTimeError(result);
}

// ---- open, create, close -----------------------------------------------------------

// Whether fd (opened without blocking) is a plain file; it is then switched to blocking
// I/O, anything else (directory, FIFO, socket, device) is closed.
bool PlainFile(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, 0);  // O_NONBLOCK was its only status flag
  return true;
}

int Open(File& f, const std::string& path, OpenMode mode) {
  if (f.fd_ >= 0) Close(f);
  if (IsDeviceName(path)) {
    // A character device: reads give nothing, writes vanish.
    ++g_counts.opens;
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return kTooManyOpenFiles;
    f.fd_ = fd;
    f.pos_ = 0;
    f.ahead_.reset();
    return kOk;
  }
  const std::string spelled = HostSpelling(path);
  std::string host;  // the name on disk, looked for only when the name as spelled fails
  const bool writing = mode != OpenMode::Read;
  // A write-protected place (tests) knows its files by their names on disk.
  if (writing && !ProtectedDir().empty()) host = ResolveHost(spelled);
  // Not blocking: a FIFO in a file's place must not hold the program up; it is refused
  // below, as everything that is not a plain file.
  const int flags =
      (mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  int fd = -1;
  ++g_counts.opens;
  const int rc = UnderCriticalError(
      FileOp::Open, writing,
      [&] {
        // A name that opens as spelled is the name on disk (each of its parts exists as
        // spelled), so most opens need no look at the directories.
        fd = ::open(spelled.c_str(), flags);
        if (fd < 0) {
          if (host.empty()) host = ResolveHost(spelled);
          fd = ::open(host.c_str(), flags);
        }
        // A FIFO without a reader, opened for writing: no file, not a failing device.
        return fd >= 0 ? 0 : errno == ENXIO ? EACCES : errno;
      },
      host);
  if (rc != kOk) return rc;
  if (!PlainFile(fd)) return kAccessDenied;
  f.fd_ = fd;
  f.pos_ = 0;
  f.ahead_.reset();
  return kOk;
}

int Create(File& f, const std::string& path) {
  if (f.fd_ >= 0) Close(f);
  // Every part is matched as usual: the name is an existing file's when one matches,
  // else the name as the program spells it.
  const std::string host = ResolveHost(HostSpelling(path));
  int fd = -1;
  ++g_counts.creates;
  const int rc = UnderCriticalError(
      FileOp::Create, true,
      [&] {
        fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
        return fd < 0 ? errno : 0;
      },
      host);
  if (rc != kOk) return rc;
  if (!PlainFile(fd)) return kAccessDenied;
  f.fd_ = fd;
  f.pos_ = 0;
  f.ahead_.reset();
  return kOk;
}

int Close(File& f) {
  if (f.fd_ < 0) return kFileNotOpen;
  const int flushed = FlushWrites(f);
  f.behind_.reset();
  if (flushed != kOk) {
    ::close(f.fd_);
    f.fd_ = -1;
    f.pos_ = 0;
    f.ahead_.reset();
    return flushed;
  }
  ++g_counts.closes;
  const int fd = f.fd_;
  f.fd_ = -1;
  f.pos_ = 0;
  f.ahead_.reset();
  int err = TakeFault(FileOp::Close);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 || err == EINTR) return kOk;
  const Mapped m = MapErrno(err, true);
  if (m.kind == Kind::Plain) return m.code;
  // The handle is gone whatever the answer: a retry cannot help, but the user is asked.
  RaiseCriticalError(static_cast<std::uint8_t>(m.code), true);
  return kCriticalBase + m.code;
}

// ---- read, write, seek -------------------------------------------------------------

void SetWriteBehind(File& f, std::size_t bytes) {
  if (f.behind_ && f.behind_->data.size() == bytes) return;
  FlushWrites(f);
  if (bytes == 0) {
    f.behind_.reset();
    return;
  }
  f.behind_ = std::make_unique<File::WriteBehind>();
  f.behind_->data.resize(bytes);
}

int FlushWrites(File& f) {
  if (!f.behind_ || f.behind_->length == 0 || f.fd_ < 0) return kOk;
  File::WriteBehind& w = *f.behind_;
  ++g_counts.writes;
  std::size_t done = 0;
  const int rc =
      UnderCriticalError(FileOp::Write, true, [&] { return WriteAt(f.fd_, w.data.data(), w.length, w.start, done); });
  // What could not be written stays for another try (after the user made room); a
  // caller that gives up ends the program.
  if (rc == kOk) w.length = 0;
  return rc;
}

void SetReadAhead(File& f, std::size_t bytes) {
  if (bytes == 0) {
    f.ahead_.reset();
    return;
  }
  if (f.ahead_ && f.ahead_->data.size() == bytes) return;
  f.ahead_ = std::make_unique<File::ReadAhead>();
  f.ahead_->data.resize(bytes);
}

int Read(File& f, void* buf, std::size_t n, std::size_t* got) {
  if (got) *got = 0;
  if (f.fd_ < 0) return kFileNotOpen;
  if (f.behind_ && f.behind_->length > 0) {
    // The bytes this read may fetch, the read-ahead included, must be on disk first.
    const std::size_t reach = f.ahead_ ? std::max(n, f.ahead_->data.size()) : n;
    const File::WriteBehind& w = *f.behind_;
    if (f.pos_ < w.start + w.length && w.start < f.pos_ + reach) {
      if (const int rc = FlushWrites(f); rc != kOk) return rc;
    }
  }
  ++g_counts.reads;
  auto* p = static_cast<std::uint8_t*>(buf);
  if (f.ahead_ && n <= f.ahead_->data.size()) {
    File::ReadAhead& a = *f.ahead_;
    auto inside = [&] { return f.pos_ >= a.start && f.pos_ + n <= a.start + a.length; };
    // Only a read that goes on where the last one ended fetches ahead: reads in random
    // order would copy the whole buffer for every record.
    const bool sequential = f.pos_ == a.lastEnd;
    a.lastEnd = f.pos_ + n;
    if (!inside() && sequential) {
      // Fetch from the position on. A failure forgets the buffer and leaves the read to
      // the plain path below, which reports it for the bytes asked for.
      a.length = 0;
      std::size_t filled = 0;
      const int rc = UnderCriticalError(FileOp::Read, false, [&] {
        while (filled < a.data.size()) {
          const ssize_t k = ::pread(f.fd_, a.data.data() + filled, a.data.size() - filled,
                                    static_cast<off_t>(f.pos_ + filled));
          if (k < 0) {
            if (errno == EINTR) continue;
            return errno;
          }
          if (k == 0) break;
          filled += static_cast<std::size_t>(k);
        }
        return 0;
      });
      if (rc == kOk) {
        a.start = f.pos_;
        a.length = filled;
      }
    }
    if (inside()) {
      std::memcpy(p, a.data.data() + (f.pos_ - a.start), n);
      f.pos_ += n;
      g_counts.bytesRead += n;
      if (got) *got = n;
      return kOk;
    }
  }
  std::size_t done = 0;
  bool eof = false;
  const int rc = UnderCriticalError(FileOp::Read, false, [&] {
    while (done < n) {
      const ssize_t k = ::pread(f.fd_, p + done, n - done, static_cast<off_t>(f.pos_ + done));
      if (k < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (k == 0) {
        eof = true;
        break;
      }
      done += static_cast<std::size_t>(k);
    }
    return 0;
  });
  f.pos_ += done;
  g_counts.bytesRead += done;
  if (got) *got = done;
  if (rc != kOk) return rc;
  if (eof && !got) return kReadPastEnd;
  return kOk;
}

int Write(File& f, const void* buf, std::size_t n) {
  if (f.fd_ < 0) return kFileNotOpen;
  const auto* p = static_cast<const std::uint8_t*>(buf);
  if (f.behind_ && n <= f.behind_->data.size() && Faults().empty() && g_shortWrite.err == 0) {
    File::WriteBehind& w = *f.behind_;
    if (w.length > 0 && (f.pos_ != w.start + w.length || w.length + n > w.data.size())) {
      if (const int rc = FlushWrites(f); rc != kOk) return rc;
    }
    if (w.length == 0) w.start = f.pos_;
    std::memcpy(w.data.data() + w.length, p, n);
    w.length += n;
    if (f.ahead_) {
      File::ReadAhead& a = *f.ahead_;
      if (f.pos_ < a.start + a.length && a.start < f.pos_ + n) a.length = 0;  // overlapped: forget
    }
    f.pos_ += n;
    g_counts.bytesWritten += n;
    return kOk;
  }
  // An injected fault or a large write goes straight to the file, after what waits.
  if (const int rc = FlushWrites(f); rc != kOk) return rc;
  ++g_counts.writes;
  std::size_t done = 0;
  const int rc = UnderCriticalError(FileOp::Write, true, [&] { return WriteAt(f.fd_, p, n, f.pos_, done); });
  if (f.ahead_ && done > 0) {
    File::ReadAhead& a = *f.ahead_;
    if (f.pos_ < a.start + a.length && a.start < f.pos_ + done) a.length = 0;  // overlapped: forget
  }
  f.pos_ += done;
  g_counts.bytesWritten += done;
  return rc;
}

int Seek(File& f, std::uint64_t pos) {
  if (f.fd_ < 0) return kFileNotOpen;
  ++g_counts.seeks;
  if (pos > static_cast<std::uint64_t>(LLONG_MAX)) return kAccessDenied;
  if (const int err = TakeFault(FileOp::Seek); err != 0) {
    const Mapped m = MapErrno(err, false);
    if (m.kind == Kind::Plain) return m.code;
    if (!RaiseCriticalError(static_cast<std::uint8_t>(m.code), false)) return kCriticalBase + m.code;
  }
  f.pos_ = pos;
  return kOk;
}

int SizeOf(File& f, std::uint64_t& size) {
  size = 0;
  if (f.fd() < 0) return kFileNotOpen;
  if (const int rc = FlushWrites(f); rc != kOk) return rc;
  struct stat st{};
  return UnderCriticalError(FileOp::Size, false, [&] {
    if (::fstat(f.fd(), &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  });
}

int Truncate(File& f) {
  if (f.fd_ < 0) return kFileNotOpen;
  if (const int rc = FlushWrites(f); rc != kOk) return rc;
  if (f.ahead_) f.ahead_->length = 0;
  return UnderCriticalError(FileOp::Truncate, true, [&] {
    return ::ftruncate(f.fd_, static_cast<off_t>(f.pos_)) != 0 ? errno : 0;
  });
}

// ---- names in directories ----------------------------------------------------------

int Delete(const std::string& path) {
  HostEntry entry;
  const std::string host = ResolveHost(HostSpelling(path), &entry);
  if (IsDirectoryEntry(entry, host)) return kAccessDenied;
  return UnderCriticalError(
      FileOp::Delete, true, [&] { return ::unlink(host.c_str()) != 0 ? errno : 0; }, host);
}

int Rename(const std::string& from, const std::string& to, bool replace) {
  HostEntry source;
  const std::string hostFrom = ResolveHost(HostSpelling(from), &source);
  if (!source.exists) {
    return IsHostDirectory(DirectoryOf(hostFrom)) ? kFileNotFound : kPathNotFound;
  }
  const std::string spelledTo = HostSpelling(to);
  HostEntry dirEntry;
  const std::string dirTo = ResolveHost(DirectoryOf(spelledTo), &dirEntry);
  const std::string nameTo = spelledTo.substr(DirectoryOf(spelledTo).size());
  if (!IsDirectoryEntry(dirEntry, dirTo)) return kPathNotFound;
  HostEntry target;
  std::string existing;
  if (!nameTo.empty()) {
    target.exists = ::lstat((dirTo + nameTo).c_str(), &target.st) == 0;
    existing = target.exists ? nameTo : MatchInDirectory(dirTo, nameTo, true);
    if (!target.exists && !existing.empty()) target.exists = ::lstat((dirTo + existing).c_str(), &target.st) == 0;
  }
  // A name that only changes the case of the file itself is no existing target. Both
  // are compared as stat sees them: lstat's answer, unless a symbolic link is followed.
  bool sameFile = false;
  if (!existing.empty()) {
    const auto statOf = [](const HostEntry& e, const std::string& host, struct stat& st) {
      if (e.exists && !S_ISLNK(e.st.st_mode)) {
        st = e.st;
        return true;
      }
      return ::stat(host.c_str(), &st) == 0;
    };
    struct stat a{}, b{};
    const bool targetKnown = statOf(target, dirTo + existing, b);
    sameFile = statOf(source, hostFrom, a) && targetKnown && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (!sameFile && (!replace || (targetKnown && S_ISDIR(b.st_mode)))) return kAccessDenied;
  }
  // A replaced file keeps the spelling it has on disk (no second file that differs only
  // in case); a renamed file takes the name as the program spells it.
  const std::string hostTo = dirTo + (existing.empty() || sameFile ? nameTo : existing);
  return UnderCriticalError(
      FileOp::Rename, true, [&] { return ::rename(hostFrom.c_str(), hostTo.c_str()) != 0 ? errno : 0; },
      hostTo);
}

bool Exists(const std::string& path) {
  if (IsDeviceName(path)) return true;
  HostEntry entry;
  ResolveHost(HostSpelling(path), &entry);
  return entry.exists;
}

bool MayWrite(const std::string& path) {
  const std::string host = ResolveHost(HostSpelling(path));
  return !InProtectedDir(host) && ::access(host.c_str(), W_OK) == 0;
}

std::int64_t DiskFree(const std::string& dir) {
  // A directory that answers as spelled is the one on disk.
  std::string host = HostSpelling(dir);
  struct statvfs sv{};
  if (::statvfs(host.empty() ? "." : host.c_str(), &sv) != 0) {
    host = ResolveHost(host);
    if (::statvfs(host.empty() ? "." : host.c_str(), &sv) != 0) return -1;
  }
  return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

std::string ResolvePath(const std::string& path) { return Utf8ToCp437(ResolveHost(HostSpelling(path))); }

std::string CurrentDirectory() {
  std::string buf(PATH_MAX, '\0');
  if (!::getcwd(buf.data(), buf.size())) return "./";
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  if (buf.empty() || buf.back() != '/') buf += '/';
  return Utf8ToCp437(buf);
}

// ---- directory search ----------------------------------------------------------------

namespace {

// DOS wildcard match, case-insensitive: '*' any run, '?' one character. A name without
// an extension also matches as "NAME." (so "*.*" lists it and "*." lists only such).
bool GlobMatch(const std::string& mask, const std::string& name, std::size_t mi = 0, std::size_t ni = 0) {
  while (mi < mask.size()) {
    const char m = mask[mi];
    if (m == '*') {
      for (std::size_t k = ni; k <= name.size(); ++k)
        if (GlobMatch(mask, name, mi + 1, k)) return true;
      return false;
    }
    if (ni >= name.size()) return false;
    if (m != '?' && DosUpper(static_cast<unsigned char>(m)) != DosUpper(static_cast<unsigned char>(name[ni])))
      return false;
    ++mi;
    ++ni;
  }
  return ni == name.size();
}

bool MaskMatches(const std::string& mask, const std::string& cpName) {
  if (mask.empty()) return false;
  if (mask == "*.*" || mask == "*") return true;
  if (GlobMatch(mask, cpName)) return true;
  return cpName.find('.') == std::string::npos && mask.find('.') != std::string::npos &&
         GlobMatch(mask, cpName + ".");
}

}  // namespace

int ListDirectory(const std::string& dir, const std::string& mask, std::uint8_t attrMask,
                  std::vector<DirEntry>& out) {
  out.clear();
  std::string host = ResolveHost(HostSpelling(dir));
  if (!host.empty() && host.back() != '/') host += '/';
  if (!IsHostDirectory(host)) return kPathNotFound;
  DIR* d = ::opendir(host.empty() ? "." : host.c_str());
  if (!d) return kPathNotFound;
  std::vector<DirEntry> found;
  while (dirent* e = ::readdir(d)) {
    const std::string hostName = e->d_name;
    struct stat st{};
    if (::stat((host + hostName).c_str(), &st) != 0 && ::lstat((host + hostName).c_str(), &st) != 0) continue;
    DirEntry entry;
    entry.name = Utf8ToCp437(hostName);
    const bool dot = hostName == "." || hostName == "..";
    if (dot && host == "/") continue;  // the root has no . and ..
    if (S_ISDIR(st.st_mode)) {
      entry.attr = kAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      entry.attr = kAttrArchive;
      if (::access((host + hostName).c_str(), W_OK) != 0) entry.attr |= kAttrReadOnly;
      entry.size = static_cast<std::uint64_t>(st.st_size);
    } else {
      entry.attr = kAttrSystem;
    }
    if (!dot && hostName[0] == '.') entry.attr |= kAttrHidden;
    // DOS: normal files always, the others only when asked for.
    const std::uint8_t special = entry.attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if ((special & ~attrMask) != 0) continue;
    if (!MaskMatches(mask, entry.name)) continue;
    found.push_back(std::move(entry));
  }
  ::closedir(d);
  // A stable order: "." and ".." first, then by name.
  std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) {
    const int ra = a.name == "." ? 0 : a.name == ".." ? 1 : 2;
    const int rb = b.name == "." ? 0 : b.name == ".." ? 1 : 2;
    if (ra != rb) return ra < rb;
    return a.name < b.name;
  });
  out = std::move(found);
  return out.empty() ? kNoMoreFiles : kOk;
}

// ---- test seams --------------------------------------------------------------------

IoCounts FileIoCounts() { return g_counts; }
void ResetFileIoCounts() { g_counts = IoCounts{}; }

void SetFileChangeHook(std::function<void(FileOp)> hook) { ChangeHook() = std::move(hook); }

void InjectFileFault(FileOp op, int err, int times) {
  for (int i = 0; i < times; ++i) Faults().push_back(Fault{op, err});
}

void InjectShortWrite(std::size_t bytes, int err) { g_shortWrite = ShortWrite{bytes, err}; }

void SetWriteProtected(const std::string& dir) {
  std::string host = dir.empty() ? std::string() : AbsoluteHost(ResolveHost(HostSpelling(dir)));
  if (!host.empty() && host.back() != '/') host += '/';
  ProtectedDir() = host;
}

void ClearFileFaults() {
  Faults().clear();
  g_shortWrite = ShortWrite{};
  ProtectedDir().clear();
}

}  // namespace kurvan::platform::dos
