/*
 * Turns two lists from the set-up loader into live managers in a five-slot table, then drives them
 * by slot index. Create fills the table, InitManagers and LoadProject feed it, Execute starts what
 * it holds, and SaveProject reads tasks back and can close everything. The table is reached
 * through Slot, which takes the lock for the lookup alone, so calls into managers run unlocked.
 * LoadProject also records whether its tasks came from the user configuration, and SaveProject
 * writes only if they did. Each of these operations makes its own loader, so loader state does not
 * carry over between them.
 */
#include "framework/hub/app_manager.h"

#include <utility>

#include "framework/include/errors.h"
#include "framework/include/ui_manager.h"
#include "framework/store/memory_manager.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/feedback.h"
#include "platform/ui/windows.h"
#include "platform/xml/document_object.h"

using velmora::com::ComPtr;
using velmora::com::Variant;
using velmora::sync::CriticalSection;
using velmora::text::View;
namespace fw = velmora::framework;

namespace {

// Position 0 is the component's key, 1 its ProgID and 2 its schema. A position past the record's
// count gives an empty view instead of reading beyond the array. The view borrows the record's
// text, so it must be copied if it is to outlive FreeRecords.
std::u16string_view ParameterValue(const S_COMPONENTS& component, size_t position) {
    return position < component.m_usNumParameters ? View(component.m_pParameter[position].m_bstrValue)
                                                  : std::u16string_view();
}

// A fresh set-up loader, or null after reporting why.
ComPtr<IApplication> CreateLoader() {
    ComPtr<IApplication> loader;
    if (HRESULT hr = velmora::com::CreateInstance(kApplicationProgId, &loader); FAILED(hr) || !loader) {
        ReportError(fw::kErrCreateObject, FAILED(hr) ? hr : E_POINTER);
        return nullptr;
    }
    return loader;
}

}  // namespace

// --- CManagerTable --------------------------------------------------------------------------

bool CManagerTable::SetAt(int index, ComPtr<IBehavior> behavior) {
    // The range test comes before the cast because -1 (eComponentUnknown) would otherwise become a
    // huge unsigned index.
    if (index < 0 || index >= eTOTALNMBOFMANAGERS) return false;
    m_slots[static_cast<size_t>(index)] = std::move(behavior);
    return true;
}

// The pointer is borrowed, and null stands both for an empty slot and for an index out of range.
IBehavior* CManagerTable::GetAt(int index) const {
    if (index < 0 || index >= eTOTALNMBOFMANAGERS) return nullptr;
    return m_slots[static_cast<size_t>(index)].Get();
}

void CManagerTable::Clear() {
    for (auto& slot : m_slots) slot.Reset();
}

// --- CAppManager ----------------------------------------------------------------------------

CAppManager::CAppManager() : m_pMemoryManager(std::make_unique<CMemoryManager>()) {}

// Defined here, where CMemoryManager is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
CAppManager::~CAppManager() = default;

// The lock covers the lookup only. No reference is added, so the result lasts only as long as
// something else, normally the table, still holds the manager.
IBehavior* CAppManager::Slot(int index) const {
    CriticalSection::Guard guard(m_lock);
    return m_managers.GetAt(index);
}

HRESULT CAppManager::Create(LPWSTR, ULONG lhWnd, ULONG lhInst) {
    m_hMainWindow = lhWnd;
    m_hInstance = lhInst;
    velmora::ui::WaitCursor cursor;
    return fw::GuardedMethod(fw::kErrCreate, [&] { return CreateBody(); });
}

// Reads the registered components, which tell how to create each manager, and passes them on to be
// matched with the start-up list. With none registered it succeeds and leaves the table empty.
HRESULT CAppManager::CreateBody() {
    ComPtr<IApplication> loader = CreateLoader();
    if (!loader) return E_FAIL;
    if (FAILED(loader->LoadTAVOSetupFile())) return E_FAIL;
    int count = 0, size = 0;
    Variant array;
    if (FAILED(loader->GetRegisteredComponents(eAppManager, &count, &size, array.Get()))) return E_FAIL;
    if (count > 0) {
        auto registered = fw::RestoreRecords<S_COMPONENTS>(array.Get(), count, size);
        if (!registered) {
            ReportError(fw::kErrRestoreArray, E_FAIL);
            return E_FAIL;
        }
        HRESULT hr;
        // The exception is turned into E_FAIL here so that FreeRecords below still runs on the
        // registered records.
        try {
            hr = CreateStartupComponents(*registered);
        } catch (...) {
            hr = E_FAIL;
        }
        fw::FreeRecords(std::span<S_COMPONENTS>(*registered));
        if (FAILED(hr)) {
            ReportError(fw::kErrCreateApplicationComponents, hr);
            return E_FAIL;
        }
    }
    return S_OK;
}

// Joins two lists by key: a start-up record says which component is wanted, the registered record
// supplies its ProgID and schema. A component that fails is reported and skipped, so with start-up
// keys A and B and only A registered, A is created, B is reported and the result is still S_OK.
HRESULT CAppManager::CreateStartupComponents(std::span<const S_COMPONENTS> registered) {
    ComPtr<IApplication> loader = CreateLoader();
    if (!loader) return E_FAIL;
    loader->LoadTAVOSetupFile();
    int count = 0, size = 0;
    Variant array;
    loader->GetApplicationComponents(eAppManager, &count, &size, array.Get());
    if (count <= 0) return S_OK;
    auto startup = fw::RestoreRecords<S_COMPONENTS>(array.Get(), count, size);
    if (!startup) {
        ReportError(fw::kErrRestoreArray, E_FAIL);
        return E_FAIL;
    }
    // Frees the records on every way out, exceptions included. It is declared after the vector it
    // refers to, so it is destroyed first, while that vector still exists.
    struct FreeStartup {
        std::vector<S_COMPONENTS>& records;
        ~FreeStartup() { fw::FreeRecords(std::span<S_COMPONENTS>(records)); }
    } freeStartup{*startup};

    for (const S_COMPONENTS& component : *startup) {
        const std::u16string key(ParameterValue(component, 0));
        const S_COMPONENTS* match = nullptr;
        for (const S_COMPONENTS& candidate : registered) {
            // Without the count test, a registered record with no parameters would match an empty
            // key, since both read as empty text. The first match wins when keys are duplicated.
            if (candidate.m_usNumParameters > 0 && ParameterValue(candidate, 0) == key) {
                match = &candidate;
                break;
            }
        }
        if (!match) {
            ReportError(fw::kErrComponentIdMismatch, E_FAIL);
            continue;
        }
        const std::u16string progId(ParameterValue(*match, 1));
        CLSID clsid;
        if (HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid); FAILED(hr)) {
            ReportError(fw::kErrClsidNotFound, hr);
            continue;
        }
        ComPtr<IBehavior> manager;
        if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBehavior, manager.PutVoid());
            FAILED(hr) || !manager) {
            ReportError(fw::kErrCreateObject, FAILED(hr) ? hr : E_POINTER);
            continue;
        }
        // Starting from -1 means that a manager whose GetID writes nothing is refused by SetAt and
        // not put in slot 0.
        int index = eComponentUnknown;
        manager->GetID(&index);
        // SetMember takes a writable string, hence the local copy. The text stored under ePROGID
        // is the matching key, not the ProgID used for creation.
        std::u16string id = key;
        manager->SetMember(id.data(), ePROGID);
        if (match->m_usNumParameters > 2 && !ParameterValue(*match, 2).empty()) {
            std::u16string schema(ParameterValue(*match, 2));
            manager->SetMember(schema.data(), eSCHEMA);
        }
        // Taken only now, so creating and configuring the component happens outside the lock. If
        // two components give the same index, the later one replaces the earlier.
        CriticalSection::Guard guard(m_lock);
        // An index outside 0..4 keeps nothing: the manager goes with its last reference here.
        m_managers.SetAt(index, std::move(manager));
    }
    return S_OK;
}

// Runs in slot order from 0 to 4, passing over empty slots. A manager's failure is not passed on:
// the result is S_OK regardless.
HRESULT CAppManager::Execute() {
    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
        if (IBehavior* manager = Slot(i)) {
            char16_t start[] = u"Start";
            LONG size1 = 0, size2 = 0;
            manager->Execute(start, nullptr, &size1, nullptr, &size2, nullptr, 0, 0);
        }
    }
    return S_OK;
}

HRESULT CAppManager::GetManager(eCOMPONENT_TYPE eManager, IUnknown** piManager) {
    if (!piManager) return S_OK;
    const int kind = static_cast<int>(eManager);
    if (kind < eTOTALNMBOFMANAGERS) {
        *piManager = kind < 0 ? nullptr : Slot(kind);
    } else if (kind == eAppManager) {
        *piManager = static_cast<IAppManager*>(this);
    } else if (kind >= eErrorManagerBase && kind <= eUIManagerBase) {
        // Kinds 6 to 10 map onto slots 0 to 4: eDeviceManagerBase is 8, and 8 - 6 = 2, the device
        // manager's slot. Only this branch hands out a reference that the caller must release.
        IBehavior* manager = Slot(kind - eErrorManagerBase);
        *piManager = nullptr;
        if (manager) manager->QueryInterface(IID_IManagerBehavior, reinterpret_cast<void**>(piManager));
    } else if (kind == eTOTALNMBOFMANAGERS) {
        *piManager = nullptr;
    }
    // 12 and above: the output stays as it was.
    return S_OK;
}

HRESULT CAppManager::GetManagers(int* piCount, IUnknown** ppUnknown) {
    if (!piCount || !ppUnknown) return E_POINTER;
    auto* block = static_cast<IUnknown**>(CoTaskMemAlloc(eTOTALNMBOFMANAGERS * sizeof(IUnknown*)));
    if (!block) return E_OUTOFMEMORY;
    // Empty slots become null entries while the count stays 5, so a caller has to test each
    // pointer. The block itself is the caller's to free with CoTaskMemFree.
    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) block[i] = Slot(i);
    *ppUnknown = reinterpret_cast<IUnknown*>(block);
    *piCount = eTOTALNMBOFMANAGERS;
    return S_OK;
}

HRESULT CAppManager::GetMemoryManager(ULONG** piMem) {
    if (!piMem) return E_POINTER;
    *piMem = reinterpret_cast<ULONG*>(m_pMemoryManager.get());
    return S_OK;
}

HRESULT CAppManager::InitManagers(LONG lSize, ULONG* pData) {
    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
        if (IBehavior* manager = Slot(i)) {
            char16_t empty1[] = u"", empty2[] = u"";
            manager->Initialize(static_cast<IAppManager*>(this), empty1, empty2, lSize, reinterpret_cast<LONG*>(pData));
        }
    }
    return S_OK;
}

HRESULT CAppManager::GetSetupXMLDoc(IUnknown** piUnk) {
    if (!piUnk) return E_POINTER;
    *piUnk = m_pDocument.Get();
    return S_OK;
}

HRESULT CAppManager::GetCurrentProjectName(LPWSTR* szProjectName) {
    if (!szProjectName) return E_POINTER;
    *szProjectName = velmora::com::TaskAllocString(m_strProjectName);
    return *szProjectName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAppManager::GetApplicationDirectory(LPWSTR* szDirectory) {
    // The answer comes from the constant, so clearing m_strApplicationDirectory on closing does
    // not change it.
    if (!szDirectory) return E_POINTER;
    *szDirectory = velmora::com::TaskAllocString(kApplicationDirectory);
    return *szDirectory ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAppManager::LoadProject(LPWSTR szProjectName) {
    velmora::ui::WaitCursor cursor;
    return fw::GuardedMethod(fw::kErrLoadProject, [&] { return LoadProjectBody(szProjectName); });
}

HRESULT CAppManager::LoadProjectBody(LPWSTR szProjectName) {
    // Each project starts with a new, empty measurement document.
    m_pDocument.Reset();
    // A missing document is reported but does not stop the load; GetSetupXMLDoc then hands out
    // null.
    if (auto document = velmora::xml::MakeDocumentObject()) m_pDocument = document.As<IUnknown>();
    else ReportError(fw::kErrCreateObject, E_OUTOFMEMORY);

    ComPtr<IApplication> loader = CreateLoader();
    if (!loader) return E_FAIL;
    // Cleared before anything can fail, so an abandoned load cannot leave saving enabled by an
    // earlier project.
    m_bProjectFromUserConfig = false;
    const bool userConfig = SUCCEEDED(loader->LoadUserConfigFile());
    if (userConfig) m_bUserConfigLoaded = true;
    if (!szProjectName) return E_FAIL;
    m_strProjectName = szProjectName;

    int count = 0, size = 0;
    Variant array;
    // S_FALSE: the start-up tasks in place of a project the user configuration did not give; a
    // failure: the project could not be read. Neither is saved over the file later.
    const HRESULT loaded = loader->LoadProject(szProjectName, &count, &size, array.Get());
    // S_FALSE also passes SUCCEEDED, so the comparison must be with S_OK exactly. It is set before
    // the count test so that a project without tasks can still be saved.
    m_bProjectFromUserConfig = userConfig && loaded == S_OK;
    if (count <= 0) return S_OK;

    auto tasks = fw::RestoreRecords<S_TASK>(array.Get(), count, size);
    if (!tasks) {
        ReportError(fw::kErrRestoreArray, E_FAIL);
        return E_FAIL;
    }
    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
        IBehavior* behavior = Slot(i);
        if (!behavior) continue;
        ComPtr<IManagerBehavior> manager;
        if (FAILED(behavior->QueryInterface(IID_IManagerBehavior, manager.PutVoid())) || !manager) continue;
        // Every manager is offered the whole task list, unfiltered, in an array built afresh for
        // it. If building fails, only that manager goes without.
        Variant image;
        if (!fw::BuildRecords(std::span<const S_TASK>(*tasks), image.Get())) {
            ReportError(fw::kErrBuildArray, E_FAIL);
            continue;
        }
        manager->LoadTasks(count, size, image.Get());
    }
    // The texts and inner arrays were only lent to the managers: freed once, here.
    fw::FreeRecords(std::span<S_TASK>(*tasks));
    // Start is sent after the loop, once all the managers have been offered their tasks.
    Execute();
    return S_OK;
}

HRESULT CAppManager::SaveProject(LPWSTR szProjectName, LONG bClose) {
    velmora::ui::WaitCursor cursor;
    return fw::GuardedMethod(fw::kErrLoadProject, [&] { return SaveProjectBody(szProjectName, bClose); });
}

// Nothing to save is not an error: the result stays S_OK, and only a failed file write changes it.
// Closing is done in either case.
HRESULT CAppManager::SaveProjectBody(LPWSTR szProjectName, LONG bClose) {
    ComPtr<IApplication> loader = CreateLoader();
    if (!loader) return E_FAIL;
    HRESULT result = S_OK;
    if (m_bUserConfigLoaded && m_bProjectFromUserConfig) {
        // This loader is new and holds no configuration yet; SaveUserConfigFile refuses to write a
        // document without one.
        loader->LoadUserConfigFile();
        // The name saved under also becomes the current project name. Only null selects the
        // default; an empty string is used as given.
        m_strProjectName = szProjectName ? std::u16string(szProjectName) : std::u16string(kLastSettingsProject);
        std::u16string project = m_strProjectName;
        // Every manager's tasks go into the loader's document first; the file is written once,
        // after the last manager, so a save never leaves a file that holds only some managers.
        for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i) {
            IBehavior* behavior = Slot(i);
            if (!behavior) continue;
            ComPtr<IManagerBehavior> manager;
            if (FAILED(behavior->QueryInterface(IID_IManagerBehavior, manager.PutVoid())) || !manager) continue;
            int count = 0, size = 0;
            Variant array;
            manager->GetTasks(&count, &size, array.Get());
            // A manager with no tasks is removed from the project, so entries from an earlier save
            // do not come back at the next load.
            if (count < 1) {
                int id = eComponentUnknown;
                behavior->GetID(&id);
                loader->RemoveManagerInstance(project.data(), id);
            } else {
                // The loader takes over these records, so they are not freed here.
                loader->UpdateProject(project.data(), count, size, array.Get());
            }
        }
        // The set-up loader reports its own failure; it is not reported a second time here.
        if (HRESULT hr = loader->SaveUserConfigFile(); FAILED(hr)) result = hr;
    }
    if (bClose) {
        loader->Close();
        CloseManagers();
    }
    return result;
}

// The order matters: managers are uninitialised while the table still holds them, and the slot
// test for the window message must come before Clear, after which every slot would look empty.
void CAppManager::CloseManagers() {
    m_strApplicationDirectory.clear();
    for (int i = 0; i < eTOTALNMBOFMANAGERS; ++i)
        if (IBehavior* manager = Slot(i)) manager->UnInitialize();
    m_pDocument.Reset();
    // Without a user-interface manager nobody else tells the main window that the end has come.
    if (!Slot(eUIManager)) velmora::ui::PostWindowMessage(m_hMainWindow, kManagersClosedMessage);
    CriticalSection::Guard guard(m_lock);
    m_managers.Clear();
}

// --- the module -----------------------------------------------------------------------------

namespace {

constexpr GUID kTypeLibrary = velmora::com::Guid("0B8E3C56-55A5-4C0B-8C1E-7E4F2D6A9B10");

// The versioned ProgID here must stay equal to kAppManagerProgId, and the class identifier is the
// one clients create from.
const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{CLSID_AppManager, u"TAVO_Hub.AppMan.1", u"TAVO_Hub.AppMan", u"AppMan Class", u"Both"},
     &velmora::com::SingletonFactoryOf<CAppManager>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, &kTypeLibrary, u"TAVO_Hub 1.0 Type Library")
