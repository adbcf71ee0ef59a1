// String, heap-string and file-name operations, and the picture formatter.
//
// Platform notes: the directory separator is '/' (kPathSeparator) where DOS has "\",
// and there are no drive letters, so ':' is an ordinary file-name character: the ':' cases
// of DirectoryPartOf and EnsureTrailingBackslash do not exist here.
#include "tui/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace kurvan::tui {

namespace {

// The length of a heap string sits in one byte, so 255 is the longest text NewHeapString can
// store; the padding functions cap their target width at the same value.
constexpr std::size_t kMaxString = 255;

bool IsPictureChar(char c) {
  return c == '#' || c == '@' || c == '*' || c == '$' || c == '-' || c == '+' || c == ',' || c == '.';
}
// Each of these takes one character of the formatted number; signs and separators are not counted
// as digits.
bool IsDigitPosition(char c) { return c == '#' || c == '@' || c == '*' || c == '$'; }

// The value (>= 0) in standard fixed-point form with `decimals` decimals and "." as the
// decimal point, without padding. Rounds half away from zero on the value's 15
// significant decimal digits, as the Pascal Str of a real does on its decimal digits
// (so 2.5 gives "3" and 1.005 gives "1.01").
std::string FixedString(double value, int decimals) {
  char buf[512];
  // From 1e15 on, 15 significant digits no longer reach the units, so printf formats and rounds
  // the stored binary value itself.
  if (value >= 1e15 || decimals > 15) {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
  }
  // Rounding to 15 digits first turns the stored 1.005, which lies slightly below that value, into
  // 1.00500000000000, so the digit test below sees a true 5.
  std::snprintf(buf, sizeof buf, "%.14e", value);  // d.dddddddddddddde[+-]XX
  std::string digits;
  digits.push_back(buf[0]);
  digits.append(buf + 2, 14);
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // value = 0.digits * 10^(exponent + 1); keep the digits down to 10^-decimals.
  const int keep = exponent + 1 + decimals;
  std::string n;  // round(value * 10^decimals) as decimal digits
  // A negative keep means the value is below a tenth of the last place shown, so n stays empty and
  // becomes zero below. With keep 0 the first digit still decides: 0.5 without decimals gives "1".
  if (keep >= 0) {
    if (keep < static_cast<int>(digits.size())) {
      const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
      n = digits.substr(0, static_cast<std::size_t>(keep));
      if (up) {
        // The carry runs left through the nines. For 9.99 with one decimal, keep is 2, "99"
        // becomes "00", and the inserted 1 makes "100", later "10.0".
        int i = static_cast<int>(n.size()) - 1;
        while (i >= 0 && n[static_cast<std::size_t>(i)] == '9') n[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0)
          ++n[static_cast<std::size_t>(i)];
        else
          n.insert(n.begin(), '1');
      }
    } else {
      n = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    }
  }
  const auto firstNonZero = n.find_first_not_of('0');
  n = firstNonZero == std::string::npos ? std::string() : n.substr(firstNonZero);
  // Guarantees one digit before the point: 0.05 with two decimals arrives as "5", is padded to
  // "005" and ends as "0.05". A zero arrives as an empty string and is padded in the same way.
  if (n.size() < static_cast<std::size_t>(decimals) + 1)
    n.insert(0, static_cast<std::size_t>(decimals) + 1 - n.size(), '0');
  if (decimals > 0) n.insert(n.size() - static_cast<std::size_t>(decimals), 1, '.');
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The picture formatter

std::string FormatPicture(std::string_view picture, double value) {
  const auto first = std::find_if(picture.begin(), picture.end(), IsPictureChar);
  if (first == picture.end()) return std::string(picture);
  // The field is only the first unbroken run of picture characters; later ones belong to the
  // suffix and are copied unchanged.
  const auto last = std::find_if_not(first, picture.end(), IsPictureChar);
  const std::string prefix(picture.begin(), first);
  std::string field(first, last);
  const std::string suffix(last, picture.end());

  // Step 3: scan the field.
  char fill = ' ';
  bool zeroFill = false, dollar = false, signInPicture = false;
  int decimalSep = -1;
  for (std::size_t i = 0; i < field.size(); ++i) {
    switch (field[i]) {
      case '*': fill = '*'; break;
      case '@': fill = '0'; zeroFill = true; break;
      case '$': dollar = true; break;
      case '+': case '-': signInPicture = true; break;
      // The last separator wins as the decimal one, whether comma or point; earlier ones group
      // digits.
      case ',': case '.': decimalSep = static_cast<int>(i); break;
      default: break;
    }
  }
  // With zero fill there are no leading blanks for a dollar sign to float in.
  if (zeroFill) dollar = false;
  int digitPositions = 0, decimals = 0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (!IsDigitPosition(field[i])) continue;
    ++digitPositions;
    if (decimalSep >= 0 && static_cast<int>(i) > decimalSep) ++decimals;
  }

  // Step 4: width and the leading characters.
  const bool negative = value < 0;
  // Grouping separators are left out because the number has none: "#,###.##" has six digit
  // positions and one decimal separator, so width is 7.
  const int width = digitPositions + (decimals > 0 ? 1 : 0);
  const bool floatingMinus = negative && fill == ' ' && !signInPicture;
  const int lead = (dollar ? 1 : 0) + (floatingMinus ? 1 : 0);

  // Step 5: the absolute value in fixed-point form, right-aligned in width.
  const bool finite = std::isfinite(value);
  std::string number = finite ? FixedString(std::fabs(value), decimals) : std::string();
  const int blanks = std::max(0, width - static_cast<int>(number.size()));

  // Step 6: overflow.
  if (!finite || static_cast<int>(number.size()) > width || blanks < lead) {
    // The field keeps its length and separators, and stars replace the digits. In "###.##", -123.5
    // fills all six places, leaving no blank for the minus, and gives "***.**".
    for (char& c : field) {
      if (IsDigitPosition(c)) c = '*';
      else if (c == '+') c = negative ? '-' : '+';
      else if (c == '-') c = negative ? '-' : ' ';
    }
    return prefix + field + suffix;
  }

  // Step 7: fill, dollar sign and floating minus in the leading blanks.
  std::string formatted(static_cast<std::size_t>(blanks), fill);
  formatted += number;
  // The dollar sign goes directly before the number and the minus before that, so -5 in "$###"
  // gives " -$5". The test of blanks against lead keeps pos from going below 0 here.
  int pos = blanks - 1;
  if (dollar) formatted[static_cast<std::size_t>(pos--)] = '$';
  if (floatingMinus) formatted[static_cast<std::size_t>(pos)] = '-';

  // Step 8: merge into the field from the right.
  int next = static_cast<int>(formatted.size()) - 1;  // next character of the number to place
  // Skips the number's own point, since the field already holds its separator, and supplies the
  // fill character once the number is used up.
  auto take = [&]() -> char {
    if (next >= 0 && formatted[static_cast<std::size_t>(next)] == '.') --next;
    if (next < 0) return fill;
    return formatted[static_cast<std::size_t>(next--)];
  };
  // A floating dollar sign or minus lies before index blanks and so does not count as a remaining
  // digit.
  auto digitsLeft = [&]() {
    int n = next;
    if (n >= 0 && formatted[static_cast<std::size_t>(n)] == '.') --n;
    return n >= blanks;  // characters from index blanks on are the number's own
  };
  for (int i = static_cast<int>(field.size()) - 1; i >= 0; --i) {
    char& c = field[static_cast<std::size_t>(i)];
    if (c == '+') {
      c = negative ? '-' : '+';
    } else if (c == '-') {
      c = negative ? '-' : ' ';
    } else if (c == ',' || c == '.') {
      // A grouping separator survives only while digits remain for its left side. In "#,###.##",
      // 1234.5 gives "1,234.50", but for 12.5 the comma is replaced by a blank.
      if (i >= decimalSep || digitsLeft()) continue;
      c = take();
    } else {
      c = take();
    }
  }
  return prefix + field + suffix;
}

// ---------------------------------------------------------------------------------------
// Padding and centring

std::string PadRight(std::string_view text, int width) { return PadRightWith(text, ' ', width); }

// Text already at or over the target comes back whole, never cut; a zero or negative width
// therefore changes nothing.
std::string PadRightWith(std::string_view text, char fill, int width) {
  std::string out(text);
  const int target = std::min(width, static_cast<int>(kMaxString));
  if (static_cast<int>(out.size()) < target) out.append(static_cast<std::size_t>(target) - out.size(), fill);
  return out;
}

std::string CenterText(std::string_view text, int width) { return CenterTextWith(text, ' ', width); }

std::string CenterTextWith(std::string_view text, char fill, int width) {
  const int target = std::min(width, static_cast<int>(kMaxString));
  const int length = static_cast<int>(text.size());
  if (length >= target) return std::string(text);
  std::string out(static_cast<std::size_t>(target), fill);
  // An odd spare cell goes to the right: "abc" in width 6 starts at index 1, with one fill
  // character before it and two after.
  out.replace(static_cast<std::size_t>((target - length) / 2), text.size(), text);
  return out;
}

// ---------------------------------------------------------------------------------------
// Heap strings

HeapStringPtr NewHeapString(std::string_view text) {
  // Must come before the size is computed, so that the length byte, the block size and the copied
  // text agree.
  if (text.size() > kMaxString) text = text.substr(0, kMaxString);
  const std::size_t bytes = text.size() + 1;
  if (platform::MaxAvail() < bytes) return nullptr;
  platform::SoftFailScope soft;
  auto* s = static_cast<HeapStringPtr>(platform::GetMem(bytes));
  if (!s) return nullptr;
  s[0] = static_cast<std::uint8_t>(text.size());
  // An empty view may hold a null pointer, which memcpy does not accept even for zero bytes.
  if (!text.empty()) std::memcpy(s + 1, text.data(), text.size());
  return s;
}

std::string HeapString(HeapStringPtr s) {
  if (!s) return {};
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void DisposeHeapString(HeapStringPtr& s) {
  if (!s) return;
  // The block size is rebuilt from the length byte, so that byte must not change between
  // NewHeapString and this call.
  platform::FreeMem(s, static_cast<std::size_t>(s[0]) + 1);
  s = nullptr;
}

// ---------------------------------------------------------------------------------------
// File names

bool FindExtensionDot(std::string_view name, int& dotPosition) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    dotPosition = 0;
    return false;
  }
  // One past the dot's index is also the 0-based index of the first extension character, which is
  // how the callers below use it.
  dotPosition = static_cast<int>(dot) + 1;
  // A dot in a directory name is no extension: "a.b/c" returns false although dotPosition is 2, so
  // callers must test the result first.
  return name.find(kPathSeparator, dot + 1) == std::string_view::npos;
}

std::string ExtensionOf(std::string_view name) {
  int dot;
  if (!FindExtensionDot(name, dot)) return {};
  // At most three characters are returned: "x.json" gives "jso", and a name ending in a dot gives
  // an empty string.
  return std::string(name.substr(static_cast<std::size_t>(dot), 3));
}

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  int dot;
  std::string out;
  if (FindExtensionDot(name, dot)) {
    // The dot is kept, so the extension is passed without one: "a.txt" with "bak" gives "a.bak".
    out = std::string(name.substr(0, static_cast<std::size_t>(dot)));
  } else {
    out = std::string(name);
    out.push_back('.');
  }
  out.append(extension);
  return out;
}

std::string DirectoryPartOf(std::string_view path) {
  const auto sep = path.rfind(kPathSeparator);
  if (sep == std::string_view::npos) return {};
  // Without this case "/x" would give an empty string, the same answer as a name with no
  // directory.
  if (sep == 0) return std::string(1, kPathSeparator);
  return std::string(path.substr(0, sep));
}

std::string EnsureTrailingBackslash(std::string_view path) {
  std::string out(path);
  // An empty path stays empty, because adding a separator would turn it into the root directory.
  if (!out.empty() && out.back() != kPathSeparator) out.push_back(kPathSeparator);
  return out;
}

// Only a to z change; other bytes, such as accented code page 437 letters, stay as they are
// whatever the locale.
std::string UpperString(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int FindBytes(const void* buffer, int bufferLength, const void* pattern, int patternLength) {
  // An empty pattern counts as not found, whereas std::search would report a match at offset 0.
  if (!buffer || !pattern || patternLength <= 0 || bufferLength < patternLength) return -1;
  const auto* b = static_cast<const unsigned char*>(buffer);
  const auto* p = static_cast<const unsigned char*>(pattern);
  const auto* end = b + bufferLength;
  const auto* hit = std::search(b, end, p, p + patternLength);
  return hit == end ? -1 : static_cast<int>(hit - b);
}

}  // namespace kurvan::tui
