// Fuzzes the user-interface layout record of a hosted step: its parameter texts made into the
// 18-byte record through the shipped layout schema (or as the five plain values), and the record
// turned into a host rectangle and back into layout values for areas of every size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/fields/schema_file.h"
#include "fuzz/support/fuzz_support.h"
#include "managers/screens/layout.h"
#include "platform/text/text.h"

namespace fields = velmora::fields;
namespace screens = velmora::screens;
using velmora::fuzz::Require;

namespace {

const fields::SchemaLayout& LayoutSchema() {
    static const fields::SchemaLayout layout = [] {
        std::filesystem::create_directories(velmora::fuzz::ScratchRoot() / "Windows");
        std::filesystem::copy_file(VELMORA_LAYOUT_SCHEMA, velmora::fuzz::ScratchRoot() / "Windows" / "UILayout.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        velmora::startup::DocumentSlot document;
        fields::SchemaLayout l;
        if (!fields::LoadSchemaFile(document, u"\\Windows\\UILayout.xml", l) || l.TotalSize() != sizeof(S_UILAYOUT))
            std::abort();
        return l;
    }();
    return layout;
}

void Place(const S_UILAYOUT& layout) {
    constexpr int32_t kAreas[][2] = {{0, 0}, {1, 1}, {240, 268}, {800, 480}, {65535, 65535}, {-5, 7}};
    for (const auto& [w, h] : kAreas) {
        const screens::SRect rect = screens::HostRect(layout, w, h);
        if (layout.Absolute == 0 && w >= 0 && h >= 0)
            Require(rect.left >= 0 && rect.top >= 0, "a percentage placed the host before the area");
        for (bool absolute : {false, true}) {
            const screens::SRect edges =
                screens::LayoutEdges(rect, 3, 5, w, h, layout.Style | WS_CHILD, absolute);
            S_UILAYOUT back = layout;
            screens::StoreEdges(back, edges);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The step's parameter texts, one per line.
    std::vector<std::u16string> texts;
    std::string_view rest = velmora::fuzz::Bytes(data, size);
    while (!rest.empty() && texts.size() < 16) {
        const size_t end = rest.find('\n');
        texts.push_back(velmora::text::FromUtf8(rest.substr(0, end)));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }

    Place(screens::LayoutFromFiveValues(texts));

    const auto& schema = LayoutSchema();
    std::vector<uint8_t> record(schema.TotalSize());
    const auto& members = schema.Members();
    for (size_t k = 0; k < members.size() && k < texts.size(); ++k)
        Require(fields::FillMember(record, members[k], texts[k]), "a layout member outside its record");
    S_UILAYOUT layout;
    std::memcpy(&layout, record.data(), sizeof layout);
    Place(layout);
    return 0;
}
