// helpc: compiles the readable help source (UTF-8) into the help file KURVAN.HLP.
//
//   helpc SOURCE OUTPUT
//
// Source lines:
//   # ...                  a comment (only outside a topic's text, or "##" anywhere)
//   @width N               window width in columns, frame included (default 80)
//   @topic N Name          starts topic N (1-65535); the name is shown in the window
//                          title and, for the first 12 topics, in the index
//   @page                  ends the page here (the display also breaks pages itself)
//   anything else          a line of the topic's text; {1} {2} {3} switch the
//                          highlights 1, 2 and 3 on and off
// Trailing empty lines of a topic are dropped. Every character must exist in code
// page 437; a line may hold at most width - 4 visible characters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/cp437.h"

namespace {

struct Topic {
  std::string name;                 // code page 437
  std::vector<std::string> lines;   // code page 437 with highlight bytes; "\f" = page break
  int sourceLine = 0;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
  std::cerr << file << ":" << line << ": " << what << "\n";
  std::exit(1);
}

// UTF-8 to code page 437; the markers {1} {2} {3} become the bytes 1, 2, 3.
std::string Convert(const std::string& utf8, const std::string& file, int line, int* visible) {
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    if (utf8[i] == '{' && i + 2 < utf8.size() && utf8[i + 2] == '}' && utf8[i + 1] >= '1' && utf8[i + 1] <= '3') {
      out.push_back(static_cast<char>(utf8[i + 1] - '0'));
      i += 3;
      continue;
    }
    char32_t cp = kurvan::platform::DecodeUtf8(utf8, i);
    int b = kurvan::platform::UnicodeToCp437(cp);
    if (cp == 0xFFFD || b < 0) Fail(file, line, "character not in code page 437");
    if (b == 0 || b == 1 || b == 2 || b == 3 || b == 12 || b == 13)
      Fail(file, line, "control character in the text");
    out.push_back(static_cast<char>(b));
    ++count;
  }
  if (visible) *visible = count;
  return out;
}

void PutLe16(std::vector<std::uint8_t>& v, std::size_t at, unsigned value) { kurvan::platform::Put16(&v[at], value); }
void PutLe32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
  kurvan::platform::Put32(&v[at], value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: helpc SOURCE OUTPUT\n";
    return 2;
  }
  const std::string src = argv[1];
  std::ifstream in(src, std::ios::binary);
  if (!in) {
    std::cerr << src << ": cannot be read\n";
    return 1;
  }
  int width = 80;
  std::map<int, Topic> topics;
  Topic* current = nullptr;
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.rfind("##", 0) == 0 || (!current && raw.rfind("#", 0) == 0)) continue;
    if (raw.rfind("@width", 0) == 0) {
      width = std::atoi(raw.c_str() + 6);
      if (width < 10 || width > 80) Fail(src, lineNo, "width must lie between 10 and 80");
      continue;
    }
    if (raw.rfind("@topic", 0) == 0) {
      std::istringstream words(raw.substr(6));
      int number = 0;
      words >> number;
      if (number < 1 || number > 65535) Fail(src, lineNo, "topic number must lie between 1 and 65535");
      if (topics.count(number)) Fail(src, lineNo, "topic " + std::to_string(number) + " appears twice");
      std::string name;
      std::getline(words, name);
      name.erase(0, name.find_first_not_of(' '));
      Topic& t = topics[number];
      t.name = Convert(name, src, lineNo, nullptr);
      if (t.name.find_first_of("\x01\x02\x03") != std::string::npos) Fail(src, lineNo, "highlight in a name");
      if (t.name.size() > 57) Fail(src, lineNo, "name longer than 57 characters");
      t.sourceLine = lineNo;
      current = &t;
      continue;
    }
    if (!current) {
      if (raw.find_first_not_of(' ') == std::string::npos) continue;
      Fail(src, lineNo, "text before the first @topic");
    }
    if (raw == "@page") {
      current->lines.push_back("\f");
      continue;
    }
    int visible = 0;
    std::string line = Convert(raw, src, lineNo, &visible);
    if (visible > width - 4)
      Fail(src, lineNo, "line longer than " + std::to_string(width - 4) + " characters");
    current->lines.push_back(line);
  }
  if (topics.empty()) Fail(src, lineNo, "no topics");

  // Texts: lines joined by carriage returns, a page break replacing the line end.
  std::map<int, std::string> texts;
  std::size_t largest = 1, nameSize = 1;
  for (auto& [number, t] : topics) {
    while (!t.lines.empty() && (t.lines.back().empty() || t.lines.back() == "\f")) t.lines.pop_back();
    std::string text;
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
      const std::string& l = t.lines[i];
      if (l == "\f") {
        if (!text.empty() && text.back() == '\r') text.back() = '\f';
        else text.push_back('\f');
        continue;
      }
      text += l;
      if (i + 1 < t.lines.size()) text.push_back('\r');
    }
    int toggles[3] = {0, 0, 0};
    for (char c : text)
      if (c >= 1 && c <= 3) ++toggles[c - 1];
    for (int k = 0; k < 3; ++k)
      if (toggles[k] % 2) Fail(src, t.sourceLine, "highlight {" + std::to_string(k + 1) + "} left switched on");
    largest = std::max(largest, text.size() + 1);
    nameSize = std::max(nameSize, t.name.size() + 1);
    texts[number] = text;
  }
  if (largest > 65535) Fail(src, lineNo, "a topic is longer than 65534 bytes");

  const int count = topics.rbegin()->first;
  const std::size_t namesAt = 10, offsetsAt = namesAt + static_cast<std::size_t>(count) * nameSize;
  std::vector<std::uint8_t> out(offsetsAt + static_cast<std::size_t>(count) * 4, 0);
  out[0] = 0x1A;
  out[1] = 'P';
  out[2] = 'H';
  out[3] = '0';
  PutLe16(out, 4, static_cast<unsigned>(largest));
  PutLe16(out, 6, static_cast<unsigned>(count));
  out[8] = static_cast<std::uint8_t>(nameSize);
  out[9] = static_cast<std::uint8_t>(width);
  for (int n = 1; n <= count; ++n) PutLe32(out, offsetsAt + static_cast<std::size_t>(n - 1) * 4, 0xFFFFFFFFu);
  for (auto& [number, text] : texts) {
    const std::string& name = topics[number].name;
    const std::size_t entry = namesAt + static_cast<std::size_t>(number - 1) * nameSize;
    out[entry] = static_cast<std::uint8_t>(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) out[entry + 1 + i] = static_cast<std::uint8_t>(name[i]);
    PutLe32(out, offsetsAt + static_cast<std::size_t>(number - 1) * 4, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
