#include "framework/startup/config_document.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "framework/include/errors.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace velmora::startup {

using velmora::com::ComError;
namespace fw = velmora::framework;

namespace {
bool FirstReport(const std::u16string& problem);
}  // namespace

std::optional<std::u16string> ConfigurationFolder() {
    using velmora::registry::Hive;
    // What the operator wrote into the registry file that it does not understand reaches the error
    // log here, on the first reading of every start.
    for (const auto& problem : velmora::registry::Problems()) {
        const std::u16string text = text::FromUtf8(problem);
        if (FirstReport(text)) ReportError(fw::kErrGetRegistryValue, 0, text);
    }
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

// Each problem goes to the error log once per process: a file that is loaded again and again (the
// setup file is, once for every manager) gives one report, not one for every load.
bool FirstReport(const std::u16string& problem) {
    constexpr size_t kRemembered = 256;  // enough for every file of a start, bounded for a long run
    static std::mutex lock;
    static std::set<std::u16string> reported;
    std::lock_guard guard(lock);
    if (reported.size() >= kRemembered && !reported.count(problem)) reported.clear();
    return reported.insert(problem).second;
}

// A file that is there but cannot be used: reported with the id's text and the detail, and handed
// to the caller for the operator (else written to the diagnostic output).
void Refuse(uint32_t id, const std::u16string& detail, std::u16string* problem) {
    const std::u16string text = detail + u" The file was left unchanged.";
    if (problem) *problem = text;
    if (!FirstReport(text)) return;
    ReportError(id, 0, text);
    if (!problem) std::fprintf(stderr, "%s\n", velmora::text::ToUtf8(text).c_str());
}

bool LoadText(DocumentSlot& slot, std::u16string_view devicePath, std::u16string* problem) {
    const auto mapped = fs::MapDevicePath(devicePath);
    std::string bytes;
    if (!mapped) {
        std::fprintf(stderr, "CComponents::Create: %s: %s\n", text::ToUtf8(devicePath).c_str(), mapped.error.c_str());
        ReportError(fw::kErrFileOpen, 0);
        return false;
    }
    const std::u16string shown = fs::DisplayPath(mapped.path);
    std::string reason;
    switch (ReadConfigFile(mapped.path, bytes, &reason)) {
        case ReadStatus::CannotOpen: {
            std::error_code ec;
            if (std::filesystem::symlink_status(mapped.path, ec).type() == std::filesystem::file_type::not_found) {
                ReportError(fw::kErrFileOpen, 0);  // no such file: nothing more to say
            } else {
                Refuse(fw::kErrFileOpen, text::FromUtf8(reason) + u".", problem);
            }
            return false;
        }
        case ReadStatus::TooLarge:
            Refuse(fw::kErrFileOpen,
                   text::Format(u"\"%s\" is too large to be a configuration file (more than %d MiB).", shown,
                                static_cast<int>(kMaxConfigFileSize >> 20)),
                   problem);
            return false;
        case ReadStatus::Ok:
            break;
    }
    auto cleaned = CleanedText::Of(std::move(bytes));
    if (!cleaned) {
        ReportError(fw::kErrXmlNotWellFormed, 0);
        return false;
    }
    const std::u16string xmlText = DecodeConfigText(cleaned->Text());

    slot.reset();
    slot = xml::Document::Create();
    if (!slot) throw ComError(E_OUTOFMEMORY);
    const auto result = slot->Load(xmlText);
    if (!result) {
        // The parser counts lines in the cleaned text, which has lost the file's line breaks.
        const auto place = cleaned->FilePlace(result.line, result.column);
        Refuse(fw::kErrXmlNotWellFormed,
               text::Format(u"\"%s\", line %d, column %d: %s.", shown, place.line, place.column, result.reason), problem);
        return false;
    }
    return true;
}

}  // namespace

bool CComponents::GetSetupFilePath(std::u16string& path) { return MakePath(kSetupFileName, path); }
bool CComponents::GetConfigFilePath(std::u16string& path) { return MakePath(kUserConfigFileName, path); }

bool CComponents::Create(DocumentSlot& slot, std::u16string_view devicePath, std::u16string* problem) {
    try {
        return LoadText(slot, devicePath, problem);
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
