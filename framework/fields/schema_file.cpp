#include "framework/fields/schema_file.h"

#include <cstdio>

#include "framework/include/errors.h"
#include "platform/text/text.h"

namespace velmora::fields {

bool LoadSchemaFile(startup::DocumentSlot& document, std::u16string_view devicePath, SchemaLayout& layout) {
    namespace st = velmora::startup;
    layout.Clear();
    if (!st::CComponents::Create(document, devicePath)) return false;
    try {
        for (const auto& member : st::dom::Select(document, u"TAVO/Schema/Member")) {
            std::u16string why;
            if (!layout.AddMember(st::dom::AttributeAt(member, 0), st::dom::AttributeAt(member, 1),
                                  st::dom::AttributeAt(member, 2), &why)) {
                std::fprintf(stderr, "%s: %s\n", text::ToUtf8(devicePath).c_str(), text::ToUtf8(why).c_str());
                throw com::ComError(E_INVALIDARG);
            }
        }
        return true;
    } catch (...) {
        ReportCurrentException(framework::kErrCreateSchema);
    }
    layout.Clear();
    return false;
}

}  // namespace velmora::fields
