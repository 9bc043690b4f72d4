// The layout of a configuration record as a schema file describes it, and the conversions between
// the record's members and their texts.
//
// A schema lists members (type text, name, element count); the record is packed: member k starts
// where member k-1 ends, multi-byte numbers are little-endian. Every conversion is bounded by the
// member's own bytes: nothing is read or written outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The member types a schema may name.
enum eSCHEMA_TYPE : int32_t {
    eBOOL = 0,
    eBYTE = 1,
    eCHAR = 2,
    eTCHAR = 3,
    eSHORT = 4,
    eUSHORT = 5,
    eINT = 6,
    eENUM = 7,
    eWORD = 8,
    eDWORD = 9,
    eLONG = 10,
    eFLOAT = 11,
    eDOUBLE = 12,
    eLONGDOUBLE = 13,
};

// One member of the record, in schema order.
struct S_MEMBER {
    uint32_t m_ulOffset = 0;      // byte offset in the record
    uint32_t m_ulSize = 0;        // element count times element size
    eSCHEMA_TYPE m_eType = eBOOL;
    std::u16string m_pszName;
    uint32_t m_ulElementSize = 0;  // bytes per element ("bool" 1, "BOOL" 4, ...)
    uint32_t m_ulCount = 0;
};

namespace velmora::fields {

// A record larger than this is refused: the system's records are a few kilobytes at most.
inline constexpr uint32_t kMaxRecordSize = 64u * 1024u;

struct TypeInfo {
    eSCHEMA_TYPE code;
    uint32_t elementSize;
};

// The type of a type text, compared exactly; nothing for a text that names no type.
std::optional<TypeInfo> LookupType(std::u16string_view typeText);

class SchemaLayout {
public:
    // Appends a member after the others. The count is read as _wtol reads it (no digits: 0).
    // Refused, with the reason in *error, for a type text that names no type, a negative count and
    // a record that would grow past kMaxRecordSize.
    bool AddMember(std::u16string_view typeText, std::u16string_view name, std::u16string_view countText,
                   std::u16string* error = nullptr);
    void Clear();

    const std::vector<S_MEMBER>& Members() const { return members_; }
    uint32_t TotalSize() const { return total_; }
    // The first member of that name (exact comparison), or null.
    const S_MEMBER* Find(std::u16string_view name) const;

private:
    std::vector<S_MEMBER> members_;
    uint32_t total_ = 0;
};

// Fills one member of `record` from its text: a text member takes the characters (cut so that its
// terminator fits) and zeros after them; a numeric member takes the comma-separated values in
// order, elements the text does not give are 0, values past the last element are ignored.
// False when the member does not lie within the record.
bool FillMember(std::span<uint8_t> record, const S_MEMBER& member, std::u16string_view text);

// The same for one attribute text of a configuration node: numbers count only the first 24
// characters of the text.
bool FillMemberFromAttribute(std::span<uint8_t> record, const S_MEMBER& member, std::u16string_view text);

// The member's value as text: numbers joined by "," ("%d", "%ld" of the signed 32-bit value for
// DWORD and LONG, "%lf" for reals); a text member up to its first zero character. Nothing when the
// member does not lie within the record.
std::optional<std::u16string> FormatMember(std::span<const uint8_t> record, const S_MEMBER& member);

}  // namespace velmora::fields
