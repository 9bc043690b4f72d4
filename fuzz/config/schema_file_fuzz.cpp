// Fuzzes the schema parser's loading of a schema file: the file read as every configuration file
// is (either form, cleaned), its members turned into a record layout, and a record filled from
// texts and printed back, every member within the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/fields/schema_file.h"
#include "fuzz/support/fuzz_support.h"

namespace fields = velmora::fields;
using velmora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmora::fuzz::WriteScratchFile("Windows/Fuzz.xml", velmora::fuzz::Bytes(data, size));
    velmora::startup::DocumentSlot document;
    fields::SchemaLayout layout;
    if (!fields::LoadSchemaFile(document, u"\\Windows\\Fuzz.xml", layout)) {
        Require(layout.Members().empty(), "a refused schema left members");
        return 0;
    }
    std::vector<uint8_t> record(layout.TotalSize());
    uint32_t end = 0;
    for (const auto& member : layout.Members()) {
        Require(member.m_ulOffset == end && member.m_ulSize == member.m_ulCount * member.m_ulElementSize,
                "members are not packed one after the other");
        end += member.m_ulSize;
        // Each member filled from its own name (texts and numbers alike), then printed back.
        Require(fields::FillMember(record, member, member.m_pszName), "a member outside its record");
        const auto printed = fields::FormatMember(record, member);
        Require(printed.has_value(), "a member that cannot be printed");
        fields::FillMember(record, member, *printed);
    }
    Require(end == layout.TotalSize(), "the record size is not the sum of its members");
    return 0;
}
