#include "framework/startup/config_document.h"

#include <cerrno>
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

std::optional<std::u16string> ConfigurationFolder() {
    using velmora::registry::Hive;
    // What the registry file holds that it does not understand is told by the main program, which
    // reads the registry first (and can tell it when it keeps the components from being found).
    // The default goes in only where there is still no value once the registry's lock is held: the
    // folder an installation records meanwhile is never written over.
    return velmora::registry::StringOrSet(Hive::LocalMachine, kSettingsKey, kSchemaValue, kDefaultFolder,
                                          [](std::u16string_view folder) { return folder.size() <= kMaxFolderLength; });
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
        ReportError(fw::kErrFileOpen, 0, text::Format(u"%s: %s", devicePath, text::FromUtf8(mapped.error)));
        return false;
    }
    const std::u16string shown = fs::DisplayPath(mapped.path);
    std::string reason;
    switch (ReadConfigFile(mapped.path, bytes, &reason)) {
        case ReadStatus::CannotOpen: {
            std::error_code ec;
            if (std::filesystem::symlink_status(mapped.path, ec).type() == std::filesystem::file_type::not_found) {
                ReportError(
                    fw::ErrorReport(fw::kErrFileOpen, 0, text::Format(u"\"%s\" does not exist", shown)).SystemError(ENOENT));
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
    auto cleaned = CleanedText::Of(bytes);
    if (!cleaned) {
        Refuse(fw::kErrXmlNotWellFormed, text::Format(u"\"%s\", %s.", shown, text::FromUtf8(WhyNoXmlText(bytes))),
               problem);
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
    } catch (...) {
        ReportCurrentException(fw::kErrLoadDocument);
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

xml::Node ForeignProjectChild(const xml::Node& project) {
    for (xml::Node child = project.FirstChild(); child; child = child.NextSibling())
        if (child.Type() == xml::NodeType::Element && child.Name() != kProjectTasksElement) return child;
    return {};
}

namespace {

// How many elements named as `element` come before it in document order.
size_t ElementsBefore(const xml::Document& document, const xml::Node& element) {
    const std::u16string name = element.Name();
    size_t before = 0;
    bool found = false;
    const auto walk = [&](const auto& self, const xml::Node& node) -> void {
        for (xml::Node child = node.FirstChild(); child && !found; child = child.NextSibling()) {
            if (child.Type() != xml::NodeType::Element) continue;
            if (child == element) {
                found = true;
                return;
            }
            if (child.Name() == name) ++before;
            self(self, child);
        }
    };
    walk(walk, document.DocumentNode());
    return before;
}

}  // namespace

std::optional<std::u16string> MissingProjectProblem(const DocumentSlot& document, std::u16string_view name) {
    if (!IsXmlFileLoaded(document, 1)) return std::nullopt;
    std::u16string path;
    if (!CComponents::GetConfigFilePath(path)) return std::nullopt;
    const auto mapped = fs::MapDevicePath(path);
    const std::u16string shown = mapped ? fs::DisplayPath(mapped.path) : path;
    std::string bytes;
    if (mapped) ReadConfigFile(mapped.path, bytes);
    // The place of the index-th start tag of an element name in the file.
    const auto where = [&](std::string_view element, size_t index) {
        const auto place = StartTagPlace(bytes, element, index);
        return place ? text::Format(u"\"%s\", line %d, column %d", shown, place->line, place->column)
                     : text::Format(u"\"%s\"", shown);
    };
    const auto projects = document->SelectNodes(u"TAVO/UserConfiguration/Project");
    for (size_t i = 0; i < projects.size(); ++i) {
        const size_t count = projects[i].AttributeCount();
        std::u16string names;
        bool named = false;
        for (size_t a = 0; a < count; ++a) {
            const auto attribute = projects[i].AttributeAt(a);
            if (!attribute) continue;
            named = named || attribute->value == name;
            names += (names.empty() ? u"" : u", ") + attribute->name;
        }
        if (!named) continue;
        // The place of the element among the file's start tags of that name, the same index.
        if (count != 1)
            return text::Format(
                u"%s: the project \"%s\" has %d attributes (%s); a project element takes its name "
                u"only, so the project is not used.",
                where("Project", i), std::u16string(name), static_cast<int>(count), names);
        if (const xml::Node child = ForeignProjectChild(projects[i]))
            return text::Format(
                u"%s: the project \"%s\" holds an element <%s> beside its tasks; a project element "
                u"takes its tasks only, so the project is not used.",
                where(text::ToUtf8(child.Name()), ElementsBefore(*document, child)), std::u16string(name),
                child.Name());
    }
    // What the loader does about it, not what comes of it: whether the application can start on
    // the setup file's start-up tasks is for the start to tell.
    return text::Format(
        u"\"%s\" holds no project \"%s\": its tasks are not loaded; the start-up tasks of the "
        u"setup file are loaded in their place.",
        shown, std::u16string(name));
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
