// The application manager's interface: creates the five managers, hands out the message store,
// loads and saves a project's tasks.
#pragma once

#include "framework/include/behavior.h"
#include "platform/com/com.h"

struct IAppManager : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("89072563-E522-44E4-8DF7-CFFFE823DF15");

    // Stores the window and instance handles and creates the managers; szFile is not used.
    virtual HRESULT Create(LPWSTR szFile, ULONG lhWnd, ULONG lhInst) = 0;
    // "Start" to every manager.
    virtual HRESULT Execute() = 0;
    // 0..4: the manager (no reference added); 6..10: its IManagerBehavior (a new reference);
    // eAppManager: this object (no reference added); 5: null; 12 and above: not written.
    virtual HRESULT GetManager(eCOMPONENT_TYPE eManager, IUnknown** piManager) = 0;
    // *ppUnknown receives a task-allocated block with the five slot pointers (no references added).
    virtual HRESULT GetManagers(int* piCount, IUnknown** ppUnknown) = 0;
    // *piMem = the message store object (a CMemoryManager*).
    virtual HRESULT GetMemoryManager(ULONG** piMem) = 0;
    virtual HRESULT InitManagers(LONG lSize, ULONG* pData) = 0;
    // The measurement document (no reference added; null before the first LoadProject).
    virtual HRESULT GetSetupXMLDoc(IUnknown** piUnk) = 0;
    virtual HRESULT GetCurrentProjectName(LPWSTR* szProjectName) = 0;
    virtual HRESULT GetApplicationDirectory(LPWSTR* szDirectory) = 0;
    virtual HRESULT LoadProject(LPWSTR szProjectName) = 0;
    virtual HRESULT SaveProject(LPWSTR szProjectName, LONG bClose) = 0;

protected:
    ~IAppManager() = default;
};

inline constexpr const IID& IID_IAppManager = IAppManager::kIID;
inline constexpr CLSID CLSID_AppManager = velmora::com::Guid("D3FC9BC0-6AAF-40BC-9521-9FEB68FD5470");
inline constexpr char16_t kAppManagerProgId[] = u"TAVO_Hub.AppMan.1";
