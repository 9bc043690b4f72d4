// UTF-16 text helpers: the system's texts are char16_t throughout; this is the one place that
// converts them to and from UTF-8 and formats them printf-style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velmora::text {

// --- Conversion -----------------------------------------------------------------------------
// Invalid sequences become U+FFFD; nothing is dropped silently.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// 8-bit text as the logs and calibration files write it: Latin-1, '?' for what does not fit.
std::string ToLatin1(std::u16string_view text);
std::u16string FromLatin1(std::string_view text);
// Whether the bytes are valid UTF-8 throughout.
bool IsUtf8(std::string_view text);
// 8-bit text from outside: UTF-8 when it is valid UTF-8, else Latin-1 byte for byte (a file or a
// name from a machine that writes Latin-1), so that nothing becomes U+FFFD.
std::u16string FromUtf8OrLatin1(std::string_view text);

// --- Zero-terminated buffers ----------------------------------------------------------------
// Length of a zero-terminated text; a null pointer has length 0.
size_t Length(const char16_t* text);
// Length bounded by the capacity of a fixed array (no terminator needed within it).
size_t LengthWithin(const char16_t* text, size_t capacity);
// View of a zero-terminated text (null gives an empty view).
std::u16string_view View(const char16_t* text);
// Copies text into a fixed array of `capacity` characters, always terminated; returns false when
// the text had to be cut.
bool CopyTo(std::span<char16_t> destination, std::u16string_view text);
template <size_t N>
bool CopyTo(char16_t (&destination)[N], std::u16string_view text) {
    return CopyTo(std::span<char16_t>(destination, N), text);
}

// --- Case -----------------------------------------------------------------------------------
// Simple case folding of the Latin and Latin-1 letters (what device names and commands use).
char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);

// --- Numbers from text ----------------------------------------------------------------------
// As _wtol: leading white space, optional sign, decimal digits; stops at the first other
// character; 0 when there are no digits. Saturates at the 32-bit limits.
int32_t ToInt32(std::u16string_view text);
// As wcstod: leading white space, a decimal or exponent number; *consumed is the number of
// characters read (0 when none, and the result 0).
double ToDouble(std::u16string_view text, size_t* consumed = nullptr);

// --- Formatting -----------------------------------------------------------------------------
// One printf argument. Texts may be UTF-16 or UTF-8; integers and doubles as given.
class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<uint64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<uint64_t>(v)) {}
    FormatArg(short v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned short v) : value_(static_cast<uint64_t>(v)) {}
    FormatArg(signed char v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(unsigned char v) : value_(static_cast<uint64_t>(v)) {}
    FormatArg(char16_t v) : value_(static_cast<uint64_t>(v)) {}
    FormatArg(char v) : value_(static_cast<int64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(float v) : value_(static_cast<double>(v)) {}
    FormatArg(const char16_t* v) : value_(View(v)) {}
    FormatArg(std::u16string_view v) : value_(v) {}
    FormatArg(const std::u16string& v) : value_(std::u16string_view(v)) {}
    FormatArg(const char* v) : value_(std::string_view(v ? v : "")) {}
    FormatArg(std::string_view v) : value_(v) {}
    FormatArg(const std::string& v) : value_(std::string_view(v)) {}
    FormatArg(const void* v) : value_(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v))) {}

    using Value = std::variant<int64_t, uint64_t, double, std::u16string_view, std::string_view>;
    const Value& value() const { return value_; }

private:
    Value value_;
};

// printf-style formatting with the conversions the system uses: %s %S %c %d %i %u %x %X %o %f
// %lf %e %g %p %%, flags "-+ 0#", width and precision (also "*"), length modifiers h l ll I64
// (ignored: the argument's own type decides). A missing argument formats as nothing; a
// conversion it does not know is copied as it stands.
std::u16string FormatList(std::u16string_view format, std::span<const FormatArg> args);
std::string FormatList8(std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::u16string Format(std::u16string_view format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return FormatList(format, std::span<const FormatArg>(list, sizeof...(Args)));
}
// A number shown to the operator: a value that rounds to zero at the digits shown reads without a
// minus sign ("-0.000" reads "0.000", "-0.00%" reads "0.00%"), as does every such number of the
// text; other texts are given back as they are. For what a page shows, not for files.
std::u16string WithoutNegativeZero(std::u16string shown);

// The same for 8-bit texts (log lines, file names, instrument commands).
template <typename... Args>
std::string Format8(std::string_view format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return FormatList8(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace velmora::text
