// The schema parser TAVO_Fields: converts a component's configuration between the text parameters
// of the user configuration and the packed record that the component takes, member by member as a
// schema file describes the record.
#include <array>
#include <optional>
#include <vector>

#include "framework/fields/schema_file.h"
#include "framework/fields/schema_layout.h"
#include "framework/include/errors.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "framework/startup/config_document.h"
#include "platform/com/module.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace {

using velmora::com::ComError;
namespace fw = velmora::framework;
namespace st = velmora::startup;
namespace fields = velmora::fields;

constexpr GUID LIBID_TAVO_Fields = velmora::com::Guid("0E3B9D5A-7C41-4F0B-9A2E-5D6C8B1F4A37");

// The configuration file that FillSchemaFromId and FillSchemaFromIndex read.
constexpr std::u16string_view kConfigurationFile = u"\\Windows\\TAVO_CE_Setup.xml";

std::u16string_view Text(const char16_t* s) { return velmora::text::View(s); }

bool CanOpen(std::u16string_view devicePath) {
    const auto mapped = velmora::fs::MapDevicePath(devicePath);
    if (!mapped) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(mapped.path, ec);
}

class CSchemaParser final : public velmora::com::Object<ISchemaParser> {
public:
    HRESULT FinalConstruct() override {
        auto folder = st::ConfigurationFolder();
        if (!folder) return E_FAIL;
        schemaFolder_ = std::move(*folder);
        return S_OK;
    }

    HRESULT SetSchema(LPWSTR pFilePathName) override {
        const std::u16string_view name = Text(pFilePathName);
        // A name that opens as it stands is used as it stands; any other lies in the schema folder.
        const std::u16string path = CanOpen(name) ? std::u16string(name) : schemaFolder_ + std::u16string(name);
        record_.reset();
        return fields::LoadSchemaFile(document_, path, layout_) ? S_OK : E_FAIL;
    }

    HRESULT FillSchemaFromId(LPWSTR pID, LPWSTR pKey) override {
        return FillFromConfiguration(fw::kErrFillSchemaFromId, pKey, [&](const std::vector<velmora::xml::Node>& nodes) {
            for (const auto& node : nodes) {
                const auto first = node.AttributeAt(0);
                if (first && first->value == Text(pID)) return node;
            }
            return velmora::xml::Node();
        });
    }

    HRESULT FillSchemaFromIndex(ULONG dwIndex, LPWSTR pKey) override {
        return FillFromConfiguration(fw::kErrFillSchemaFromIndex, pKey,
                                     [&](const std::vector<velmora::xml::Node>& nodes) {
                                         if (dwIndex >= nodes.size()) throw ComError(E_POINTER);
                                         return nodes[dwIndex];
                                     });
    }

    HRESULT FillSchemaWithIndex(ULONG dwIndex, LPWSTR pData) override {
        const auto& members = layout_.Members();
        if (members.empty() || dwIndex >= members.size()) return E_FAIL;
        // Member 0 starts a new record; the others are written into it.
        if (dwIndex == 0) record_.emplace(layout_.TotalSize(), uint8_t{0});
        if (!record_) return E_FAIL;
        if (!fields::FillMember(*record_, members[dwIndex], Text(pData))) {
            ReportError(fw::kErrFillSchemaWithIndex, E_FAIL);
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT GetData(ULONG* ulSize, VARIANT* pVariantArray) override {
        if (!ulSize || !pVariantArray) return E_POINTER;
        if (!record_) return E_FAIL;
        if (!BuildArray(record_->data(), static_cast<LONG>(record_->size()), pVariantArray)) return E_FAIL;
        *ulSize = static_cast<ULONG>(record_->size());
        record_.reset();  // the caller holds the only copy now
        return S_OK;
    }

    HRESULT SetData(ULONG ulSize, BYTE* pData) override {
        if (!pData && ulSize > 0) return E_POINTER;
        // The record keeps the schema's size: a shorter block leaves zeros at the end, a longer
        // one is cut.
        std::vector<uint8_t> record(layout_.TotalSize(), uint8_t{0});
        std::copy_n(pData, std::min<size_t>(ulSize, record.size()), record.begin());
        record_ = std::move(record);
        return S_OK;
    }

    HRESULT GetIndex(LPWSTR pMember, ULONG* piIndex, ULONG* piSize) override {
        if (!piIndex || !piSize) return E_POINTER;
        const S_MEMBER* member = layout_.Find(Text(pMember));
        if (!member) return E_FAIL;
        *piIndex = member->m_ulOffset;
        *piSize = member->m_ulSize;
        return S_OK;
    }

    HRESULT GetNameFromIndex(ULONG iIndex, LPWSTR* szMember) override {
        if (!szMember) return E_POINTER;
        if (iIndex >= layout_.Members().size()) return E_FAIL;
        char16_t* copy = velmora::com::TaskAllocString(layout_.Members()[iIndex].m_pszName);
        if (!copy) return E_OUTOFMEMORY;
        *szMember = copy;
        return S_OK;
    }

    HRESULT GetDataFromIndex(ULONG iIndex, LPWSTR* pData) override {
        if (!pData) return E_POINTER;
        if (iIndex >= layout_.Members().size() || !record_) return E_FAIL;
        const auto text = fields::FormatMember(*record_, layout_.Members()[iIndex]);
        if (!text) return E_FAIL;
        char16_t* copy = velmora::com::TaskAllocString(*text);
        if (!copy) return E_OUTOFMEMORY;
        *pData = copy;
        return S_OK;
    }

    HRESULT SetConfigurationFile(LPWSTR) override {
        configurationFile_ = kConfigurationFile;
        return S_OK;
    }

    HRESULT GetNumElements(ULONG* ulSize) override {
        if (!ulSize) return E_POINTER;
        *ulSize = static_cast<ULONG>(layout_.Members().size());
        return S_OK;
    }

private:
    // Fills the whole record from one node of the configuration file: attribute j+1 fills member j.
    template <typename Choose>
    HRESULT FillFromConfiguration(uint32_t errorId, LPWSTR pKey, Choose&& choose) {
        if (layout_.Members().empty() || configurationFile_.empty()) return E_FAIL;
        if (!st::CComponents::Create(document_, configurationFile_)) return E_FAIL;
        try {
            const velmora::xml::Node node = choose(st::dom::Select(document_, Text(pKey)));
            if (!node) return E_FAIL;
            std::vector<uint8_t> record(layout_.TotalSize(), uint8_t{0});
            const auto& members = layout_.Members();
            for (size_t j = 0; j < members.size(); ++j)
                fields::FillMemberFromAttribute(record, members[j], st::dom::AttributeAt(node, j + 1));
            record_ = std::move(record);
            return S_OK;
        } catch (...) {
            ReportCurrentException(errorId);
        }
        return E_FAIL;
    }

    std::u16string schemaFolder_;
    std::u16string configurationFile_;
    st::DocumentSlot document_;
    fields::SchemaLayout layout_;
    std::optional<std::vector<uint8_t>> record_;
};

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_SchemaParser, u"TAVO_Fields.SchemaParser.1", u"TAVO_Fields.SchemaParser", u"SchemaParser Class", u"Free"},
     &velmora::com::FactoryOf<CSchemaParser>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &LIBID_TAVO_Fields, u"TAVO_Fields 1.0 Type Library")
