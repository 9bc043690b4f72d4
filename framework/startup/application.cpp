// The set-up loader TAVO_Startup: the class Application answers every question the framework asks
// of the setup file and the user configuration, working on the module's one XML document.
#include <array>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <filesystem>

#include "framework/include/application.h"
#include "framework/include/errors.h"
#include "framework/startup/config_document.h"
#include "framework/startup/setup_reader.h"
#include "platform/com/module.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace {

using velmora::com::ComError;
namespace fw = velmora::framework;
namespace st = velmora::startup;

// The module document: the file loaded last, shared by every Application object of the process.
// The framework calls in from the main thread; the lock keeps other callers (tests, tools) safe.
std::recursive_mutex g_documentLock;
// The user configuration was the last file asked for and it loaded (under g_documentLock): a
// project is read from it even when the set-up file was put in the document since.
bool g_userConfigLoaded = false;
st::DocumentSlot g_document;

constexpr std::u16string_view kReadOnlyText =
    u"Configuration file is Read-Only. Configuration parameters cannot be saved.";

// A message box without owner, default caption and an OK button; without a user interface (a
// tool, a test without one) the text goes to the diagnostic output instead.
void TellOperator(std::u16string_view text) {
    if (velmora::ui::MessageBox(0, text, u"", velmora::ui::MB_OK) == 0)
        std::fprintf(stderr, "%s\n", velmora::text::ToUtf8(text).c_str());
}

// A file that is there but cannot be used is told once per process, however often it is loaded.
void TellOperatorOnce(const std::u16string& problem) {
    static std::mutex lock;
    static std::set<std::u16string> told;
    {
        std::lock_guard guard(lock);
        if (!told.insert(problem).second) return;
    }
    TellOperator(problem);
}

// A file that exists and is not marked read-only (the mark counts for every user, as on the device).
bool IsWritableFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    return !ec && std::filesystem::is_regular_file(status) &&
           (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

std::u16string_view Text(const char16_t* s) { return velmora::text::View(s); }

// Runs an operation body: a raised ComError is reported with the operation's id and its result
// returned; a record array that could not be allocated is reported as 1015 (E_OUTOFMEMORY);
// anything else as ReportCurrentException does, answered E_FAIL.
template <typename Body>
HRESULT Guarded(uint32_t id, Body&& body) noexcept {
    try {
        std::lock_guard lock(g_documentLock);
        return body();
    } catch (const ComError& e) {
        ReportError(id, e.Result());
        return e.Result();
    } catch (const st::AllocationFailure&) {
        ReportError(fw::kErrMemoryAllocation, E_OUTOFMEMORY);
    } catch (...) {
        ReportCurrentException(id);
    }
    return E_FAIL;
}

class CApplication final : public velmora::com::Object<IApplication> {
public:
    HRESULT LoadTAVOSetupFile() override { return Load(0); }
    HRESULT LoadUserConfigFile() override { return Load(1); }

    HRESULT GetRegisteredComponents(eCOMPONENT_TYPE eFlags, int* piCount, int* piSz, VARIANT* pCompArray) override {
        return Components(st::RegistrationPath(eFlags), piCount, piSz, pCompArray);
    }
    HRESULT GetApplicationComponents(eCOMPONENT_TYPE eFlags, int* piCount, int* piSz, VARIANT* pCompArray) override {
        return Components(st::StartupComponentsPath(eFlags), piCount, piSz, pCompArray);
    }

    HRESULT LoadProject(LPWSTR szProjectName, int* piTaskCount, int* piSize, VARIANT* pTaskArray) override {
        if (!szProjectName || !piTaskCount || !piSize || !pTaskArray) return E_POINTER;
        // Why the user configuration gave no project: told once the document's lock is let go.
        std::optional<std::u16string> missing;
        std::vector<std::u16string> refused;  // values refused as the tasks were read, told likewise
        bool fellBack = false;
        const HRESULT result = Guarded(fw::kErrGetTaskComponents, [&]() -> HRESULT {
            // The document is shared: a manager reading its registered components may have put the
            // set-up file in it since the caller loaded the user configuration. The project is read
            // from the user configuration, loaded again here under the lock if the caller had it
            // loaded (a file that did not load is not tried, and told, again).
            if (g_userConfigLoaded && !st::IsXmlFileLoaded(g_document, 1)) {
                std::u16string path, ignored;
                if (st::CComponents::GetConfigFilePath(path)) st::CComponents::Create(g_document, path, &ignored);
            }
            std::vector<velmora::xml::Node> taskElements;
            if (const auto project = st::FindProject(g_document, Text(szProjectName))) {
                taskElements = project.SelectNodes(u"Tasks/Task");
            } else {
                fellBack = true;
                missing = st::MissingProjectProblem(g_document, Text(szProjectName));
                LoadTAVOSetupFile();
                taskElements = st::dom::Select(g_document, u"TAVO/StartupMandatory/Tasks/Task");
            }
            if (taskElements.empty()) return S_OK;
            try {
                auto records = st::ReadTasks(taskElements, refused);
                if (!st::HandOut(records, piTaskCount, piSize, pTaskArray)) {
                    ReportError(fw::kErrBuildArray, 0);
                    return E_FAIL;
                }
            } catch (const st::EmptyMethodId&) {
                ReportError(fw::kErrComponentIdMismatch, 0, u"a task step (a Method element) has an empty Id");
                return E_FAIL;
            }
            return S_OK;
        });
        if (missing) {
            ReportError(fw::kErrGetProjectNode, 0, *missing);
            TellOperatorOnce(*missing);
        }
        // A refused value is a fault of the configuration file, told with the wiring faults.
        if (SUCCEEDED(result))
            for (const std::u16string& fault : refused)
                ReportError(fw::ErrorReport(0, E_INVALIDARG, fault).Type(fw::kTypeFile));
        // The caller learns that the tasks are not the project's: what it would save is not the
        // operator's project either.
        return result == S_OK && fellBack ? S_FALSE : result;
    }

    HRESULT SaveProject(LPWSTR szProjectName, int iTaskCount, int iSize, VARIANT* pTaskArray) override {
        std::lock_guard lock(g_documentLock);
        const HRESULT hr = UpdateProject(szProjectName, iTaskCount, iSize, pTaskArray);
        if (FAILED(hr)) return hr;
        return SaveUserConfigFile();
    }

    HRESULT UpdateProject(LPWSTR szProjectName, int iTaskCount, int iSize, VARIANT* pTaskArray) override {
        if (!pTaskArray) return E_POINTER;
        auto restored = fw::RestoreRecords<S_TASK>(pTaskArray, iTaskCount, iSize);
        if (!restored) {
            ReportError(fw::kErrRestoreArray, 0);
            return E_FAIL;
        }
        // The records are ours now: freed deeply whatever happens.
        struct Owner {
            std::vector<S_TASK>& records;
            ~Owner() { fw::FreeRecords(std::span<S_TASK>(records)); }
        } owner{*restored};
        if (!szProjectName) return E_POINTER;
        if (restored->empty()) return E_INVALIDARG;
        return Guarded(fw::kErrSaveProject, [&]() -> HRESULT {
            st::UpdateProjectTasks(g_document, Text(szProjectName), *restored);
            return S_OK;
        });
    }

    HRESULT SaveUserConfigFile() override {
        return Guarded(fw::kErrSaveProject, [&]() -> HRESULT {
            if (!st::IsXmlFileLoaded(g_document, 1)) throw ComError(E_FAIL);
            std::u16string path;
            if (!st::CComponents::GetConfigFilePath(path)) return S_OK;
            const auto mapped = velmora::fs::MapDevicePath(path);
            if (!mapped || !IsWritableFile(mapped.path)) {
                TellOperator(kReadOnlyText);
                return S_OK;
            }
            const auto result = g_document->Save(mapped.path);
            if (!result) {
                std::fprintf(stderr, "%s: %s\n", mapped.path.c_str(), velmora::text::ToUtf8(result.message).c_str());
                throw ComError(E_FAIL);
            }
            return S_OK;
        });
    }

    HRESULT GetNumProjects(int* piCount) override {
        if (!piCount) return E_POINTER;
        return Guarded(fw::kErrGetNumProjects, [&]() -> HRESULT {
            *piCount = static_cast<int>(st::dom::Select(g_document, u"TAVO/UserConfiguration/Project").size());
            return S_OK;
        });
    }

    HRESULT GetProjectName(int piCount, LPWSTR* szProjectName) override {
        if (!szProjectName) return E_POINTER;
        return Guarded(fw::kErrGetProjectName, [&]() -> HRESULT {
            const auto projects = st::dom::Select(g_document, u"TAVO/UserConfiguration/Project");
            if (piCount < 0 || static_cast<size_t>(piCount) >= projects.size()) throw ComError(E_POINTER);
            const auto& project = projects[static_cast<size_t>(piCount)];
            if (project.AttributeCount() != 1) return S_OK;
            char16_t* copy = velmora::com::TaskAllocString(project.AttributeAt(0)->value);
            if (!copy) throw ComError(E_OUTOFMEMORY);
            *szProjectName = copy;
            return S_OK;
        });
    }

    HRESULT GetSystemDefaults(eCOMPONENT_TYPE eFlags, LPWSTR szType, int* piCount, int* piSz, VARIANT* vArray) override {
        if (!piCount || !piSz || !vArray) return E_POINTER;
        return Guarded(fw::kErrGetSystemDefaults, [&]() -> HRESULT {
            if (eFlags != eHADCP) throw ComError(E_POINTER);
            const auto elements = st::dom::Select(g_document, u"TAVO/Defaults/HADCP");
            bool matched = false;
            auto record = st::ReadDefaults(elements, Text(szType), matched);
            int count = 0;
            if (!st::HandOut(record, &count, piSz, vArray)) {
                ReportError(fw::kErrBuildArray, 0);
                return E_FAIL;
            }
            *piCount = matched ? 1 : 0;
            return S_OK;
        });
    }

    HRESULT RemoveManagerInstance(LPWSTR szProjectName, int iId) override {
        if (!szProjectName) return E_POINTER;
        return Guarded(fw::kErrRemoveManagerInstance, [&]() -> HRESULT {
            return st::RemoveManagerTasks(g_document, Text(szProjectName), iId) ? S_OK : E_FAIL;
        });
    }

    HRESULT Close() override {
        std::lock_guard lock(g_documentLock);
        g_document.reset();
        g_userConfigLoaded = false;
        return S_OK;
    }

private:
    HRESULT Load(int kind) {
        std::u16string problem;
        {
            std::lock_guard lock(g_documentLock);
            std::u16string path;
            const bool loaded =
                st::IsXmlFileLoaded(g_document, kind) ||
                ((kind == 0 ? st::CComponents::GetSetupFilePath(path) : st::CComponents::GetConfigFilePath(path)) &&
                 st::CComponents::Create(g_document, path, &problem));
            if (kind == 1) g_userConfigLoaded = loaded;
            if (loaded) return S_OK;
        }
        // Told with the document's lock released: a message box waits for the operator.
        if (!problem.empty()) TellOperatorOnce(problem);
        return E_FAIL;
    }

    HRESULT Components(std::optional<std::u16string_view> path, int* piCount, int* piSz, VARIANT* pCompArray) {
        if (!piCount || !piSz || !pCompArray) return E_POINTER;
        return Guarded(fw::kErrGetApplicationComponents, [&]() -> HRESULT {
            if (!path) throw ComError(E_POINTER);
            auto records = st::ReadComponents(st::dom::Select(g_document, *path));
            if (!st::HandOut(records, piCount, piSz, pCompArray)) {
                ReportError(fw::kErrBuildArray, 0);
                return E_FAIL;
            }
            return S_OK;
        });
    }
};

const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_Application, u"TAVO_Startup.Application.1", u"TAVO_Startup.Application", u"Application Class", u"Both"},
     &velmora::com::FactoryOf<CApplication>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &LIBID_TAVO_Startup, u"TAVO_Startup 1.0 Type Library")
