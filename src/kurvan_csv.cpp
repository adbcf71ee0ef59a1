// kurvan-csv: closing prices from CSV files into an exchange, and out of it again.
//
//   kurvan-csv import [--spalte NAME|NR] [--art ART] BÖRSE AKTIE CSV-DATEI
//   kurvan-csv export [--iso] [-o DATEI] BÖRSE [AKTIE ...]
//
// Messages go to standard error, the import's summary to standard output. Exit codes:
// 0 done, 1 refused or failed (the exchange as before), 2 wrong call.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "csv/dialect.h"
#include "csv/export.h"
#include "csv/guard.h"
#include "csv/import.h"
#include "platform/cp437.h"
#include "platform/exitchain.h"
#include "platform/memory.h"
#include "store/nameindex.h"
#include "store/stock_record.h"

namespace {

using namespace kurvan;

constexpr const char* kUsage =
    "Aufruf:\n"
    "  kurvan-csv import [--spalte NAME|NR] [--art ART] BÖRSE AKTIE CSV-DATEI\n"
    "  kurvan-csv export [--iso] [-o DATEI] BÖRSE [AKTIE ...]\n"
    "BÖRSE ist die Börsendatei, etwa daten/DEMO.026. Näheres: docs/csv.md\n";

// The wrong-call exit: prints the reason, if any, then the call syntax to standard error.
// Returning 2 lets callers end with return Usage(...).
int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "kurvan-csv: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "kurvan-csv: %s\n", why.c_str());
  return 1;
}

// A name from the command line in code page 437; false when it has characters the
// program cannot show.
bool ToProgramText(const std::string& utf8, std::string& cp437) {
  // The way back shows whether anything was lost: a name passes only if it survives the round trip
  // unchanged. cp437 is filled in even when the result is false.
  cp437 = platform::Utf8ToCp437(utf8);
  return platform::Cp437ToUtf8(cp437) == utf8;
}

// An empty column, kind or output means the option was not given. Import and Export rely on this
// to refuse each other's options.
struct Arguments {
  std::vector<std::string> words;
  std::string column, kind, output;
  bool international = false;
};

// Returns the complaint, or an empty string when all is well. Starts at 2 because argv[1] is the
// command; whether an option suits that command is checked later, in Import or Export.
std::string ParseArguments(int argc, char** argv, Arguments& a) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument whatever it looks like and moves i past it, so "-o --iso" names a
    // file "--iso" and does not switch ISO on.
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--spalte" || arg == "--column") {
      if (!value(a.column)) return arg + " ohne Spalte";
    } else if (arg == "--art" || arg == "--kind") {
      if (!value(a.kind)) return arg + " ohne Art";
    } else if (arg == "-o" || arg == "--ausgabe" || arg == "--output") {
      if (!value(a.output)) return arg + " ohne Datei";
    } else if (arg == "--iso") {
      a.international = true;
    } else if (arg == "--") {
      // Everything after "--" is a word, which admits names beginning with a dash. i reaches argc
      // here, so the outer loop ends too.
      for (++i; i < argc; ++i) a.words.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return "unbekannte Option " + arg;
    } else {
      // A lone "-" also lands here; as the CSV file it stands for standard input.
      a.words.push_back(arg);
    }
  }
  return "";
}

std::string Lines(const csv::Refusal& r) {
  if (r.firstLine == r.lastLine) return "Zeile " + std::to_string(r.firstLine);
  return "Zeilen " + std::to_string(r.firstLine) + "–" + std::to_string(r.lastLine);
}

// Works in two stages: the arguments are checked and the whole CSV file is read into prices first,
// and only then does StorePrices write. Keep new checks ahead of HoldOffKurvan, so that a refusal
// leaves the exchange as it was.
int Import(const Arguments& a) {
  if (a.words.size() != 3) return Usage("import braucht BÖRSE, AKTIE und CSV-DATEI");
  if (!a.output.empty() || a.international) return Usage("-o und --iso gelten nur für export");
  csv::ImportOptions options;
  options.priceColumn = a.column;
  if (!a.kind.empty()) {
    std::string kindText;
    // The result can be ignored, as KindFromText decides whether the kind is known.
    ToProgramText(a.kind, kindText);
    options.kind = csv::KindFromText(kindText);
    if (!options.kind) return Usage("unbekannte Art " + a.kind + " (1 bis 9 oder ihr Name)");
  }
  const std::string exchange = platform::Utf8ToCp437(a.words[0]);
  std::string stock;
  if (!ToProgramText(a.words[1], stock)) return Fail("der Name \"" + a.words[1] + "\" hat Zeichen, die KURVAN nicht zeigen kann");
  // Measured after conversion, where each character is one byte: "Börse" counts 5 here but 6 in
  // UTF-8.
  if (stock.empty() || stock.size() > store::kNameMax) return Fail("der Name einer Aktie hat 1 bis 20 Zeichen");
  int year = 0;
  if (auto why = csv::ExchangeYear(exchange, year)) return Fail(*why);

  const std::string& csvPath = a.words[2];
  std::FILE* in = stdin;
  if (csvPath != "-") {
    std::error_code ec;
    if (!std::filesystem::exists(csvPath, ec)) return Fail(csvPath + ": Datei nicht gefunden");
    if (!std::filesystem::is_regular_file(csvPath, ec)) return Fail(csvPath + ": keine Datei");
    in = std::fopen(csvPath.c_str(), "rb");
    if (!in) return Fail(csvPath + ": kann nicht geöffnet werden");
  }
  // fread returns 0 at the end of the file and on an error alike, and the source can only pass on
  // that count. The flag keeps the difference for the check after reading.
  bool readError = false;
  const csv::ByteSource source = [&](char* buf, std::size_t n) {
    const std::size_t got = std::fread(buf, 1, n, in);
    if (got == 0 && std::ferror(in)) readError = true;
    return got;
  };
  csv::PriceTable prices;
  const auto why = csv::ReadPriceFile(source, stock, year, options, prices);
  if (in != stdin) std::fclose(in);
  // Comes before why, because a file cut short by a read error could also draw a complaint about
  // its contents, which would hide the real cause.
  if (readError) return Fail(csvPath + ": Lesefehler");
  if (why) return Fail(csvPath + ": " + *why);
  for (const auto& r : prices.refusals) {
    const long n = r.lastLine - r.firstLine + 1;
    std::fprintf(stderr, "%s: %s: %s%s\n", csvPath.c_str(), Lines(r).c_str(), r.reason.c_str(),
                 r.firstLine == r.lastLine ? "" : (" (" + std::to_string(n) + " Zeilen)").c_str());
  }
  if (prices.refusalGroupsLeftOut)
    std::fprintf(stderr, "%s: ... und %ld weitere Stellen\n", csvPath.c_str(), prices.refusalGroupsLeftOut);
  if (prices.rowsUsed == 0)
    return Fail(csvPath + ": kein verwertbarer Kurs für \"" + a.words[1] + "\" im Jahr " + std::to_string(year) +
                "; die Börse bleibt unverändert");

  // From here on the exchange is written: not while the program holds it.
  if (!csv::HoldOffKurvan()) return Fail("KURVAN läuft gerade; bitte erst beenden, dann importieren");
  csv::ImportSummary summary;
  if (auto failed = csv::StorePrices(exchange, stock, prices, options, summary)) return Fail(*failed);
  std::printf("%s, \"%s\": %d Kurse neu, %d ersetzt, %d unverändert; %ld Zeilen übergangen",
              a.words[0].c_str(), a.words[1].c_str(), summary.written, summary.replaced, summary.unchanged,
              prices.rowsSkipped);
  if (prices.rowsOfOtherStocks) std::printf(", %ld Zeilen anderer Aktien", prices.rowsOfOtherStocks);
  std::printf(".\n");
  if (summary.nonTrading)
    std::printf("%d Kurse an Tagen ohne Börsenhandel (Wochenende oder Feiertag) gespeichert.\n", summary.nonTrading);
  if (summary.added)
    std::printf("Die Aktie wurde neu angelegt, Art %d \"%s\".\n", summary.kind,
                platform::Cp437ToUtf8(store::KindName(static_cast<unsigned>(summary.kind))).c_str());
  // Only a warning, since the prices are already stored; the exit code stays 0.
  if (!summary.indexSaved)
    std::fprintf(stderr, "kurvan-csv: die Indexdatei konnte nicht gesichert werden; KURVAN baut sie beim Laden neu auf\n");
  return 0;
}

// With the exchange alone, names stays empty when passed to ExportPrices. Errors from producing,
// writing and closing the output all meet in why, so there is a single place that cleans up and
// fails.
int Export(const Arguments& a) {
  if (a.words.empty()) return Usage("export braucht BÖRSE");
  if (!a.column.empty() || !a.kind.empty()) return Usage("--spalte und --art gelten nur für import");
  std::vector<std::string> names;
  for (std::size_t i = 1; i < a.words.size(); ++i) {
    std::string n;
    // Names are converted before the output is opened, because opening with "wb" would already
    // have emptied an existing file.
    if (!ToProgramText(a.words[i], n)) return Fail("keine Aktie \"" + a.words[i] + "\"");
    names.push_back(n);
  }
  std::FILE* out = stdout;
  if (!a.output.empty() && a.output != "-") {
    out = std::fopen(a.output.c_str(), "wb");
    if (!out) return Fail(a.output + ": kann nicht angelegt werden");
  }
  csv::ExportOptions options;
  options.international = a.international;
  // A short write returns false, which tells ExportPrices that the bytes did not get through.
  auto why = csv::ExportPrices(platform::Utf8ToCp437(a.words[0]), names, options, [&](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  });
  // Buffered bytes may fail only now, so this result counts as much as the writes before it.
  // Standard output is flushed but left open.
  const bool closed = out == stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  // An earlier reason is kept, being closer to the cause.
  if (!why && !closed) why = "die Ausgabe kann nicht geschrieben werden";
  if (why) {
    // Removes the incomplete file, so a failed export leaves nothing that looks like a finished
    // one. Standard output has nothing to remove.
    if (!a.output.empty() && a.output != "-") std::filesystem::remove(a.output);
    return Fail(*why);
  }
  return 0;
}

}  // namespace

// Help and argument errors are settled before the heap and name index are set up. After that, the
// normal return and each handler clear the exit chain before the exit code is returned.
int main(int argc, char** argv) {
  if (argc < 2) return Usage("");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "hilfe") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Arguments args;
  if (auto why = ParseArguments(argc, argv, args); !why.empty()) return Usage(why);
  try {
    platform::InitHeap();
    store::InitNameIndex();
    int rc = 0;
    if (command == "import") rc = Import(args);
    else if (command == "export") rc = Export(args);
    else rc = Usage("unbekannter Befehl " + command);
    platform::ClearExitChain();
    return rc;
  } catch (const platform::RunTimeErrorEx& e) {
    platform::ClearExitChain();
    return Fail("Dateifehler " + std::to_string(e.code));
  } catch (const platform::HaltRequest& h) {
    platform::ClearExitChain();
    // A halt means the command did not finish, so a halt code of 0 becomes 1 rather than reporting
    // success.
    return h.code ? h.code : 1;
  } catch (const std::exception& e) {
    platform::ClearExitChain();
    return Fail(e.what());
  }
}
