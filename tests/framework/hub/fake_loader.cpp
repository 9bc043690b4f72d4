/*
 * Stands in for the set-up loader that the application manager obtains through COM. The
 * constructor stores the script in shared state, then registers the class. Loader methods answer
 * from that script, and those that read or change the project also log their name. Since COM
 * creates the Loader and FakeLoader holds no pointer to it, script, log and updates live at
 * namespace scope under one mutex, so only one FakeLoader can be meaningfully alive at a time.
 */
#include "tests/framework/hub/fake_loader.h"

#include <algorithm>

#include "platform/com/module.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace velmora::test {

namespace {

// Guards the three objects below. It is not recursive, so Record must not be called while it is
// held.
std::mutex g_mutex;
LoaderScript g_script;
std::vector<std::string> g_calls;
std::vector<LoaderUpdate> g_updates;

void Record(std::string call) {
    std::lock_guard lock(g_mutex);
    g_calls.push_back(std::move(call));
}

// Packs each component as a record with one parameter per value, keeping the script's order.
// {u"DeviceManager", u"HubTestManagers.DeviceManager.1"} gives a record with m_usNumParameters 2,
// while a start-up entry such as {u"UIManager"} gives 1.
HRESULT GiveComponents(const std::vector<ComponentValues>& components, int* piCount, int* piSz, VARIANT* array) {
    S_COMPONENTS* records = framework::AllocRecordArray<S_COMPONENTS>(components.size());
    for (size_t i = 0; i < components.size(); ++i) {
        records[i].m_usNumParameters = static_cast<uint16_t>(components[i].size());
        records[i].m_pParameter = framework::AllocRecordArray<S_PARAMETER>(components[i].size());
        // The explicit length turns an empty text into a zero-length BSTR rather than a null one.
        for (size_t k = 0; k < components[i].size(); ++k)
            records[i].m_pParameter[k].m_bstrValue =
                SysAllocStringLen(components[i][k].data(), static_cast<uint32_t>(components[i][k].size()));
    }
    framework::BuildRecords(std::span<const S_COMPONENTS>(records, components.size()), array);
    // Frees the outer block only; the parameter arrays and their strings stay allocated for
    // whoever receives the array.
    CoTaskMemFree(records);
    *piCount = static_cast<int>(components.size());
    *piSz = static_cast<int>(components.size() * sizeof(S_COMPONENTS));
    return S_OK;
}

class Loader : public com::Object<IApplication> {
public:
    HRESULT LoadTAVOSetupFile() override {
        Record("LoadTAVOSetupFile");
        return S_OK;
    }
    HRESULT LoadUserConfigFile() override {
        Record("LoadUserConfigFile");
        std::lock_guard lock(g_mutex);
        return g_script.userConfigLoads ? S_OK : E_FAIL;
    }
    HRESULT GetRegisteredComponents(eCOMPONENT_TYPE kind, int* piCount, int* piSz, VARIANT* array) override {
        std::vector<ComponentValues> components;
        {
            std::lock_guard lock(g_mutex);
            // operator[] adds an empty entry for a section the script lacks, so this writes to the
            // map and needs the lock; the caller then gets zero components and S_OK.
            components = g_script.registered[kind];
        }
        return GiveComponents(components, piCount, piSz, array);
    }
    // The start-up list is the same whatever component type is asked for.
    HRESULT GetApplicationComponents(eCOMPONENT_TYPE, int* piCount, int* piSz, VARIANT* array) override {
        std::vector<ComponentValues> components;
        {
            std::lock_guard lock(g_mutex);
            components = g_script.startup;
        }
        return GiveComponents(components, piCount, piSz, array);
    }
    HRESULT LoadProject(LPWSTR name, int* piTaskCount, int* piSize, VARIANT* array) override {
        Record("LoadProject " + text::ToUtf8(text::View(name)));
        std::vector<TaskSpec> tasks;
        HRESULT answer = S_OK;
        {
            std::lock_guard lock(g_mutex);
            const std::u16string project(text::View(name));
            const auto& refused = g_script.refused;
            // A refusal changes only the result: S_FALSE is returned whether or not the project
            // has tasks to hand out.
            if (std::find(refused.begin(), refused.end(), project) != refused.end()) answer = S_FALSE;
            auto it = g_script.projects.find(project);
            // For a name such as "Empty" that the script lacks, the caller keeps its own count,
            // size and array, so it has to preset them.
            if (it == g_script.projects.end() || it->second.empty()) return answer;  // outputs untouched
            tasks = it->second;
        }
        TaskRecords records(tasks);
        *piTaskCount = records.Count();
        *piSize = records.Size();
        auto image = records.Image();
        VariantCopy(array, image.Get());
        records.Release();  // the receiver frees what the records point to
        return answer;
    }
    HRESULT SaveProject(LPWSTR name, int count, int size, VARIANT* array) override {
        Record("SaveProject " + text::ToUtf8(text::View(name)));
        // The decoded tasks are dropped; unlike UpdateProject, this leaves only a log entry.
        ReadTasks(array, count, size);
        return S_OK;
    }
    HRESULT GetNumProjects(int*) override { return E_NOTIMPL; }
    HRESULT GetProjectName(int, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT GetSystemDefaults(eCOMPONENT_TYPE, LPWSTR, int*, int*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT RemoveManagerInstance(LPWSTR name, int id) override {
        Record("RemoveManagerInstance " + text::ToUtf8(text::View(name)) + " " + std::to_string(id));
        return S_OK;
    }
    HRESULT Close() override {
        Record("Close");
        return S_OK;
    }
    HRESULT UpdateProject(LPWSTR name, int count, int size, VARIANT* array) override {
        Record("UpdateProject " + text::ToUtf8(text::View(name)));
        // Decoded before the lock is taken, so the mutex covers just the append.
        auto tasks = ReadTasks(array, count, size);
        std::lock_guard lock(g_mutex);
        g_updates.push_back({std::u16string(text::View(name)), std::move(tasks)});
        return S_OK;
    }
    HRESULT SaveUserConfigFile() override {
        Record("SaveUserConfigFile");
        return g_script.saveResult;
    }
};

HRESULT getClassObject(REFIID riid, void** ppv) { return com::FactoryOf<Loader>()->QueryInterface(riid, ppv); }

}  // namespace

FakeLoader::FakeLoader(LoaderScript script) {
    {
        // The script must be in place and old records cleared before the class is registered,
        // because a Loader may be created from then on.
        std::lock_guard lock(g_mutex);
        g_script = std::move(script);
        g_calls.clear();
        g_updates.clear();
    }
    // The ProgID leads to the class identifier, under which the in-process class is found first.
    registry::SetString(registry::Hive::ClassesRoot, std::u16string(kApplicationProgId) + u"\\CLSID", u"",
                        com::GuidToString(CLSID_Application));
    com::RegisterInProcessClass(CLSID_Application, &getClassObject);
}

// Ends the class registration only; the script, the records and the registry value remain until
// another FakeLoader replaces them.
FakeLoader::~FakeLoader() {
    com::RevokeInProcessClass(CLSID_Application);
}

// Returns a copy made under the lock, so a test can walk it while further calls are being
// recorded.
std::vector<std::string> FakeLoader::Calls() const {
    std::lock_guard lock(g_mutex);
    return g_calls;
}

std::vector<LoaderUpdate> FakeLoader::Updates() const {
    std::lock_guard lock(g_mutex);
    return g_updates;
}

}  // namespace velmora::test
