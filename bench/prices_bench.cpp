// The daily work on the terminal and on the largest exchange:
//   typed price    bytes written to the terminal for one price typed in "Alle Aktien"
//                  (a digit opens the field, Enter stores it and moves to the next
//                  trading day), against two measures of what really changed:
//                  - the screen's own bytes of the changed cells, a character and its
//                    colour each, as the text screen holds them (goal: 1.5 times);
//                  - the least a terminal can be sent for them: their glyphs in UTF-8
//                    and one colour sequence per run of equal colour, with no cursor
//                    moves at all. The runs of changed cells are counted: each needs a
//                    move of at least three bytes, so no output reaches 1.5 times this
//                    one where runs are short
//   Up/Down        the same for one move to the neighbouring stock
//   list page      the all-stocks analysis on 10001 stocks: drawing the first page of the
//                  list, and scrolling one page (PgDn to stocks not yet computed), against
//                  reading and rating the same stocks alone in the same run
// Each figure is the median over the repetitions; every repetition starts from the same
// exchange file. Usage: bench_prices_bench [runs] [directory]   (default 15, $TMPDIR or /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "analysis/screens/analysisscreens.h"
#include "bench_machine.h"
#include "analysis/stats.h"
#include "app/services/config.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "calendar/screens/priceupdate.h"
#include "csv/demo.h"
#include "help/help.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/render.h"
#include "platform/speaker.h"
#include "platform/vectors.h"
#include "platform/video.h"
#include "platform/xms.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/extended_memory.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "tui/entry.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace {

using namespace kurvan;
using Clock = std::chrono::steady_clock;

constexpr platform::KeyCode kEnter = 0x1C0D, kEsc = 0x011B, kUp = 0x4800, kDown = 0x5000, kPgDn = 0x5100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Whether the cell at byte offset j differs between the frames.
bool CellChanged(const platform::VideoState& before, const platform::VideoState& after, std::size_t j) {
  return after.cells[j] != before.cells[j] || after.cells[j + 1] != before.cells[j + 1];
}

// The UTF-8 bytes of the glyphs in columns [from, to) of a row: what writing them again costs.
std::size_t GlyphBytes(const platform::VideoState& frame, int row, int from, int to) {
  std::size_t bytes = 0;
  for (int col = from; col < to; ++col)
    bytes += platform::GlyphUtf8(frame.cells[static_cast<std::size_t>(row * platform::kScreenColumns + col) * 2]).size();
  return bytes;
}

// Calls visit(row, column, byte offset, previous) for every changed cell, row by row and
// left to right; previous is the column of the changed cell before it on the same row,
// or -1 for the first of a row.
template <class Visit>
void ForEachChangedCell(const platform::VideoState& before, const platform::VideoState& after, Visit visit) {
  for (int row = 0; row < platform::kScreenRows; ++row) {
    int previous = -1;
    for (int col = 0; col < platform::kScreenColumns; ++col) {
      const std::size_t j = static_cast<std::size_t>(row * platform::kScreenColumns + col) * 2;
      if (!CellChanged(before, after, j)) continue;
      visit(row, col, j, previous);
      previous = col;
    }
  }
}

// The cells that changed between two frames, as the fewest bytes that could show them:
// each glyph in UTF-8, and "ESC [ fg ; bg m" where the colour differs from the changed
// cell before it. Cursor moves are not counted.
std::size_t ChangedCellBytes(const platform::VideoState& before, const platform::VideoState& after) {
  std::size_t bytes = 0;
  int lastAttr = -1;
  ForEachChangedCell(before, after, [&](int, int, std::size_t j, int) {
    const int attr = after.cells[j + 1];
    bytes += platform::GlyphUtf8(after.cells[j]).size();
    if (attr != lastAttr) {
      const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      bytes += std::string("\x1b[" + std::to_string(fg < 8 ? 30 + fg : 82 + fg) + ";" + std::to_string(40 + bg) + "m").size();
      lastAttr = attr;
    }
  });
  return bytes;
}

// A floor under what any output could be: the changed cells' glyphs in UTF-8; one
// colour sequence of five bytes ("ESC [ 3 1 m", the shortest) for each colour of them
// but one, as if an output could visit the cells colour by colour; between two runs
// on one row the shorter of a forward move (at least "ESC [ C", three bytes) and
// writing the cells between again; to the first run of a row below, a line feed, and
// a carriage return or a three-byte move where the column is not the one the last run
// left (from the cursor's place for the first row). The final cursor place and its
// shape are not counted.
std::size_t LeastOutputBytes(const platform::VideoState& before, const platform::VideoState& after) {
  std::size_t bytes = 0;
  std::set<int> colours;
  int column = before.cursorCol;  // where the cursor stands when a row begins
  ForEachChangedCell(before, after, [&](int row, int col, std::size_t j, int previous) {
    bytes += platform::GlyphUtf8(after.cells[j]).size();
    colours.insert(after.cells[j + 1]);
    if (previous < 0)
      bytes += 1 + (col == column ? 0 : col == 0 ? 1 : 3);
    else if (col > previous + 1)
      bytes += std::min<std::size_t>(3, GlyphBytes(after, row, previous + 1, col));
    column = std::min(col + 1, platform::kScreenColumns - 1);
  });
  if (colours.size() > 1) bytes += 5 * (colours.size() - 1);
  return bytes;
}

// What a painter that goes row by row, left to right, needs at the least with the
// shortest standard sequences: the glyphs; where the colour changes from one changed
// cell to the next, five bytes ("ESC [ 9 3 m") or eight where foreground and background
// both change; within a row the shorter of writing the gap again and "ESC [ n C"; to a
// row below the shortest of "ESC [ r ; c H", line feeds with a carriage return or a
// column move, and "ESC [ r d" with a column move. The final cursor place and its shape
// are not counted.
std::size_t Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
std::size_t ColumnMove(int from, int to) {
  if (from == to) return 0;
  const int n = std::abs(to - from);
  return to == 0 ? 1 : n == 1 ? 3 : 3 + Digits(n);
}
std::size_t RowByRowBytes(const platform::VideoState& before, const platform::VideoState& after) {
  std::size_t bytes = 0;
  int column = before.cursorCol, atRow = before.cursorRow, attr = -1;
  ForEachChangedCell(before, after, [&](int row, int col, std::size_t j, int previous) {
    if (previous < 0) {
      const std::size_t cup = col == 0 ? 3 + Digits(row + 1) : 4 + Digits(row + 1) + Digits(col + 1);
      const std::size_t vpa = 3 + Digits(row + 1) + ColumnMove(column, col);
      const std::size_t lf = row > atRow ? static_cast<std::size_t>(row - atRow) + ColumnMove(column, col) : cup;
      bytes += std::min({cup, vpa, lf});
    } else if (col > previous + 1) {
      bytes += std::min(GlyphBytes(after, row, previous + 1, col), ColumnMove(previous + 1, col));
    }
    const int a = after.cells[j + 1];
    if (a != attr) {
      bytes += attr >= 0 && ((a ^ attr) & 0x0F) && ((a ^ attr) & 0xF0) ? 8 : 5;
      attr = a;
    }
    bytes += platform::GlyphUtf8(after.cells[j]).size();
    column = std::min(col + 1, platform::kScreenColumns - 1);
    atRow = row;
  });
  return bytes;
}

// How many cells changed between two frames.
std::size_t ChangedCells(const platform::VideoState& before, const platform::VideoState& after) {
  std::size_t cells = 0;
  ForEachChangedCell(before, after, [&](int, int, std::size_t, int) { ++cells; });
  return cells;
}

// How many runs of changed cells a row-by-row painter must reach: each needs a cursor
// move that the reference above does not count.
std::size_t ChangedRuns(const platform::VideoState& before, const platform::VideoState& after) {
  std::size_t runs = 0;
  ForEachChangedCell(before, after, [&](int, int col, std::size_t, int previous) { runs += previous < 0 || previous != col - 1; });
  return runs;
}

// Scripted keys, one per wait; every frame is rendered as the terminal would, and the
// bytes of each frame and of its changed cells are kept, with the time of each wait.
class MeasuringConsole : public platform::Console {
 public:
  std::deque<platform::KeyCode> keys;
  struct Frame {
    std::size_t bytes = 0, cellBytes = 0, leastBytes = 0, rowBytes = 0, cells = 0, runs = 0;
  };
  std::vector<Frame> frames;  // one per key wait, in order
  std::vector<Clock::time_point> waits;

  void Present(const platform::VideoState& video) override {
    std::string out;
    renderer_.Render(video, out);
    pending_.bytes += out.size();
    pending_.cellBytes += ChangedCellBytes(last_, video);
    pending_.cells += ChangedCells(last_, video);
    pending_.leastBytes += LeastOutputBytes(last_, video);
    pending_.rowBytes += RowByRowBytes(last_, video);
    pending_.runs += ChangedRuns(last_, video);
    last_ = video;
  }
  bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
    if (timeoutMs == 0) return false;
    waits.push_back(Clock::now());
    frames.push_back(pending_);
    pending_ = {};
    if (keys.empty()) {
      std::fprintf(stderr, "bench: a screen asked for more keys than scripted\n");
      std::exit(2);
    }
    key = keys.front();
    keys.pop_front();
    return true;
  }
  void Reset() {
    frames.clear();
    waits.clear();
    pending_ = {};
  }
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}

 private:
  platform::Renderer renderer_;
  platform::VideoState last_;
  Frame pending_;
};

MeasuringConsole g_console;
std::string g_dir;

void StartMachine() {
  bench::StartBenchMachine(g_console);
  calendar::CurrentYear = 2024;
  calendar::BuildCalendar(2024);
  analysis::InitAnalysis();
  tui::WindowDefaults.zoom = true;  // as the program runs
  tui::WindowDefaults.zoomSound = false;
}

// An exchange of n stocks priced on every day of January to March: prices between 50,00
// and 549,99 from a fixed pseudo-random sequence, so that neighbouring days share about
// as many digits as real prices do.
void WriteExchange(const std::string& file, int n) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * store::kRecordSize);
  for (int i = 0; i < n; ++i) {
    store::StockRecord r;
    r.SetName("AKTIE " + std::to_string(i));
    r.kind = 1;
    for (int m = 1; m <= 3; ++m)
      for (int d = 1; d <= 31; ++d) r.Price(d, m) = store::Real48(50.0 + (next() % 50000) / 100.0);
    store::EncodeRecord(r, bytes.data() + static_cast<std::size_t>(i) * store::kRecordSize);
  }
  std::FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Open(const std::string& name, int n) {
  store::CloseExchange(store::Exchange.loaded);
  WriteExchange(g_dir + "/" + name, n);
  store::Exchange.path = g_dir + "/";
  store::Exchange.fileName = name;
  if (store::OpenExchangeFile(store::Exchange.file, store::Exchange.path + name) != 0) {
    std::fprintf(stderr, "bench: cannot open %s\n", name.c_str());
    std::exit(2);
  }
  store::Exchange.loaded = true;
  store::Exchange.lastStock = static_cast<std::int16_t>(n - 1);
  store::Exchange.currentStock = 0;
  store::ReadStock(store::Exchange.record, 0);
}

struct Ratio {
  std::vector<double> bytes, cells, screen, least, rowByRow, runs;
  void Add(const MeasuringConsole::Frame& a, const MeasuringConsole::Frame& b) {
    runs.push_back(static_cast<double>(a.runs + b.runs));
    screen.push_back(2.0 * static_cast<double>(a.cells + b.cells));
    least.push_back(static_cast<double>(a.leastBytes + b.leastBytes));
    rowByRow.push_back(static_cast<double>(a.rowBytes + b.rowBytes));
    bytes.push_back(static_cast<double>(a.bytes + b.bytes));
    cells.push_back(static_cast<double>(a.cellBytes + b.cellBytes));
  }
  void Print(const char* name) const {
    std::vector<double> rs, r, rl, rr;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      rs.push_back(bytes[i] / std::max(1.0, screen[i]));
      r.push_back(bytes[i] / std::max(1.0, cells[i]));
      rl.push_back(least[i] / std::max(1.0, cells[i]));
      rr.push_back(rowByRow[i] / std::max(1.0, cells[i]));
    }
    std::printf("%-14s %4.0f bytes written (medians of %zu)\n", name, Median(bytes), bytes.size());
    std::printf("  changed cells, glyphs and colour sequences: %4.0f bytes in %.0f runs, ratio %.2f (goal 1.5: %s)\n",
                Median(cells), Median(runs), Median(r), Median(r) <= 1.5 ? "met" : "not met");
    std::printf("  least for a row-by-row painter:              %4.0f bytes, ratio %.2f\n", Median(rowByRow), Median(rr));
    std::printf("  floor for any output:                         %4.0f bytes, ratio %.2f\n", Median(least), Median(rl));
    std::printf("  changed cells as the screen holds them, 2 bytes each: %4.0f bytes, ratio %.2f\n", Median(screen), Median(rs));
  }
};

// Prices typed for stock 5 on successive days, then moves Down and Up: on the synthetic
// exchange, whose neighbouring names differ in one digit (the fewest changed cells per
// row, so the most moves per byte), and on the demo exchange's invented names and
// random-walk prices.
void TerminalBytes(int runs, bool demo) {
  Ratio typed, moved;
  for (int run = 0; run < runs; ++run) {
    if (demo) {
      store::CloseExchange(store::Exchange.loaded);
      csv::DemoOptions options;
      options.year = 2024;
      options.endDay = 31;
      options.endMonth = 3;
      options.replace = true;
      if (csv::WriteDemoExchange(g_dir + "/", options)) {
        std::fprintf(stderr, "bench: cannot write the demo exchange\n");
        std::exit(2);
      }
      bench::LoadExchange(g_dir, "DEMO.024");
      store::Exchange.currentStock = 0;
      store::ReadStock(store::Exchange.record, 0);
    } else {
      Open("KLEIN.024", 20);
    }
    store::Exchange.currentStock = 5;
    calendar::CurrentDate = {4, 3};
    calendar::AutoAdvance = 1;
    g_console.Reset();
    // Waits: 0 the first screen; then per price the field (digit) and the next day (Enter);
    // then per move the next stock.
    constexpr int kPrices = 5, kMoves = 6;
    for (int i = 0; i < kPrices; ++i) g_console.keys.insert(g_console.keys.end(), {static_cast<platform::KeyCode>(0x0231 + i % 9), kEnter});
    for (int i = 0; i < kMoves; ++i) g_console.keys.push_back(i % 2 ? kUp : kDown);
    g_console.keys.push_back(kEsc);
    calendar::UpdateAllStocks(store::Exchange.currentStock, store::Exchange.record);
    const auto& f = g_console.frames;
    for (int i = 0; i < kPrices; ++i) typed.Add(f[static_cast<std::size_t>(1 + 2 * i)], f[static_cast<std::size_t>(2 + 2 * i)]);
    for (int i = 0; i < kMoves; ++i) moved.Add(f[static_cast<std::size_t>(1 + 2 * kPrices + i)], {});
  }
  typed.Print(demo ? "typed, DEMO" : "typed price");
  moved.Print(demo ? "Up/Down, DEMO" : "Up/Down");
}

// The list of the all-stocks analysis on the largest exchange.
void AnalysisList(int runs) {
  constexpr int kPages = 4;
  std::vector<double> firstPage, scroll, computeFirst, computeScroll;
  int rows = 0;
  for (int run = 0; run < runs; ++run) {
    Open("GROSS.024", store::kMaxStockIndex + 1);
    analysis::AnalysisEndDate = {0, 0};
    calendar::CurrentDate = {29, 3};
    g_console.Reset();
    g_console.keys.push_back(kEnter);  // the date offered
    for (int i = 0; i < kPages; ++i) g_console.keys.push_back(kPgDn);
    g_console.keys.push_back(kEsc);
    analysis::AnalyseAllStocks();
    const auto& w = g_console.waits;
    firstPage.push_back(Ms(w[1] - w[0]));
    for (int i = 1; i <= kPages; ++i) scroll.push_back(Ms(w[static_cast<std::size_t>(i + 1)] - w[static_cast<std::size_t>(i)]));

    // The same stocks alone: the first page and the pages PgDn brought (rows per page
    // from the list's window: 9).
    rows = 9;
    auto rate = [](int first, int count) {
      store::StockRecord r;
      for (int s = first; s < first + count; ++s) {
        store::ReadStock(r, s);
        analysis::ComputeStatistics(r);
        analysis::RateTrend(r);
      }
    };
    store::CloseExchange(store::Exchange.loaded);
    Open("GROSS.024", store::kMaxStockIndex + 1);
    auto t0 = Clock::now();
    rate(0, rows);
    computeFirst.push_back(Ms(Clock::now() - t0));
    for (int i = 1; i <= kPages; ++i) {
      t0 = Clock::now();
      rate(i * rows, rows);
      computeScroll.push_back(Ms(Clock::now() - t0));
    }
  }
  std::printf("list page      first page %.3f ms (date dialog closing, window, %d entries), computing them alone %.3f ms, ratio %.1f\n",
              Median(firstPage), rows, Median(computeFirst), Median(firstPage) / std::max(1e-9, Median(computeFirst)));
  std::printf("list scroll    one page %.3f ms, computing its %d entries alone %.3f ms, ratio %.1f\n", Median(scroll), rows,
              Median(computeScroll), Median(scroll) / std::max(1e-9, Median(computeScroll)));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = argc > 2 ? argv[2] : (tmp ? tmp : "/tmp");
  g_dir = base + "/kurvan_prices_bench";
  std::filesystem::remove_all(g_dir);
  std::filesystem::create_directories(g_dir);
  std::filesystem::current_path(g_dir);
  StartMachine();
  TerminalBytes(runs, false);
  TerminalBytes(runs, true);
  AnalysisList(std::max(1, runs / 3));
  store::CloseExchange(store::Exchange.loaded);
  platform::RunExitChain();
  std::filesystem::remove_all(g_dir);
  return 0;
}
