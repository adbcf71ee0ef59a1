// The printer spool: what the command receives, commands that cannot take the job,
// and retrying through the critical-error interrupt.
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/cp437.h"
#include "platform/vectors.h"

namespace kurvan::platform {
namespace {

using namespace literals;

// What the critical-error interrupt saw, and how it answers.
struct CriticalErrors {
  int calls = 0;
  std::string device;
  int code = -1;
  std::function<bool()> retry = [] { return false; };
};
CriticalErrors* g_errors = nullptr;

void CriticalErrorSpy(Regs& r) {
  ++g_errors->calls;
  g_errors->code = r.di & 0xFF;
  const dos::DeviceHeader* h = dos::DeviceHeaderAt(r.bp, r.si);
  g_errors->device = (r.ah() & 0x80) && h ? std::string(h->name, 4) : "";
  r.set_al(g_errors->retry() ? 1 : 3);
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kurvan_printer_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    ResetVectors();
    SetVector(0x24, &CriticalErrorSpy);
    g_errors = &errors_;
  }
  void TearDown() override {
    g_errors = nullptr;
    ResetVectors();
    ::unsetenv("KURVAN_PRINTER");
    std::filesystem::remove_all(dir_);
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::string Received() const {
    std::ifstream in(File("job"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Command(const std::string& command) { ::setenv("KURVAN_PRINTER", command.c_str(), 1); }
  // A command that keeps what it reads in the file "job".
  std::string Recorder() const { return "sh -c 'cat > \"" + File("job") + "\"'"; }

  std::string dir_;
  CriticalErrors errors_;
};

TEST(PrinterCommand, WordsWithoutAShell) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"lp", {"lp"}},
      {"  lp  -d   laser ", {"lp", "-d", "laser"}},
      {"sh -c 'cat > \"a b\"'", {"sh", "-c", "cat > \"a b\""}},
      {"lpr \"-P\"office x'y z'", {"lpr", "-Poffice", "xy z"}},
      {"echo $HOME;rm", {"echo", "$HOME;rm"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandWords(c.text), c.words) << c.text;
}

// People's text: the text controls stay, every other byte becomes its glyph, wherever
// it stands among the plain bytes that are copied in runs: from texts full of glyphs to
// long plain runs with a rare glyph near their ends.
TEST(PrinterText, Cp437TextAsUtf8) {
  const char alphabet[] = {'a',    ' ',    '~',    '\n',   '\f',   '\t',   '\r',  '\x7F',
                           '\x01', '\x1B', '\x1F', '\x80', '\x81', '\x9C', '\xFF'};
  std::mt19937 random(11);
  for (int round = 0; round < 6000; ++round) {
    const unsigned rarity = 2 + round % 80;  // one byte in rarity from the alphabet
    std::string text(random() % 90, ' ');
    for (char& c : text) c = random() % rarity ? 'x' : alphabet[random() % sizeof alphabet];
    std::string expected;
    for (char c : text)
      if (c == '\n' || c == '\f' || c == '\t' || c == '\r')
        expected += c;
      else
        expected += GlyphUtf8(static_cast<std::uint8_t>(c));
    std::string out = "vorher";
    AppendCp437TextAsUtf8(out, text);
    ASSERT_EQ(out, "vorher" + expected) << ::testing::PrintToString(text);
  }
}

// The job arrives whole, as UTF-8 with its line and form feeds, the empty line of the
// start first; large jobs go through in pieces.
TEST_F(PrinterTest, TheCommandReceivesTheTextAsUtf8) {
  Command(Recorder());
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "Zeile " + std::to_string(i) + " Börse £\n"_cp.str();
  PrintJob job;
  EXPECT_EQ(job.Write("\n"), dos::kOk);
  EXPECT_EQ(job.Write("Börse: ÄÖÜ ß £\n\fSeite 2\n"_cp), dos::kOk);
  EXPECT_EQ(job.Write(big), dos::kOk);
  EXPECT_EQ(job.Close(), dos::kOk);
  std::string bigUtf8;
  for (int i = 0; i < 20000; ++i) bigUtf8 += "Zeile " + std::to_string(i) + " Börse £\n";
  EXPECT_EQ(Received(), "\nBörse: ÄÖÜ ß £\n\fSeite 2\n" + bigUtf8);
  EXPECT_EQ(errors_.calls, 0);
}

// A printer that cannot take the job is "not ready" (152 after giving up), and the
// program lives on whatever the command did to its input.
TEST_F(PrinterTest, CommandsThatCannotTakeTheJob) {
  struct Case {
    const char* name;
    std::string command;
    bool asks;  // the failure shows while writing, so the critical-error box asks
  };
  const Case cases[] = {
      {"no such program", File("fehlt"), true},
      {"ends at once with failure", "false", true},
      {"hangs up its input", "head -c 10", true},
      {"is killed", "sh -c 'kill -9 $$'", true},
      {"reads all, then fails", "sh -c 'cat >/dev/null; exit 3'", false},
  };
  const std::string megabyte(1 << 20, 'x');
  for (const Case& c : cases) {
    errors_ = {};
    Command(c.command);
    PrintJob job;
    int rc = job.Write("\n");
    if (rc == dos::kOk) rc = job.Write(c.asks ? megabyte : "x\n");
    if (rc == dos::kOk) rc = job.Close();
    EXPECT_EQ(rc, dos::kCriticalBase + 2) << c.name;
    EXPECT_FALSE(job.IsOpen()) << c.name;
    if (c.asks) {
      EXPECT_EQ(errors_.calls, 1) << c.name;
      EXPECT_EQ(errors_.device, "LPT1") << c.name;
      EXPECT_EQ(errors_.code, 2) << c.name;
    }
  }
}

// Retrying starts the command again; the text not yet taken follows.
TEST_F(PrinterTest, RetryingStartsTheCommandAgain) {
  const std::string script = File("drucker");
  Command(script);
  errors_.retry = [&] {
    std::ofstream(script) << "#!/bin/sh\ncat > \"" << File("job") << "\"\n";
    ::chmod(script.c_str(), 0755);
    return true;
  };
  PrintJob job;
  EXPECT_EQ(job.Write("\nSeite 1\n"), dos::kOk);
  EXPECT_EQ(job.Close(), dos::kOk);
  EXPECT_EQ(errors_.calls, 1);
  EXPECT_EQ(Received(), "\nSeite 1\n");
}

}  // namespace
}  // namespace kurvan::platform
