// Fuzzes what the set-up loader and the schema parser do with a configuration file: the header
// check, unscrambling and cleaning, parsing, the component, default and task records read by
// position, writing the tasks back into a project, and a schema's record layout with every member
// filled from and printed back to text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/fields/schema_layout.h"
#include "framework/startup/config_document.h"
#include "framework/startup/config_text.h"
#include "framework/startup/setup_reader.h"

namespace st = velmora::startup;
namespace fields = velmora::fields;
namespace xml = velmora::xml;

namespace {

template <typename Body>
void Tolerate(Body&& body) {
    try {
        body();
    } catch (const velmora::com::ComError&) {
    } catch (const st::EmptyMethodId&) {
    } catch (const st::AllocationFailure&) {
    }
}

void Records(const st::DocumentSlot& document) {
    for (auto kind : {eErrorManager, eRuntimeManager, eDeviceManager, eCommandManager, eUIManager, eAppManager})
        Tolerate([&] { st::ReadComponents(st::dom::Select(document, *st::RegistrationPath(kind))); });
    Tolerate([&] { st::ReadComponents(st::dom::Select(document, *st::StartupComponentsPath(eAppManager))); });
    Tolerate([&] {
        bool matched = false;
        st::ReadDefaults(st::dom::Select(document, u"TAVO/Defaults/HADCP"), u"HADCP", matched);
    });
    for (const auto& project : document->SelectNodes(u"TAVO/UserConfiguration/Project")) {
        const auto name = project.AttributeAt(0);
        if (!name) continue;
        Tolerate([&] {
            std::vector<std::u16string> refused;
            auto tasks = st::ReadTasks(project.SelectNodes(u"Tasks/Task"), refused);
            // Write them back the way a save does, one manager at a time.
            for (size_t i = 0; i < tasks.size(); ++i)
                Tolerate([&] { st::UpdateProjectTasks(document, name->value, tasks.span().subspan(i, 1)); });
            st::RemoveManagerTasks(document, name->value, static_cast<int>(tasks.size() % 6));
        });
    }
    (void)document->Xml();
}

void Schema(const st::DocumentSlot& document) {
    fields::SchemaLayout layout;
    std::vector<std::u16string> texts;
    for (const auto& member : document->SelectNodes(u"TAVO/Schema/Member")) {
        const auto attributes = member.Attributes();
        if (attributes.size() < 3) return;
        if (!layout.AddMember(attributes[0].value, attributes[1].value, attributes[2].value)) return;
        texts.push_back(attributes.size() > 3 ? attributes[3].value : attributes[1].value);
    }
    std::vector<uint8_t> record(layout.TotalSize());
    const auto& members = layout.Members();
    for (size_t i = 0; i < members.size(); ++i) {
        fields::FillMember(record, members[i], texts[i]);
        fields::FillMemberFromAttribute(record, members[i], texts[i]);
        (void)fields::FormatMember(record, members[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)st::CheckHeader(bytes);
    const auto cleaned = st::CleanConfigText(bytes);
    if (!cleaned) return 0;
    st::DocumentSlot document = xml::Document::Create();
    if (!document->Load(st::DecodeConfigText(*cleaned))) return 0;
    (void)st::IsXmlFileLoaded(document, 0);
    (void)st::IsXmlFileLoaded(document, 1);
    Records(document);
    Schema(document);
    return 0;
}
