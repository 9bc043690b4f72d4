#include "framework/fields/schema_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/text/text.h"

static_assert(std::endian::native == std::endian::little, "records are stored as the host lays them out");

namespace velmora::fields {

namespace {

struct TypeName {
    std::u16string_view text;
    TypeInfo info;
};

// Each code with the texts that name it, and no others. "bool" and "BOOL" share a code but not a
// size; the second text of the long double is written with one leading blank.
constexpr std::array<TypeName, 25> kTypeNames = {{
    {u"bool", {eBOOL, 1}},
    {u"BOOL", {eBOOL, 4}},
    {u"BYTE", {eBYTE, 1}},
    {u"CHAR", {eCHAR, 1}},
    {u"char", {eCHAR, 1}},
    {u"TCHAR", {eTCHAR, 2}},
    {u"tchar", {eTCHAR, 2}},
    {u"SHORT", {eSHORT, 2}},
    {u"short", {eSHORT, 2}},
    {u"USHORT", {eUSHORT, 2}},
    {u"ushort", {eUSHORT, 2}},
    {u"INT", {eINT, 4}},
    {u"int", {eINT, 4}},
    {u"ENUM", {eENUM, 4}},
    {u"enum", {eENUM, 4}},
    {u"WORD", {eWORD, 2}},
    {u"DWORD", {eDWORD, 4}},
    {u"LONG", {eLONG, 4}},
    {u"long", {eLONG, 4}},
    {u"FLOAT", {eFLOAT, 4}},
    {u"float", {eFLOAT, 4}},
    {u"DOUBLE", {eDOUBLE, 8}},
    {u"double", {eDOUBLE, 8}},
    {u"LONG DOUBLE", {eLONGDOUBLE, 8}},
    {u" long double", {eLONGDOUBLE, 8}},
}};

// Numbers in the attribute form count only this many characters.
constexpr size_t kAttributeNumberChars = 24;

bool IsText(eSCHEMA_TYPE type) { return type == eTCHAR || type == eCHAR; }
bool IsReal(eSCHEMA_TYPE type) { return type == eFLOAT || type == eDOUBLE || type == eLONGDOUBLE; }

std::span<uint8_t> MemberBytes(std::span<uint8_t> record, const S_MEMBER& m) {
    if (m.m_ulOffset > record.size() || m.m_ulSize > record.size() - m.m_ulOffset) return {};
    return record.subspan(m.m_ulOffset, m.m_ulSize);
}

bool WithinRecord(size_t recordSize, const S_MEMBER& m) {
    return m.m_ulOffset <= recordSize && m.m_ulSize <= recordSize - m.m_ulOffset && m.m_ulElementSize > 0 &&
           m.m_ulSize == m.m_ulElementSize * m.m_ulCount;
}

void StoreInteger(uint8_t* at, uint32_t width, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    std::memcpy(at, &bits, std::min<uint32_t>(width, 4));
}

void StoreReal(uint8_t* at, eSCHEMA_TYPE type, double value) {
    if (type == eFLOAT) {
        const auto single = static_cast<float>(value);
        std::memcpy(at, &single, sizeof single);
    } else {
        std::memcpy(at, &value, sizeof value);
    }
}

void FillText(std::span<uint8_t> bytes, const S_MEMBER& m, std::u16string_view text) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    if (m.m_ulCount == 0) return;
    const size_t room = m.m_ulCount - 1;  // the terminator always fits
    if (m.m_eType == eTCHAR) {
        const size_t n = std::min(text.size(), room);
        std::memcpy(bytes.data(), text.data(), n * sizeof(char16_t));
    } else {
        const std::string narrow = text::ToLatin1(text);
        std::memcpy(bytes.data(), narrow.data(), std::min(narrow.size(), room));
    }
}

void FillNumbers(std::span<uint8_t> bytes, const S_MEMBER& m, std::u16string_view text) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    size_t element = 0;
    size_t start = 0;
    while (element < m.m_ulCount) {
        const size_t comma = text.find(u',', start);
        const std::u16string_view piece =
            text.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start);
        uint8_t* at = bytes.data() + element * m.m_ulElementSize;
        if (IsReal(m.m_eType)) StoreReal(at, m.m_eType, text::ToDouble(piece));
        else StoreInteger(at, m.m_ulElementSize, text::ToInt32(piece));
        ++element;
        if (comma == std::u16string_view::npos) break;
        start = comma + 1;
    }
}

std::u16string FormatElement(const uint8_t* at, const S_MEMBER& m) {
    switch (m.m_eType) {
        case eBYTE:
            return text::Format(u"%d", static_cast<int>(at[0]));
        case eSHORT: {
            int16_t v;
            std::memcpy(&v, at, sizeof v);
            return text::Format(u"%d", static_cast<int>(v));
        }
        case eUSHORT:
        case eWORD: {
            uint16_t v;
            std::memcpy(&v, at, sizeof v);
            return text::Format(u"%d", static_cast<int>(v));
        }
        case eBOOL:
            if (m.m_ulElementSize == 1) return text::Format(u"%d", static_cast<int>(at[0]));
            [[fallthrough]];
        case eINT:
        case eENUM:
        case eDWORD:
        case eLONG: {
            int32_t v;
            std::memcpy(&v, at, sizeof v);
            return text::Format(u"%d", v);
        }
        case eFLOAT: {
            float v;
            std::memcpy(&v, at, sizeof v);
            return text::Format(u"%lf", static_cast<double>(v));
        }
        case eDOUBLE:
        case eLONGDOUBLE: {
            double v;
            std::memcpy(&v, at, sizeof v);
            return text::Format(u"%lf", v);
        }
        default:
            return {};
    }
}

}  // namespace

std::optional<TypeInfo> LookupType(std::u16string_view typeText) {
    for (const auto& t : kTypeNames)
        if (t.text == typeText) return t.info;
    return std::nullopt;
}

bool SchemaLayout::AddMember(std::u16string_view typeText, std::u16string_view name, std::u16string_view countText,
                             std::u16string* error) {
    auto refuse = [&](std::u16string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const auto type = LookupType(typeText);
    if (!type) return refuse(text::Format(u"Member \"%s\" has the unknown type \"%s\".", name, typeText));
    const int32_t count = text::ToInt32(countText);
    if (count < 0) return refuse(text::Format(u"Member \"%s\" has a negative element count (%d).", name, count));
    const uint64_t size = static_cast<uint64_t>(count) * type->elementSize;
    if (size > kMaxRecordSize - total_)
        return refuse(text::Format(u"Member \"%s\" (%d elements) makes the record larger than %u bytes.", name, count,
                                   kMaxRecordSize));
    S_MEMBER member;
    member.m_ulOffset = total_;
    member.m_ulSize = static_cast<uint32_t>(size);
    member.m_eType = type->code;
    member.m_pszName = std::u16string(name);
    member.m_ulElementSize = type->elementSize;
    member.m_ulCount = static_cast<uint32_t>(count);
    members_.push_back(std::move(member));
    total_ += static_cast<uint32_t>(size);
    return true;
}

void SchemaLayout::Clear() {
    members_.clear();
    total_ = 0;
}

const S_MEMBER* SchemaLayout::Find(std::u16string_view name) const {
    for (const auto& m : members_)
        if (m.m_pszName == name) return &m;
    return nullptr;
}

bool FillMember(std::span<uint8_t> record, const S_MEMBER& member, std::u16string_view text) {
    if (!WithinRecord(record.size(), member)) return false;
    const auto bytes = MemberBytes(record, member);
    if (IsText(member.m_eType)) FillText(bytes, member, text);
    else FillNumbers(bytes, member, text);
    return true;
}

bool FillMemberFromAttribute(std::span<uint8_t> record, const S_MEMBER& member, std::u16string_view text) {
    if (!IsText(member.m_eType)) text = text.substr(0, std::min(text.size(), kAttributeNumberChars));
    return FillMember(record, member, text);
}

std::optional<std::u16string> FormatMember(std::span<const uint8_t> record, const S_MEMBER& member) {
    if (!WithinRecord(record.size(), member)) return std::nullopt;
    const uint8_t* base = record.data() + member.m_ulOffset;
    if (member.m_eType == eTCHAR) {
        std::u16string out;
        for (uint32_t i = 0; i < member.m_ulCount; ++i) {
            char16_t c;
            std::memcpy(&c, base + i * 2, sizeof c);
            if (c == 0) break;
            out.push_back(c);
        }
        return out;
    }
    if (member.m_eType == eCHAR) {
        const auto* chars = reinterpret_cast<const char*>(base);
        const size_t n = std::find(chars, chars + member.m_ulCount, '\0') - chars;
        return text::FromLatin1(std::string_view(chars, n));
    }
    std::u16string out;
    for (uint32_t i = 0; i < member.m_ulCount; ++i) {
        if (i > 0) out.push_back(u',');
        out += FormatElement(base + i * member.m_ulElementSize, member);
    }
    return out;
}

}  // namespace velmora::fields
