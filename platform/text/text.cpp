/*
 * Converts text between UTF-16, UTF-8 and Latin-1, folds and compares case, reads numbers, and
 * formats printf-style strings in both character widths. The converters do not reject what they
 * cannot represent: it becomes U+FFFD or '?', and IsUtf8 is the way to ask beforehand. In the
 * formatter, formatImpl walks the format, parseSpec reads a conversion's options and
 * appendConversion writes the value; the last two draw on one argument cursor, so arguments are
 * used up strictly from left to right.
 */
#include "platform/text/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora::text {

// --- Conversion -----------------------------------------------------------------------------

namespace {
// Picks the shortest form that holds cp: U+20AC lies below 0x10000 and becomes E2 82 AC.
// Surrogates are not checked here, so callers must replace them first, as ToUtf8 does.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Values past 0xFFFF are split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits give D83D and whose low ten bits give DE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}
constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    // A lower bound: each UTF-16 unit yields at least one byte, and the string grows for non-ASCII
    // text.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Joins a pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra ++i below keeps the low half from being read again as a lone
                // surrogate.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Decodes the UTF-8 sequence at text[i] into cp and its length; false when it is not a valid
// sequence (a stray byte, a cut or overlong sequence, a surrogate, a value past U+10FFFF).
bool decodeUtf8(std::string_view text, size_t i, char32_t& cp, size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (b < 0x80) {
        cp = b;
        length = 1;
        return true;
    }
    // The lead byte tells how many continuation bytes follow and holds the top bits of the value.
    // A continuation byte in the lead position matches none of the patterns and is refused.
    if ((b & 0xE0) == 0xC0) extra = 1, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) extra = 2, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) extra = 3, cp = b & 0x07;
    else return false;
    // The last continuation byte sits at i + extra and must lie inside the text; this keeps the
    // loop below within bounds.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
        const auto cb = static_cast<unsigned char>(text[i + k]);
        if ((cb & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cb & 0x3F);
    }
    // Each length has a smallest value it may encode: C0 80 decodes to 0, which belongs in one
    // byte, so it is refused. On failure length is left untouched, which FromUtf8 relies on.
    const bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    length = extra + 1;
    return true;
}

}  // namespace

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        // Must be reset to 1 on each pass: after a bad byte decoding resumes at the very next one.
        // A text that ends in the cut sequence E2 82 therefore gives two replacement characters.
        size_t length = 1;
        if (decodeUtf8(text, i, cp, length)) {
            appendUtf16(out, cp);
        } else {
            out.push_back(static_cast<char16_t>(kReplacement));
        }
        i += length;
    }
    return out;
}

// Stops at the first invalid sequence; empty text counts as valid. The step uses the length that
// the successful decode has just set.
bool IsUtf8(std::string_view text) {
    char32_t cp = 0;
    size_t length = 1;
    for (size_t i = 0; i < text.size(); i += length)
        if (!decodeUtf8(text, i, cp, length)) return false;
    return true;
}

// The choice is made for the text as a whole: a single invalid byte makes every byte read as
// Latin-1, including sequences that would have been valid UTF-8.
std::u16string FromUtf8OrLatin1(std::string_view text) { return IsUtf8(text) ? FromUtf8(text) : FromLatin1(text); }

std::string ToLatin1(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    // Works unit by unit, so a character outside the 16-bit range, stored as a surrogate pair,
    // becomes two question marks.
    for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    return out;
}

std::u16string FromLatin1(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // The step through unsigned char matters where char is signed: without it the byte E9 would be
    // sign-extended to FFE9 instead of 00E9.
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// --- Zero-terminated buffers ----------------------------------------------------------------

size_t Length(const char16_t* text) {
    if (!text) return 0;
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// For buffers that may lack a terminator: the capacity is tested before the unit is read, so
// text[capacity] is not touched, and a full buffer gives capacity.
size_t LengthWithin(const char16_t* text, size_t capacity) {
    if (!text) return 0;
    size_t n = 0;
    while (n < capacity && text[n]) ++n;
    return n;
}

std::u16string_view View(const char16_t* text) {
    // The view borrows the caller's buffer, which must outlive it; null gives an empty view.
    return text ? std::u16string_view(text, Length(text)) : std::u16string_view();
}

bool CopyTo(std::span<char16_t> destination, std::u16string_view text) {
    // With no room even for the terminator nothing is written, and only an empty text counts as
    // copied in full.
    if (destination.empty()) return text.empty();
    // One unit is kept back for the terminator: "abcd" into four units stores "abc" and returns
    // false to report the cut.
    const size_t n = std::min(text.size(), destination.size() - 1);
    std::copy_n(text.data(), n, destination.data());
    destination[n] = u'\0';
    return n == text.size();
}

// --- Case -----------------------------------------------------------------------------------

char16_t ToUpper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // The Latin-1 letters also lie 32 apart. F7 is the division sign and has no case; DF and FF
    // stay as they are because their capitals are outside Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

char16_t ToLower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    // D7, the multiplication sign, sits among the capitals and must be left out, or it would turn
    // into the division sign F7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

std::u16string ToUpper(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToUpper(c);
    return out;
}

std::u16string ToLower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToLower(c);
    return out;
}

// Orders by the lower-case value of the first differing unit, not by any language's collation. If
// one text is a prefix of the other, the shorter comes first: "AB" sorts before "abc".
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = ToLower(a[i]);
        const char16_t y = ToLower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The bytes go through unsigned char so that values from 80 up are folded as Latin-1
        // letters instead of as negative numbers.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (ToLower(x) != ToLower(y)) return false;
    }
    return true;
}

// --- Numbers from text ----------------------------------------------------------------------

namespace {
bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
}  // namespace

// Skips leading blanks, takes one optional sign and reads digits up to the first other character.
// "12abc" gives 12, and text without digits gives 0; the caller cannot tell that from a real zero.
int32_t ToInt32(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i++] - u'0');
        // Capping on each digit keeps the 64-bit product from overflowing however long the text
        // is. The cap is one above INT32_MAX so that -2147483648 stays reachable; a positive value
        // is brought down by the final clamp.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

double ToDouble(std::u16string_view text, size_t* consumed) {
    // Only ASCII can form a number: convert the leading ASCII run and let strtod decide.
    std::string ascii;
    size_t i = 0;
    // Stops at a zero unit too, because strtod would end there anyway.
    for (; i < text.size() && text[i] < 0x80 && text[i] != 0; ++i) ascii.push_back(static_cast<char>(text[i]));
    char* end = nullptr;
    const double value = std::strtod(ascii.c_str(), &end);
    // Each ASCII character stands for one unit, so this byte count is also the count in the
    // original text, leading blanks included: "1.5kg" gives 3. Zero means that no number was
    // found.
    const size_t used = static_cast<size_t>(end - ascii.c_str());
    if (consumed) *consumed = used;
    return used ? value : 0.0;
}

// --- Formatting -----------------------------------------------------------------------------

namespace {

// Lets one formatter serve both widths: the specialization names the string type and converts text
// of the other encoding as it is appended.
template <typename Char>
struct Out;
template <>
struct Out<char16_t> {
    using String = std::u16string;
    static void appendAscii(String& s, std::string_view a) { s.append(a.begin(), a.end()); }
    static void appendText(String& s, std::u16string_view t) { s.append(t); }
    static void appendText(String& s, std::string_view t) { s.append(FromUtf8(t)); }
};
template <>
struct Out<char> {
    using String = std::string;
    static void appendAscii(String& s, std::string_view a) { s.append(a); }
    static void appendText(String& s, std::u16string_view t) { s.append(ToUtf8(t)); }
    static void appendText(String& s, std::string_view t) { s.append(t); }
};

// Gives a number of any stored kind as signed; a double loses its fraction, so 3.9 becomes 3, and
// an argument that is not a number counts as 0.
int64_t asSigned(const FormatArg::Value& v) {
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    if (auto p = std::get_if<uint64_t>(&v)) return static_cast<int64_t>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<int64_t>(*p);
    return 0;
}
// Callers set narrow32 for hexadecimal and octal output, where -1 then prints as FFFFFFFF; a value
// below INT32_MIN keeps all 64 bits.
uint64_t asUnsigned(const FormatArg::Value& v, bool narrow32) {
    uint64_t u = 0;
    if (auto p = std::get_if<int64_t>(&v)) {
        u = static_cast<uint64_t>(*p);
        // A negative 32-bit value printed with %X reads as its 32-bit pattern, as on the device.
        if (narrow32 && *p < 0 && *p >= INT32_MIN) u &= 0xFFFFFFFFu;
    } else if (auto p = std::get_if<uint64_t>(&v)) {
        u = *p;
    } else if (auto p = std::get_if<double>(&v)) {
        u = static_cast<uint64_t>(*p);
    }
    return u;
}
double asDouble(const FormatArg::Value& v) {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<uint64_t>(&v)) return static_cast<double>(*p);
    return 0.0;
}

// One conversion's flags, width and precision as the format gives them.
struct ConversionSpec {
    std::string flags;
    int width = -1;
    int precision = -1;
};

// Reads the flags, width, precision and length modifiers of a conversion from format[i] (just
// after its '%'); a '*' takes its value from the arguments. Leaves i at the conversion character
// (or at the end of the format).
template <typename Char, typename Take>
ConversionSpec parseSpec(std::basic_string_view<Char> format, size_t& i, Take&& take) {
    ConversionSpec s;
    std::string& flags = s.flags;
    while (i < format.size() && (format[i] == Char('-') || format[i] == Char('+') || format[i] == Char(' ') ||
                                 format[i] == Char('0') || format[i] == Char('#'))) {
        flags.push_back(static_cast<char>(format[i++]));
    }
    int& width = s.width;
    if (i < format.size() && format[i] == Char('*')) {
        ++i;
        const auto* a = take();
        // A missing argument counts as width 0. A negative width means left alignment, as in
        // printf: -6 becomes the flag '-' and width 6.
        width = a ? static_cast<int>(asSigned(*a)) : 0;
        if (width < 0) {
            flags.push_back('-');
            width = -width;
        }
    } else {
        while (i < format.size() && format[i] >= Char('0') && format[i] <= Char('9')) {
            width = (width < 0 ? 0 : width) * 10 + static_cast<int>(format[i++] - Char('0'));
            // Capping after each digit keeps a long run of digits from overflowing int. The -1
            // that stands for "not given" is replaced by 0 at the first digit.
            width = std::min(width, 4096);
        }
    }
    int& precision = s.precision;
    if (i < format.size() && format[i] == Char('.')) {
        ++i;
        precision = 0;
        if (i < format.size() && format[i] == Char('*')) {
            ++i;
            const auto* a = take();
            precision = a ? static_cast<int>(asSigned(*a)) : 0;
            // A negative precision from an argument counts as not given, whereas a bare '.' leaves
            // it at 0.
            if (precision < 0) precision = -1;
        } else {
            while (i < format.size() && format[i] >= Char('0') && format[i] <= Char('9')) {
                precision = precision * 10 + static_cast<int>(format[i++] - Char('0'));
                precision = std::min(precision, 4096);
            }
        }
    }
    // Length modifiers: the argument's own type decides, so they are only skipped.
    while (i < format.size()) {
        const Char m = format[i];
        if (m == Char('h') || m == Char('l') || m == Char('L') || m == Char('q') || m == Char('j') ||
            m == Char('z') || m == Char('t') || m == Char('w')) {
            ++i;
        } else if (m == Char('I') && i + 2 < format.size() && format[i + 1] == Char('6') &&
                   format[i + 2] == Char('4')) {
            i += 3;
        } else {
            break;
        }
    }
    return s;
}

// Appends one conversion `conv` (the format's text from its '%' is `whole`), taking its argument.
template <typename Char, typename Take>
void appendConversion(typename Out<Char>::String& out, Char conv, const ConversionSpec& s,
                      std::basic_string_view<Char> whole, Take&& take) {
    using O = Out<Char>;
    const std::string& flags = s.flags;
    const int width = s.width;
    const int precision = s.precision;
    // Rebuilds a plain printf specification from the parsed parts, with any '*' already replaced
    // by its value. The length modifier is added per case to match the type really passed,
    // whatever the format said.
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);

    char buffer[512];
    switch (static_cast<char>(conv)) {
        case 'd':
        case 'i': {
            const auto* a = take();
            // When the arguments have run out, the conversion writes nothing; the other cases do
            // the same.
            if (!a) break;
            std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), static_cast<long long>(asSigned(*a)));
            O::appendAscii(out, buffer);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const auto* a = take();
            if (!a) break;
            spec += "ll";
            spec.push_back(static_cast<char>(conv));
            std::snprintf(buffer, sizeof buffer, spec.c_str(),
                          static_cast<unsigned long long>(asUnsigned(*a, conv != Char('u'))));
            O::appendAscii(out, buffer);
            break;
        }
        case 'p': {
            const auto* a = take();
            if (!a) break;
            // Flags, width and precision are ignored here: the value has at least eight upper-case
            // digits, so 0x1234 prints as 00001234.
            std::snprintf(buffer, sizeof buffer, "%08llX", static_cast<unsigned long long>(asUnsigned(*a, false)));
            O::appendAscii(out, buffer);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const auto* a = take();
            if (!a) break;
            spec.push_back(static_cast<char>(conv));
            const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), asDouble(*a));
            if (n >= 0 && static_cast<size_t>(n) < sizeof buffer) {
                O::appendAscii(out, buffer);
            } else if (n >= 0) {
                // The first call returned the full length it needed, as happens with a large width
                // or precision. The second writes into a string with one extra place for the
                // terminator, which is then removed.
                std::string big(static_cast<size_t>(n) + 1, '\0');
                std::snprintf(big.data(), big.size(), spec.c_str(), asDouble(*a));
                big.pop_back();
                O::appendAscii(out, big);
            }
            break;
        }
        case 'c':
        case 'C': {
            const auto* a = take();
            if (!a) break;
            const auto ch = static_cast<char16_t>(asUnsigned(*a, false));
            std::u16string one(1, ch);
            // Padding is added by hand and is made of blanks, even with the '0' flag; the
            // character itself takes one place of the width.
            const int pad = width > 1 ? width - 1 : 0;
            const bool left = flags.find('-') != std::string::npos;
            if (!left) out.append(static_cast<size_t>(pad), Char(' '));
            O::appendText(out, std::u16string_view(one));
            if (left) out.append(static_cast<size_t>(pad), Char(' '));
            break;
        }
        case 's':
        case 'S': {
            const auto* a = take();
            if (!a) break;
            // Text is brought to UTF-16 first, so precision and width count UTF-16 units even when
            // the output is UTF-8. A number given here leaves the text empty, and only the padding
            // is written.
            std::u16string text;
            if (auto p = std::get_if<std::u16string_view>(a)) text.assign(*p);
            else if (auto q = std::get_if<std::string_view>(a)) text = FromUtf8(*q);
            if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
            const int pad = width > static_cast<int>(text.size()) ? width - static_cast<int>(text.size()) : 0;
            const bool left = flags.find('-') != std::string::npos;
            if (!left) out.append(static_cast<size_t>(pad), Char(' '));
            O::appendText(out, std::u16string_view(text));
            if (left) out.append(static_cast<size_t>(pad), Char(' '));
            break;
        }
        default:
            // An unknown conversion is copied as it stands, from its '%' on, and takes no value;
            // %n is treated this way too.
            out.append(whole);
            break;
    }
}

template <typename Char>
typename Out<Char>::String formatImpl(std::basic_string_view<Char> format, std::span<const FormatArg> args) {
    typename Out<Char>::String out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    // Returns null once the arguments are used up. Width, precision and value share this cursor,
    // so "%*d" takes the width first and the number second.
    auto take = [&]() -> const FormatArg::Value* { return next < args.size() ? &args[next++].value() : nullptr; };

    for (size_t i = 0; i < format.size(); ++i) {
        const Char c = format[i];
        if (c != Char('%')) {
            out.push_back(c);
            continue;
        }
        const size_t start = i;
        ++i;
        // A lone '%' at the end of the format is kept as text, so "100%" comes out unchanged.
        if (i >= format.size()) {
            out.push_back(c);
            break;
        }
        if (format[i] == Char('%')) {
            out.push_back(c);
            continue;
        }
        // A percent sign meant as text must be doubled: in "50% done" the blank is read as a flag
        // and the 'd' as a conversion.
        const ConversionSpec spec = parseSpec(format, i, take);
        // The format ended inside a conversion, as in "%-5"; the unfinished piece is copied
        // unchanged.
        if (i >= format.size()) {
            out.append(format.substr(start));
            break;
        }
        // i is at the conversion character here, and the loop's own ++i steps past it.
        appendConversion<Char>(out, format[i], spec, format.substr(start, i - start + 1), take);
    }
    return out;
}

}  // namespace

std::u16string FormatList(std::u16string_view format, std::span<const FormatArg> args) {
    return formatImpl<char16_t>(format, args);
}

std::string FormatList8(std::string_view format, std::span<const FormatArg> args) {
    return formatImpl<char>(format, args);
}

std::u16string WithoutNegativeZero(std::u16string shown) {
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto inWord = [&](char16_t c) {
        // Setting bit 0x20 maps A to Z onto a to z, so one range test covers both cases.
        const char16_t lower = static_cast<char16_t>(c | 0x20);
        return isDigit(c) || c == u'.' || (lower >= u'a' && lower <= u'z');
    };
    for (size_t i = 0; i < shown.size(); ++i) {
        // A sign: a minus that does not join two parts of a word ("1-3", "a-0").
        if (shown[i] != u'-' || (i > 0 && inWord(shown[i - 1]))) continue;
        size_t end = i + 1;
        bool digits = false, zero = true;
        for (; end < shown.size() && (isDigit(shown[end]) || shown[end] == u'.'); ++end) {
            if (!isDigit(shown[end])) continue;
            digits = true;
            zero = zero && shown[end] == u'0';
        }
        // Needs at least one digit and no digit other than 0: "-0.00" becomes "0.00", while
        // "-0.05" and a bare "-." keep their sign. After the erase, i is on the number's first
        // character, so moving on skips no other sign.
        if (digits && zero) shown.erase(i, 1);
    }
    return shown;
}

}  // namespace velmora::text
