// DOS file services over the Unix file system (platform/dosfile.h).
#include "platform/dosfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/cp437.h"
#include "platform/ems.h"
#include "platform/vectors.h"
#include "support/tempdir.h"

namespace kurvan::platform::dos {
namespace {

using namespace platform::literals;
namespace fs = std::filesystem;

void Touch(const std::string& host, const std::string& content = "") {
  std::ofstream(host, std::ios::binary) << content;
}
std::string Slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Records what the critical-error interrupt was raised with, and answers with a script.
struct CritLog {
  int calls = 0;
  std::uint16_t ax = 0, di = 0;
  int retries = 0;  // answer retry this many times, then fail
} g_crit;
void ScriptedCritical(Regs& r) {
  ++g_crit.calls;
  g_crit.ax = r.ax;
  g_crit.di = r.di;
  if (g_crit.retries > 0) {
    --g_crit.retries;
    r.set_al(1);
  } else {
    r.set_al(3);
  }
}

class DosFileTest : public ::testing::Test {
 protected:
  DosFileTest() {
    ResetVectors();
    ClearFileFaults();
    g_crit = CritLog{};
  }
  ~DosFileTest() override {
    ClearFileFaults();
    ResetVectors();
  }
  testing::TempDir dir_;
};

TEST_F(DosFileTest, CreateWriteSeekReadSizeClose) {
  File f;
  EXPECT_FALSE(f.IsOpen());
  ASSERT_EQ(Create(f, dir_.File("DATA.BIN")), kOk);
  EXPECT_TRUE(f.IsOpen());
  ASSERT_EQ(Write(f, "abcdefghij", 10), kOk);
  std::uint64_t size = 0;
  ASSERT_EQ(SizeOf(f, size), kOk);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(Seek(f, 3), kOk);
  char buf[8] = {};
  ASSERT_EQ(Read(f, buf, 4), kOk);
  EXPECT_EQ(std::string(buf, 4), "defg");
  // Fewer bytes than asked: read past end, unless the caller takes a short read.
  EXPECT_EQ(Read(f, buf, 8), kReadPastEnd);
  ASSERT_EQ(Seek(f, 8), kOk);
  std::size_t got = 99;
  EXPECT_EQ(Read(f, buf, 8, &got), kOk);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buf, 2), "ij");
  ASSERT_EQ(Seek(f, 4), kOk);
  ASSERT_EQ(Truncate(f), kOk);
  ASSERT_EQ(SizeOf(f, size), kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(Close(f), kOk);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(Slurp(dir_.File("DATA.BIN")), "abcd");
}

TEST_F(DosFileTest, OperationsOnAClosedFile) {
  File f;
  char b[4];
  std::uint64_t size;
  EXPECT_EQ(Read(f, b, 4), kFileNotOpen);
  EXPECT_EQ(Write(f, b, 4), kFileNotOpen);
  EXPECT_EQ(Seek(f, 0), kFileNotOpen);
  EXPECT_EQ(SizeOf(f, size), kFileNotOpen);
  EXPECT_EQ(Truncate(f), kFileNotOpen);
  EXPECT_EQ(Close(f), kFileNotOpen);
}

TEST_F(DosFileTest, NotFoundCodes) {
  File f;
  EXPECT_EQ(Open(f, dir_.File("NIX.DAT"), OpenMode::Read), kFileNotFound);
  EXPECT_EQ(Open(f, dir_.File("NODIR/NIX.DAT"), OpenMode::Read), kPathNotFound);
  EXPECT_EQ(Create(f, dir_.File("NODIR/NEU.DAT")), kPathNotFound);
  EXPECT_EQ(Open(f, dir_.path(), OpenMode::Read), kAccessDenied);  // a directory
  EXPECT_EQ(Delete(dir_.File("NIX.DAT")), kFileNotFound);
  EXPECT_EQ(Rename(dir_.File("NIX.DAT"), dir_.File("B.DAT")), kFileNotFound);
  EXPECT_FALSE(f.IsOpen());
}

// A FIFO in a file's place (a KURVAN.CFG planted as one) is refused at once instead of
// waiting for a writer that never comes.
// A write-protected place (the file layer's test seam) answers every write there as a
// read-only medium does; reading goes on.
TEST_F(DosFileTest, AWriteProtectedPlace) {
  SetVector(0x24, &ScriptedCritical);
  Touch(dir_.File("A.DAT"), "abc");
  fs::create_directory(dir_.File("sub"));
  Touch(dir_.File("sub/B.DAT"), "b");
  SetWriteProtected(dir_.path());
  File f;
  EXPECT_FALSE(MayWrite(dir_.File("A.DAT")));
  EXPECT_FALSE(MayWrite(dir_.File("sub/B.DAT")));
  EXPECT_EQ(Open(f, dir_.File("A.DAT"), OpenMode::Read), kOk);
  Close(f);
  EXPECT_EQ(Open(f, dir_.File("A.DAT"), OpenMode::ReadWrite), kCriticalBase + 0);
  EXPECT_EQ(g_crit.di, 0);  // write-protected
  EXPECT_EQ(Create(f, dir_.File("C.DAT")), kCriticalBase + 0);
  EXPECT_EQ(Delete(dir_.File("A.DAT")), kCriticalBase + 0);
  EXPECT_EQ(Rename(dir_.File("A.DAT"), dir_.File("D.DAT")), kCriticalBase + 0);
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"A.DAT", "sub"}));
  SetWriteProtected("");
  EXPECT_TRUE(MayWrite(dir_.File("A.DAT")));
  EXPECT_FALSE(MayWrite(dir_.File("NONE.DAT")));  // no file, nothing to write
}

TEST_F(DosFileTest, OnlyPlainFilesOpen) {
  ASSERT_EQ(mkfifo((dir_.File("KURVAN.CFG")).c_str(), 0600), 0);
  File f;
  for (OpenMode mode : {OpenMode::Read, OpenMode::Write, OpenMode::ReadWrite})
    EXPECT_EQ(Open(f, dir_.File("KURVAN.CFG"), mode), kAccessDenied);
  EXPECT_EQ(Create(f, dir_.File("KURVAN.CFG")), kAccessDenied);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(DosFileTest, NamesMatchCaseInsensitively) {
  fs::create_directory(dir_.File("Daten"));
  Touch(dir_.File("Daten/abc.987"), "klein");
  File f;
  ASSERT_EQ(Open(f, dir_.File("DATEN/ABC.987"), OpenMode::ReadWrite), kOk);
  char buf[5];
  ASSERT_EQ(Read(f, buf, 5), kOk);
  EXPECT_EQ(std::string(buf, 5), "klein");
  Close(f);
  EXPECT_TRUE(Exists(dir_.File("daten/Abc.987")));
  EXPECT_EQ(ResolvePath(dir_.File("DATEN/ABC.987")), dir_.File("Daten/abc.987"));
  EXPECT_EQ(ResolvePath(dir_.File("DATEN/NEU.987")), dir_.File("Daten/NEU.987"));
  // Creating an existing name empties that file instead of making a second one.
  ASSERT_EQ(Create(f, dir_.File("DATEN/ABC.987")), kOk);
  Close(f);
  EXPECT_EQ(Names(dir_.File("Daten")), std::vector<std::string>{"abc.987"});
  EXPECT_EQ(Slurp(dir_.File("Daten/abc.987")), "");
  // A new file gets the name as the program spells it.
  ASSERT_EQ(Create(f, dir_.File("daten/NEU.987")), kOk);
  Close(f);
  EXPECT_EQ(Names(dir_.File("Daten")), (std::vector<std::string>{"NEU.987", "abc.987"}));
  // The DOS separator works as well.
  ASSERT_EQ(Open(f, dir_.path() + std::string("\\DATEN\\neu.987"), OpenMode::Read), kOk);
  Close(f);
}

// Where two files differ only in case, the name as spelled is the one meant, also behind
// a directory found in another case; a name that exists only in another case is found
// by every operation.
TEST_F(DosFileTest, TheNameAsSpelledWinsOverOtherCases) {
  fs::create_directory(dir_.File("Daten"));
  Touch(dir_.File("Daten/abc.987"), "klein");
  Touch(dir_.File("Daten/ABC.987"), "gross");
  Touch(dir_.File("Daten/nur.klein"), "n");
  struct Case {
    const char* path;
    const char* content;
  } cases[] = {
      {"Daten/ABC.987", "gross"}, {"Daten/abc.987", "klein"}, {"DATEN/ABC.987", "gross"},
      {"daten/abc.987", "klein"}, {"DATEN/NUR.KLEIN", "n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    File f;
    ASSERT_EQ(Open(f, dir_.File(c.path), OpenMode::Read), kOk);
    char buf[8] = {};
    std::size_t got = 0;
    ASSERT_EQ(Read(f, buf, sizeof buf, &got), kOk);
    EXPECT_EQ(std::string(buf, got), c.content);
    Close(f);
    EXPECT_TRUE(Exists(dir_.File(c.path)));
  }
  File f;
  ASSERT_EQ(Create(f, dir_.File("DATEN/ABC.987")), kOk);  // empties that one only
  Close(f);
  EXPECT_EQ(Slurp(dir_.File("Daten/ABC.987")), "");
  EXPECT_EQ(Slurp(dir_.File("Daten/abc.987")), "klein");
  ASSERT_EQ(Rename(dir_.File("DATEN/NUR.KLEIN"), dir_.File("DATEN/abc.987"), /*replace=*/true), kOk);
  EXPECT_EQ(Names(dir_.File("Daten")), (std::vector<std::string>{"ABC.987", "abc.987"}));
  EXPECT_EQ(Slurp(dir_.File("Daten/abc.987")), "n");
  ASSERT_EQ(Delete(dir_.File("DATEN/ABC.987")), kOk);
  EXPECT_EQ(Names(dir_.File("Daten")), std::vector<std::string>{"abc.987"});
  ASSERT_EQ(Delete(dir_.File("DATEN/ABC.987")), kOk);  // now only in another case
  EXPECT_TRUE(Names(dir_.File("Daten")).empty());
  // A file's name followed by '/' names no file.
  Touch(dir_.File("Daten/datei"));
  EXPECT_FALSE(Exists(dir_.File("Daten/datei/")));
  EXPECT_FALSE(Exists(dir_.File("DATEN/DATEI/")));
}

// A symbolic link counts as what it points to: one to a directory is neither deleted
// nor replaced, and renaming a file onto a link to itself only changes the spelling.
TEST_F(DosFileTest, SymbolicLinksCountAsWhatTheyPointTo) {
  fs::create_directory(dir_.File("sub"));
  fs::create_directory_symlink(dir_.File("sub"), dir_.File("zeiger"));
  Touch(dir_.File("a.dat"), "A");
  EXPECT_EQ(Delete(dir_.File("ZEIGER")), kAccessDenied);
  EXPECT_EQ(Rename(dir_.File("A.DAT"), dir_.File("ZEIGER"), /*replace=*/true), kAccessDenied);
  EXPECT_TRUE(fs::is_symlink(dir_.File("zeiger")));
  fs::create_symlink(dir_.File("a.dat"), dir_.File("alias"));
  ASSERT_EQ(Rename(dir_.File("A.DAT"), dir_.File("ALIAS")), kOk);
  EXPECT_EQ(Slurp(dir_.File("ALIAS")), "A");
  EXPECT_FALSE(fs::exists(dir_.File("a.dat")));
  // Through a link to a directory, names resolve as anywhere else.
  Touch(dir_.File("sub/Kurs.txt"), "K");
  EXPECT_TRUE(Exists(dir_.File("ZEIGER/KURS.TXT")));
  EXPECT_EQ(DiskFree(dir_.File("ZEIGER")), DiskFree(dir_.File("sub")));
}

TEST_F(DosFileTest, NamesAreCodePage437AndUtf8OnDisk) {
  File f;
  ASSERT_EQ(Create(f, dir_.path() + "/"_cp.str() + "BÖRSE.024"_cp.str()), kOk);
  Close(f);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"BÖRSE.024"});  // UTF-8 on disk
  // The lower-case umlaut finds it (DOS upper case of code page 437).
  ASSERT_EQ(Open(f, dir_.path() + "/"_cp.str() + "börse.024"_cp.str(), OpenMode::Read), kOk);
  Close(f);
  std::vector<DirEntry> list;
  ASSERT_EQ(ListDirectory(dir_.path(), "*.024", 0, list), kOk);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "BÖRSE.024"_cp.str());
  EXPECT_EQ(CurrentDirectory().back(), '/');
}

// A name the program asks for is found in another case, also with umlauts, and only a
// name that is the same in code page 437: not one of another length, nor one that
// differs in more than case. Names on disk that are not valid UTF-8 (or hold characters
// outside the code page) count as their code page 437 form, '?' for what is undecodable.
TEST_F(DosFileTest, WhichNamesOnDiskMatch) {
  struct Case {
    std::vector<std::string> onDisk;  // UTF-8, or any bytes
    std::string asked;                // code page 437
    const char* found;                // the entry opened, or nullptr: none
  } cases[] = {
      {{"börse.024"}, "BÖRSE.024"_cp, "börse.024"},
      {{"BÖRSE.024"}, "börse.024"_cp, "BÖRSE.024"},
      {{"Café.txt"}, "CAFÉ.TXT"_cp, "Café.txt"},
      {{"straße"}, "STRAßE"_cp, "straße"},
      {{"straße"}, "STRASSE", nullptr},
      {{"Börse.024"}, "BORSE.024", nullptr},
      {{"ä"}, "AA", nullptr},  // two bytes on disk, one character
      {{"aa"}, "Ä"_cp, nullptr},
      {{"abc.da", "abc.data", "abd.dat", "ABC.DAT", "abc.dat.bak"}, "Abc.Dat", "ABC.DAT"},
      {{"abc.da", "abc.data", "xabc.dat"}, "ABC.DAT", nullptr},
      {{"ABC.DAT"}, "ABC.DA", nullptr},
      {{"ABC"}, "ABC.DAT", nullptr},
      {{"\xff.dat"}, "?.DAT", "\xff.dat"},       // no UTF-8 at all
      {{"\x80x"}, "?X", "\x80x"},                // a continuation byte alone
      {{"ab\xc3"}, "AB?", "ab\xc3"},             // a sequence cut off at the end
      {{"\xc3("}, "?(", "\xc3("},                // ... and by a plain character
      {{"\xe2\x82\xac.txt"}, "?.TXT", "\xe2\x82\xac.txt"},  // not in the code page
      {{"\xff.dat"}, "??.DAT", nullptr},
      {{"\xc3\xa4"}, "?", nullptr},  // a valid umlaut is no '?'
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string dir = dir_.File("d" + std::to_string(n++));
    fs::create_directory(dir);
    for (const std::string& name : c.onDisk) Touch(dir + "/" + name, name);
    File f;
    const int rc = Open(f, Utf8ToCp437(dir) + "/" + c.asked, OpenMode::Read);
    EXPECT_EQ(Exists(Utf8ToCp437(dir) + "/" + c.asked), c.found != nullptr);
    if (!c.found) {
      EXPECT_EQ(rc, kFileNotFound);
      continue;
    }
    ASSERT_EQ(rc, kOk);
    char buf[32] = {};
    std::size_t got = 0;
    ASSERT_EQ(Read(f, buf, sizeof buf, &got), kOk);
    EXPECT_EQ(std::string(buf, got), c.found);
    Close(f);
  }
}

TEST_F(DosFileTest, DeleteAndRename) {
  Touch(dir_.File("a.dat"), "A");
  Touch(dir_.File("b.dat"), "B");
  EXPECT_EQ(Rename(dir_.File("A.DAT"), dir_.File("B.DAT")), kAccessDenied);  // target exists
  ASSERT_EQ(Rename(dir_.File("A.DAT"), dir_.File("B.DAT"), /*replace=*/true), kOk);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"b.dat"});  // on-disk spelling kept
  EXPECT_EQ(Slurp(dir_.File("b.dat")), "A");
  ASSERT_EQ(Rename(dir_.File("B.DAT"), dir_.File("C.DAT")), kOk);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"C.DAT"});
  ASSERT_EQ(Rename(dir_.File("c.dat"), dir_.File("c.dat")), kOk);  // only the spelling changes
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"c.dat"});
  EXPECT_EQ(Rename(dir_.File("c.dat"), dir_.File("NODIR/c.dat")), kPathNotFound);
  ASSERT_EQ(Delete(dir_.File("C.DAT")), kOk);
  EXPECT_TRUE(Names(dir_.path()).empty());
  fs::create_directory(dir_.File("sub"));
  EXPECT_EQ(Delete(dir_.File("SUB")), kAccessDenied);
  EXPECT_GT(DiskFree(dir_.path()), 0);
  EXPECT_EQ(DiskFree(dir_.File("nodir")), -1);
}

TEST_F(DosFileTest, ListDirectory) {
  Touch(dir_.File("abc.987"), "12345");
  Touch(dir_.File("XYZ.987"));
  Touch(dir_.File("abc.023"));
  Touch(dir_.File("noext"));
  Touch(dir_.File(".hidden.987"));
  fs::create_directory(dir_.File("sub.987"));
  std::vector<DirEntry> list;
  ASSERT_EQ(ListDirectory(dir_.path(), "*.987", 0, list), kOk);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "XYZ.987");
  EXPECT_EQ(list[1].name, "abc.987");
  EXPECT_EQ(list[1].size, 5u);
  EXPECT_EQ(list[1].attr, kAttrArchive);
  ASSERT_EQ(ListDirectory(dir_.path(), "*.987", kAttrHidden | kAttrDirectory, list), kOk);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, ".hidden.987");
  EXPECT_EQ(list[0].attr, kAttrArchive | kAttrHidden);
  EXPECT_EQ(list[3].name, "sub.987");
  EXPECT_EQ(list[3].attr, kAttrDirectory);
  // "*.*" lists every name, those without an extension too, and "." and "..".
  ASSERT_EQ(ListDirectory(dir_.path(), "*.*", kAttrDirectory, list), kOk);
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "XYZ.987", "abc.023", "abc.987", "noext", "sub.987"}));
  EXPECT_EQ(list[0].attr, kAttrDirectory);
  ASSERT_EQ(ListDirectory(dir_.path(), "ABC.???", 0, list), kOk);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(ListDirectory(dir_.path(), "*.LST", 0, list), kNoMoreFiles);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ListDirectory(dir_.File("nodir"), "*.*", 0, list), kPathNotFound);
}

TEST_F(DosFileTest, DiskFullIsWriteErrorWithoutCriticalError) {
  SetVector(0x24, &ScriptedCritical);
  File f;
  ASSERT_EQ(Create(f, dir_.File("F.DAT")), kOk);
  InjectFileFault(FileOp::Write, ENOSPC);
  EXPECT_EQ(Write(f, "x", 1), kDiskWriteError);
  EXPECT_EQ(g_crit.calls, 0);
}

TEST_F(DosFileTest, HardwareFailureRaisesCriticalErrorAndRetries) {
  SetVector(0x24, &ScriptedCritical);
  File f;
  ASSERT_EQ(Create(f, dir_.File("F.DAT")), kOk);
  g_crit.retries = 1;
  InjectFileFault(FileOp::Write, EIO);
  ASSERT_EQ(Write(f, "hello", 5), kOk);  // retried once, then it worked
  EXPECT_EQ(g_crit.calls, 1);
  EXPECT_EQ(g_crit.ax, 0x3F02);  // AH: fail/retry/ignore allowed, data area, writing; AL: drive C
  EXPECT_EQ(g_crit.di, 10);      // write fault
  Close(f);
  EXPECT_EQ(Slurp(dir_.File("F.DAT")), "hello");
}

TEST_F(DosFileTest, GivingUpYields150PlusTheCode) {
  SetVector(0x24, &ScriptedCritical);
  File f;
  ASSERT_EQ(Create(f, dir_.File("F.DAT")), kOk);
  InjectFileFault(FileOp::Read, EIO);
  char b[1];
  EXPECT_EQ(Read(f, b, 1, nullptr), kCriticalBase + 11);  // read fault
  EXPECT_EQ(g_crit.ax & 0xFF00, 0x3E00);                    // reading
  InjectFileFault(FileOp::Create, EROFS);
  File g;
  EXPECT_EQ(Create(g, dir_.File("G.DAT")), kCriticalBase + 0);  // write-protected
  EXPECT_EQ(g_crit.di, 0);
  EXPECT_FALSE(g.IsOpen());
  // Without a handler of the program, the machine's own answer fails the call.
  ResetVectors();
  InjectFileFault(FileOp::Any, ENXIO);
  EXPECT_EQ(Open(g, dir_.File("F.DAT"), OpenMode::Read), kCriticalBase + 2);  // not ready
  EXPECT_EQ(RaiseCriticalError(12, false), false);
}

// A write that fills the disk half-way: what it made the file longer by is cut off
// again, so no torn piece stays at the end; bytes it wrote over stay written.
TEST_F(DosFileTest, AShortWriteLeavesNoTornEnd) {
  SetVector(0x24, &ScriptedCritical);
  struct Case {
    const char* what;
    std::size_t sizeBefore;
    std::uint64_t at;       // where the write of 100 bytes begins
    std::size_t written;    // bytes that reach the disk before it fails
    int err;
    int retries;            // answers "retry" in the critical-error box
    int result;
    std::size_t sizeAfter;
  };
  const Case cases[] = {
      {"appended, disk full", 300, 300, 40, ENOSPC, 0, kDiskWriteError, 300},
      {"over the end, disk full", 300, 250, 80, ENOSPC, 0, kDiskWriteError, 300},
      // the gap before it stays: records that belong there are still to come
      {"begun past the end, disk full", 300, 320, 40, ENOSPC, 0, kDiskWriteError, 320},
      {"inside the file", 300, 100, 40, ENOSPC, 0, kDiskWriteError, 300},
      {"appended, write fault given up", 300, 300, 40, EIO, 0, kCriticalBase + 10, 300},
      {"appended, write fault retried", 300, 300, 40, EIO, 1, kOk, 400},
  };
  for (const Case& c : cases) {
    const std::string name = dir_.File("F.DAT");
    Touch(name, std::string(c.sizeBefore, 'a'));
    File f;
    ASSERT_EQ(Open(f, name, OpenMode::ReadWrite), kOk);
    ASSERT_EQ(Seek(f, c.at), kOk);
    g_crit = CritLog{};
    g_crit.retries = c.retries;
    InjectShortWrite(c.written, c.err);
    EXPECT_EQ(Write(f, std::string(100, 'b').data(), 100), c.result) << c.what;
    ASSERT_EQ(Close(f), kOk);
    const std::string bytes = Slurp(name);
    EXPECT_EQ(bytes.size(), c.sizeAfter) << c.what;
    if (c.result == kOk) {
      EXPECT_EQ(bytes.substr(c.at), std::string(100, 'b')) << c.what;
    }
  }
}

TEST_F(DosFileTest, ReadAheadServesSmallReadsAndSeesWrites) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += static_cast<char>('A' + i % 26);
  Touch(dir_.File("R.DAT"), content);
  File f;
  ASSERT_EQ(Open(f, dir_.File("R.DAT"), OpenMode::ReadWrite), kOk);
  SetReadAhead(f, 256);
  char b[10];
  ResetFileIoCounts();
  ASSERT_EQ(Seek(f, 100), kOk);
  ASSERT_EQ(Read(f, b, 10), kOk);
  EXPECT_EQ(std::string(b, 10), content.substr(100, 10));
  ASSERT_EQ(Read(f, b, 10), kOk);  // the next ten from the buffer
  EXPECT_EQ(std::string(b, 10), content.substr(110, 10));
  // A write into the buffered range is seen by the next read.
  ASSERT_EQ(Seek(f, 112), kOk);
  ASSERT_EQ(Write(f, "xyz", 3), kOk);
  ASSERT_EQ(Seek(f, 110), kOk);
  ASSERT_EQ(Read(f, b, 10), kOk);
  EXPECT_EQ(std::string(b, 10), content.substr(110, 2) + "xyz" + content.substr(115, 5));
  // Reads at the end of the file behave as without read-ahead.
  ASSERT_EQ(Seek(f, 995), kOk);
  EXPECT_EQ(Read(f, b, 10), kReadPastEnd);
  ASSERT_EQ(Seek(f, 995), kOk);
  std::size_t got = 0;
  EXPECT_EQ(Read(f, b, 10, &got), kOk);
  EXPECT_EQ(got, 5u);
  // An appended record becomes readable.
  ASSERT_EQ(Seek(f, 1000), kOk);
  ASSERT_EQ(Write(f, "0123456789", 10), kOk);
  ASSERT_EQ(Seek(f, 995), kOk);
  ASSERT_EQ(Read(f, b, 10), kOk);
  EXPECT_EQ(std::string(b, 10), content.substr(995, 5) + "01234");
  // Larger reads than the buffer go straight to the file.
  std::string big(600, '\0');
  ASSERT_EQ(Seek(f, 0), kOk);
  ASSERT_EQ(Read(f, big.data(), big.size()), kOk);
  EXPECT_EQ(big.substr(0, 100), content.substr(0, 100));
  EXPECT_EQ(Close(f), kOk);
}

TEST_F(DosFileTest, ExpandedMemoryDeviceOpensOnlyWithADriver) {
  InitEmsDriver(kEmsNone);
  File f;
  EXPECT_FALSE(IsDeviceName("EMMXXXX0"));
  EXPECT_EQ(Open(f, "EMMXXXX0", OpenMode::Read), kFileNotFound);
  InitEmsDriver(4);
  EXPECT_TRUE(IsDeviceName("emmxxxx0"));
  EXPECT_TRUE(IsDeviceName(dir_.File("EMMXXXX0.SYS")));
  EXPECT_TRUE(Exists("EMMXXXX0"));
  ASSERT_EQ(Open(f, "EMMXXXX0", OpenMode::Read), kOk);
  EXPECT_EQ(Close(f), kOk);
  InitEmsDriver(kEmsNone);
}

TEST_F(DosFileTest, Counters) {
  ResetFileIoCounts();
  File f;
  ASSERT_EQ(Create(f, dir_.File("F.DAT")), kOk);
  Write(f, "abc", 3);
  Seek(f, 0);
  char b[3];
  Read(f, b, 3);
  Close(f);
  const IoCounts c = FileIoCounts();
  EXPECT_EQ(c.creates, 1u);
  EXPECT_EQ(c.writes, 1u);
  EXPECT_EQ(c.seeks, 1u);
  EXPECT_EQ(c.reads, 1u);
  EXPECT_EQ(c.closes, 1u);
  EXPECT_EQ(c.bytesRead, 3u);
  EXPECT_EQ(c.bytesWritten, 3u);
}

TEST_F(DosFileTest, MovedFileKeepsItsHandle) {
  File a;
  ASSERT_EQ(Create(a, dir_.File("M.DAT")), kOk);
  File b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(Write(b, "m", 1), kOk);
  EXPECT_EQ(Close(b), kOk);
}

}  // namespace
}  // namespace kurvan::platform::dos
