// The behaviour contract: IBehavior, which every working piece of the system implements and which
// is addressed by method name, and IManagerBehavior, through which the five managers take a
// project's tasks and give them back; with the selectors and records that travel with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/com.h"

// The text that GetMember and SetMember select.
enum eBEHAVIOR_MEMBER : int32_t {
    eNAME = 0,    // instance name, unique within the owning manager
    eTYPE = 1,    // behaviour type ("Manager" for the managers)
    ePROGID = 2,  // identifier of the component the behaviour was created from
    eSCHEMA = 3,  // schema file describing the behaviour's configuration record
};

// The kinds of component. 0..4 are the managers' indexes in the application manager's table.
enum eCOMPONENT_TYPE : int32_t {
    eComponentUnknown = -1,  // GetID of every behaviour that is not a manager
    eErrorManager = 0,
    eRuntimeManager = 1,
    eDeviceManager = 2,
    eCommandManager = 3,
    eUIManager = 4,
    eTOTALNMBOFMANAGERS = 5,
    eErrorManagerBase = 6,  // IAppManager::GetManager: the IManagerBehavior of manager 0
    eRuntimeManagerBase = 7,
    eDeviceManagerBase = 8,
    eCommandManagerBase = 9,
    eUIManagerBase = 10,
    eAppManager = 11,
    eENDMANAGERS = 12,
    ePort = 13,
    eMemory = 14,
    eInput = 15,
    eOutput = 16,
    eCommunication = 17,
    eHADCP = 18,
    eInstrument = 19,
    eError = 20,
};

// Beside SendEvent's integers: the event's flags and an interface pointer it passes or returns.
// In-process only, so native layout.
struct SData {
    ULONG ulFlags;
    IUnknown* pData;
};

struct IBehavior;

// Texts of an SBehavior hold at most 255 characters and a terminator.
inline constexpr size_t kBehaviorListTextSize = 256;

// One element of IManagerBehavior::GetBehaviors' list; elements lie back to back in one block of
// the task allocator. m_pIBeh carries no reference of the list's own.
struct SBehavior {
    IBehavior* m_pIBeh;
    char16_t m_szName[kBehaviorListTextSize];
    char16_t m_szType[kBehaviorListTextSize];
    char16_t m_szTask[kBehaviorListTextSize];
    char16_t m_szTaskType[kBehaviorListTextSize];
};
static_assert(offsetof(SBehavior, m_szName) == sizeof(void*));
static_assert(sizeof(SBehavior) == sizeof(void*) + 4 * kBehaviorListTextSize * sizeof(char16_t));

// Results of Execute that steer the task engine besides S_OK and failures.
inline constexpr HRESULT kExecuteEndChain = 1;     // end the task chain here
inline constexpr HRESULT kExecuteKeepCaller = 2;   // the next step gets this step's caller

struct IBehavior : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("393202BD-6667-4C27-929A-5024A5538D35");

    // Runs the method named pMethod (compared exactly). A name the behaviour does not hold does
    // nothing, is reported once and answers a failure (E_NOTIMPL). The two buffers stay the
    // caller's; a null pointer means no buffer.
    virtual HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2,
                            BYTE* pData2, ULONG hMainWindow, ULONG ulFlags) = 0;
    virtual HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                               LONG* plParams) = 0;
    virtual HRESULT UnInitialize() = 0;
    // A task-allocated copy of the selected text; an empty text leaves *pBuff unchanged.
    virtual HRESULT GetMember(LPWSTR* pBuff, eBEHAVIOR_MEMBER eMember) = 0;
    virtual HRESULT SetMember(LPWSTR pBuff, eBEHAVIOR_MEMBER eMember) = 0;
    virtual HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                              ULONG ulFlags) = 0;
    virtual HRESULT GetID(int* iIdentifier) = 0;
    virtual HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) = 0;
    virtual HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) = 0;
    virtual HRESULT GetModule(ULONG* phModule) = 0;
    virtual HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) = 0;

protected:
    ~IBehavior() = default;
};

struct IManagerBehavior : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("26BAF6F7-6078-4158-997C-EFA00DAF1718");

    // Posts the named task to the manager's task thread (null: the manager's stored task name).
    virtual HRESULT SetTask(LPWSTR pwszTask) = 0;
    // The behaviours matching the three filters (an empty filter matches all), as *piCount records
    // in one task-allocated block that the caller frees.
    virtual HRESULT GetBehaviors(LPWSTR pstrTaskName, LPWSTR pstrBehName, LPWSTR pstrBehType, int* piCount,
                                 SBehavior** ppBehList) = 0;
    // iCount S_TASK records in iSize bytes, made by BuildArray.
    virtual HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray) = 0;
    // The manager's tasks as S_TASK records; a count below 1 means none.
    virtual HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) = 0;

protected:
    ~IManagerBehavior() = default;
};

inline constexpr const IID& IID_IBehavior = IBehavior::kIID;
inline constexpr const IID& IID_IManagerBehavior = IManagerBehavior::kIID;

// The default components of CorePlugin.
inline constexpr CLSID CLSID_Behavior = velmora::com::Guid("9D5544F8-FF1C-40CC-9D0D-3B5AAE276782");
inline constexpr CLSID CLSID_ManagerBehavior = velmora::com::Guid("278A1AB0-2B6A-4B1C-A2C6-BCBD91BB6A33");
