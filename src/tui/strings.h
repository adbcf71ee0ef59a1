// Small string, heap-string and file-name operations, and the picture formatter.
// Strings hold code page 437 bytes. The directory separator is '/'.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kurvan::tui {

inline constexpr char kPathSeparator = '/';

std::string FormatPicture(std::string_view picture, double value);
std::string PadRight(std::string_view text, int width);
std::string PadRightWith(std::string_view text, char fill, int width);
std::string CenterText(std::string_view text, int width);
std::string CenterTextWith(std::string_view text, char fill, int width);

// A heap copy of exactly length + 1 bytes (length byte first), or nullptr.
using HeapStringPtr = std::uint8_t*;
HeapStringPtr NewHeapString(std::string_view text);
std::string HeapString(HeapStringPtr s);
void DisposeHeapString(HeapStringPtr& s);

bool FindExtensionDot(std::string_view name, int& dotPosition);  // 1-based position
std::string ExtensionOf(std::string_view name);
std::string ReplaceExtension(std::string_view name, std::string_view extension);
std::string DirectoryPartOf(std::string_view path);
std::string EnsureTrailingBackslash(std::string_view path);
std::string UpperString(std::string_view text);
int FindBytes(const void* buffer, int bufferLength, const void* pattern, int patternLength);

}  // namespace kurvan::tui
