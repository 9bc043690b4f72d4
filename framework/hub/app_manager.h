// CAppManager: the application manager, root of the component framework. It creates the five
// managers from the setup file's start-up components, keeps them by the index their GetID gives,
// initialises them, hands them a project's tasks, starts them, collects their tasks when the
// project is saved and closes them. It owns the message store and the measurement document.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/application.h"
#include "framework/include/behavior.h"
#include "framework/include/records.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

class CMemoryManager;

// The project name under which SaveProject saves when it is given none.
inline constexpr char16_t kLastSettingsProject[] = u"Last Settings";
inline constexpr char16_t kApplicationDirectory[] = u"\\Windows";

// Five slots of managers, index = eCOMPONENT_TYPE (0 error ... 4 user interface); one reference
// on each.
class CManagerTable {
public:
    CManagerTable() = default;
    ~CManagerTable() { Clear(); }
    CManagerTable(const CManagerTable&) = delete;
    CManagerTable& operator=(const CManagerTable&) = delete;

    // Takes over the reference of `behavior` at index 0..4; any other index keeps nothing (false).
    // A manager already in the slot is released.
    bool SetAt(int index, velmora::com::ComPtr<IBehavior> behavior);
    IBehavior* GetAt(int index) const;
    // Releases every manager in index order.
    void Clear();

private:
    std::array<velmora::com::ComPtr<IBehavior>, eTOTALNMBOFMANAGERS> m_slots;
};

class CAppManager : public velmora::com::Object<IAppManager> {
public:
    CAppManager();
    ~CAppManager() override;

    HRESULT Create(LPWSTR szFile, ULONG lhWnd, ULONG lhInst) override;
    HRESULT Execute() override;
    HRESULT GetManager(eCOMPONENT_TYPE eManager, IUnknown** piManager) override;
    HRESULT GetManagers(int* piCount, IUnknown** ppUnknown) override;
    HRESULT GetMemoryManager(ULONG** piMem) override;
    HRESULT InitManagers(LONG lSize, ULONG* pData) override;
    HRESULT GetSetupXMLDoc(IUnknown** piUnk) override;
    HRESULT GetCurrentProjectName(LPWSTR* szProjectName) override;
    HRESULT GetApplicationDirectory(LPWSTR* szDirectory) override;
    HRESULT LoadProject(LPWSTR szProjectName) override;
    HRESULT SaveProject(LPWSTR szProjectName, LONG bClose) override;

private:
    HRESULT CreateBody();
    HRESULT CreateStartupComponents(std::span<const S_COMPONENTS> registered);
    HRESULT LoadProjectBody(LPWSTR szProjectName);
    HRESULT SaveProjectBody(LPWSTR szProjectName, LONG bClose);
    void CloseManagers();
    IBehavior* Slot(int index) const;

    mutable velmora::sync::CriticalSection m_lock;  // the object lock: guards the table
    CManagerTable m_managers;
    ULONG m_hMainWindow = 0;
    ULONG m_hInstance = 0;
    velmora::com::ComPtr<IUnknown> m_pDocument;
    std::u16string m_strProjectName;
    std::u16string m_strApplicationDirectory = kApplicationDirectory;
    bool m_bUserConfigLoaded = false;
    // The project's tasks came from the user configuration. When the loader refused the project
    // (or the file) and handed out the setup file's start-up tasks, nothing is saved into the
    // file: what the managers hold is not the operator's project, and the file stays as written.
    bool m_bProjectFromUserConfig = false;
    std::unique_ptr<CMemoryManager> m_pMemoryManager;
};
