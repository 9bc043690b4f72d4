// The command manager: keeps the system's undo list and runs named commands on the one command
// behaviour that the project's command task names. It has no task thread: its methods run on the
// threads of the chains (and pages) that call it. "Add" records an undo entry and names it on the
// Undo menu item; "Undo" configures the recorded behaviour with the recorded data again; "Do" runs
// a method of the command behaviour.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/include/behavior.h"
#include "managers/core/behavior_base.h"
#include "managers/core/manager_core.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

// The command manager's own interface: no operations besides IUnknown's.
struct ITAVOCommand : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("BF31DEB0-45F2-4643-9446-BD0E56EE12FF");

protected:
    ~ITAVOCommand() = default;
};

inline constexpr CLSID CLSID_TAVOCommand = velmora::com::Guid("4BE56292-1EA8-44EC-BC4A-8F3BAE26218C");
inline constexpr char16_t kCommandManagerProgId[] = u"TAVO_Orders.Command.1";

// The saved name of the command task.
inline constexpr char16_t kCommandTaskName[] = u"General Application Commands";
// Method names reach the command behaviour through a buffer of this many characters, terminator
// included.
inline constexpr size_t kCommandMethodSize = 260;

// One undo entry: the menu text, the behaviour that "Undo" configures (held, so that it outlives
// any reload of its owner while the entry exists) and a copy of the recorded data, followed by a
// zero byte as the task engine's buffers are.
class CUndoRecord {
public:
    CUndoRecord(std::u16string text, IBehavior* behavior, std::span<const BYTE> data)
        : m_strText(std::move(text)), m_pBehavior(behavior), m_data(data.begin(), data.end()),
          m_dwSize(static_cast<uint32_t>(data.size())) {
        m_data.push_back(0);
    }
    virtual ~CUndoRecord() = default;

    std::u16string m_strText;
    velmora::com::ComPtr<IBehavior> m_pBehavior;
    std::vector<BYTE> m_data;
    uint32_t m_dwSize;
};

// Undo entries, last in first out, without a bound.
class CUndoStack {
public:
    void Push(std::unique_ptr<CUndoRecord> record) { m_records.push_back(std::move(record)); }
    const CUndoRecord* Top() const { return m_records.empty() ? nullptr : m_records.back().get(); }
    std::unique_ptr<CUndoRecord> Pop();
    bool IsEmpty() const { return m_records.empty(); }
    size_t Size() const { return m_records.size(); }
    // Deletes every record, last first.
    void Clear();

private:
    std::vector<std::unique_ptr<CUndoRecord>> m_records;
};

class CCommandManager final : public velmora::com::Object<CBehaviorBase, ITAVOCommand, IManagerBehavior>,
                              public CManagerCore {
public:
    CCommandManager();
    ~CCommandManager() override;

    // --- IBehavior ---
    // Execute (the base's, through Methods): "Do", "Undo" and "Add", S_OK; a name the manager does
    // not hold is reported once and fails.
    // Name "CommandManager", type "Manager", the message store and the registered components.
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    // Uninitialises and releases the command behaviour and drops the undo entries.
    HRESULT UnInitialize() override;
    // 25 (eSET_UNDO_MENU): the Undo item's host window (pData as a value) and id (iIntCount); the
    // item then reads "Undo" and is grayed.
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetID(int* iIdentifier) override;
    HRESULT GetModule(ULONG* phModule) override;

    // --- IManagerBehavior ---
    HRESULT SetTask(LPWSTR) override { return S_OK; }
    HRESULT GetBehaviors(LPWSTR, LPWSTR, LPWSTR, int*, SBehavior**) override { return S_OK; }
    // Creates the command behaviour from the first step of the (last) command task.
    HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray) override;
    // The command task "General Application Commands" with the command behaviour's step.
    HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) override;

protected:
    std::optional<CMethodTable> Methods() const override;
    IBehavior* SelfBehavior() override { return this; }

private:
    HRESULT OnDo(const SMethodCall& call);
    HRESULT OnUndo(const SMethodCall& call);
    HRESULT OnAdd(const SMethodCall& call);
    HRESULT LoadTasksBody(int iCount, int iSize, VARIANT* pVarArray);
    HRESULT GetTasksBody(int* piCount, int* piSize, VARIANT* pVarArray);
    void Add(IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2);
    void Undo();
    void Do(LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2, ULONG hMainWindow);
    // The menu calls on the user-interface manager, through an entry on it: the Undo item id in
    // pData1, the rest as each call needs.
    void CallMenu(std::u16string_view method, LONG* lSize2, BYTE* pData2, ULONG ulFlags);
    void ChangeMenuName(const std::u16string& text);
    void SetMenuState(ULONG state);
    ULONG UndoWindow() const;
    // Releases the command behaviour, uninitialised first.
    void ReleaseCommandBehavior();
    velmora::com::ComPtr<IBehavior> CommandBehavior() const;
    std::u16string CommandName() const;

    // Guards the undo list and the Undo item. Add, Undo and event 25 each run whole under the
    // deliverable's g_csExecute as well, so the menu always shows the state of the list.
    mutable velmora::sync::CriticalSection m_undoLock;
    CUndoStack m_undoList;
    ULONG m_ulUndoWindow = 0;
    ULONG m_ulUndoId = 0;

    mutable velmora::sync::CriticalSection m_behaviorLock;
    velmora::com::ComPtr<IBehavior> m_pCommandBehavior;
    std::u16string m_strCommandName;  // the instance name the command behaviour was given
};
