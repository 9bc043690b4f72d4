// The component runtime's basic types: result codes, GUIDs and the fixed-width names that the
// system's interfaces use. These keep the names the components were written against.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using HRESULT = int32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using VARTYPE = uint16_t;
using OLECHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;
using BSTR = char16_t*;
using LPVOID = void*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Wraps the unsigned code into the signed type: 0x80004005 becomes -2147467259. The top bit marks
// failure, which is why FAILED only tests for a negative value.
constexpr HRESULT MakeHResult(uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
// A success code, so SUCCEEDED(S_FALSE) is true; compare with S_OK where the difference matters.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHResult(0x80040201);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000D);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// An HRESULT for a system error number, as HRESULT_FROM_WIN32 gives it.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t error) {
    // Error 5 becomes 0x80070005, the value of E_ACCESSDENIED. Zero is handled apart because
    // 0x80070000 would read as a failure. Only the low 16 bits of the number are kept.
    return error == 0 ? S_OK : MakeHResult((error & 0xFFFFu) | 0x80070000u);
}

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    // Compares the members in declaration order, Data1 first, which lets a GUID be the key of a
    // std::map.
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;
};
// 4 + 2 + 2 + 8 bytes, with no padding.
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};

namespace velmora::com {

namespace detail {
// The digit's value, or -1 for any other character: 'b' gives 11 and 'g' gives -1.
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
template <typename Char>
constexpr std::optional<GUID> ParseGuid(std::basic_string_view<Char> text) {
    // Braces are accepted only as a pair. Text with just one of them has 37 characters and fails
    // the length check below.
    if (text.size() == 38) {
        if (text.front() != Char('{') || text.back() != Char('}')) return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    uint8_t bytes[16] = {};
    int b = 0;
    for (size_t i = 0; i < 36;) {
        // The dashes of the 36-character form. The groups between them have 8, 4, 4, 4 and 12
        // digits, all even, so reading two digits at a time never crosses a dash or runs past the
        // end.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != Char('-')) return std::nullopt;
            ++i;
            continue;
        }
        const auto hi = text[i], lo = text[i + 1];
        // Must come before the narrowing to char: U+0141 would otherwise be cut to 0x41 and pass
        // as 'A'.
        if (hi > 0x7F || lo > 0x7F) return std::nullopt;
        const int h = detail::hexValue(static_cast<char>(hi)), l = detail::hexValue(static_cast<char>(lo));
        if (h < 0 || l < 0) return std::nullopt;
        bytes[b++] = static_cast<uint8_t>(h * 16 + l);
        i += 2;
    }
    GUID g;
    // The first three fields are built with the leftmost digits as the highest, whatever the
    // machine's byte order: "12345678" gives 0x12345678. Data4 keeps its bytes in text order.
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[static_cast<size_t>(i)] = bytes[8 + i];
    return g;
}

// A GUID from a literal known at compile time; a malformed literal does not compile.
consteval GUID Guid(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    auto g = ParseGuid(std::string_view(text, n));
    // Reaching the throw ends constant evaluation, and that is what makes a bad literal a compile
    // error; nothing is thrown at run time.
    if (!g) throw "malformed GUID literal";
    return *g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals.
std::u16string GuidToString(const GUID& guid);
std::string GuidToString8(const GUID& guid);

}  // namespace velmora::com
