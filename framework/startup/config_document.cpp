#include "framework/startup/config_document.h"

#include <cstdio>

#include "framework/include/errors.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace velmora::startup {

using velmora::com::ComError;
namespace fw = velmora::framework;

std::optional<std::u16string> ConfigurationFolder() {
    using velmora::registry::Hive;
    auto folder = velmora::registry::GetString(Hive::LocalMachine, kSettingsKey, kSchemaValue);
    if (folder && folder->size() <= kMaxFolderLength) return folder;
    if (!velmora::registry::SetString(Hive::LocalMachine, kSettingsKey, kSchemaValue, kDefaultFolder))
        return std::nullopt;
    return std::u16string(kDefaultFolder);
}

namespace {

bool MakePath(std::u16string_view fileName, std::u16string& path) {
    const auto folder = ConfigurationFolder();
    if (!folder) return false;
    path = *folder;
    path += fileName;
    return true;
}

bool LoadText(DocumentSlot& slot, std::u16string_view devicePath) {
    const auto mapped = fs::MapDevicePath(devicePath);
    std::string bytes;
    if (!mapped) {
        std::fprintf(stderr, "CComponents::Create: %s: %s\n", text::ToUtf8(devicePath).c_str(), mapped.error.c_str());
        ReportError(fw::kErrFileOpen, 0);
        return false;
    }
    switch (ReadConfigFile(mapped.path, bytes)) {
        case ReadStatus::CannotOpen:
            ReportError(fw::kErrFileOpen, 0);
            return false;
        case ReadStatus::TooLarge:
            ReportError(fw::kErrMemoryAllocation, 0);
            return false;
        case ReadStatus::Ok:
            break;
    }
    const auto cleaned = CleanConfigText(std::move(bytes));
    if (!cleaned) {
        ReportError(fw::kErrXmlNotWellFormed, 0);
        return false;
    }
    const std::u16string xmlText = DecodeConfigText(*cleaned);

    slot.reset();
    slot = xml::Document::Create();
    if (!slot) throw ComError(E_OUTOFMEMORY);
    const auto result = slot->Load(xmlText);
    if (!result) {
        std::fprintf(stderr, "CComponents::Create Error\n%s: %s\n", text::ToUtf8(devicePath).c_str(),
                     text::ToUtf8(result.message).c_str());
        return false;
    }
    return true;
}

}  // namespace

bool CComponents::GetSetupFilePath(std::u16string& path) { return MakePath(kSetupFileName, path); }
bool CComponents::GetConfigFilePath(std::u16string& path) { return MakePath(kUserConfigFileName, path); }

bool CComponents::Create(DocumentSlot& slot, std::u16string_view devicePath) {
    try {
        return LoadText(slot, devicePath);
    } catch (const ComError& e) {
        ReportError(fw::kErrLoadDocument, e.Result());
    } catch (...) {
        ReportError(fw::kErrLoadDocument, 0);
    }
    return false;
}

bool IsXmlFileLoaded(const DocumentSlot& document, int kind) {
    if (!document || !document->HasChildNodes()) return false;
    const bool user = !document->SelectNodes(u"TAVO/UserConfiguration").empty();
    switch (kind) {
        case 0:
            return !user;
        case 1:
            return user;
        default:
            return false;
    }
}

namespace dom {

const xml::Document& Require(const DocumentSlot& document) {
    if (!document) throw ComError(E_POINTER);
    return *document;
}

std::vector<xml::Node> Select(const DocumentSlot& document, std::u16string_view path) {
    return Require(document).SelectNodes(path);
}

std::u16string AttributeAt(const xml::Node& node, size_t position) {
    auto attribute = node.AttributeAt(position);
    if (!attribute) throw ComError(E_POINTER);
    return std::move(attribute->value);
}

BSTR NewBstr(std::u16string_view text) {
    BSTR s = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    if (!s) throw ComError(E_OUTOFMEMORY);
    return s;
}

uint16_t Count16(size_t count) {
    if (count > 0xFFFF) throw ComError(E_FAIL);
    return static_cast<uint16_t>(count);
}

}  // namespace dom

}  // namespace velmora::startup
