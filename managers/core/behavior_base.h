// CBehaviorBase: the IBehavior part of every behaviour. It keeps the four texts that identify a
// behaviour instance (name, type, ProgID, schema file) and the application manager that created
// it, and gives every IBehavior operation a default body, so that a behaviour overrides only what
// it uses.
//
// A behaviour class puts the base first in its object's interface list:
//     class CPort : public velmora::com::Object<CBehaviorBase, IOther> { ... };
// so that QueryInterface for IBehavior answers with the base (it is IBehavior at offset 0).
//
// A behaviour that chooses by method name keeps its methods in a table (behavior_methods.h):
//     std::optional<CMethodTable> CPort::Methods() const {
//         static constexpr SMethod kMethods[] = {{u"Open", MethodHandler<&CPort::OnOpen>}, ...};
//         return kMethods;
//     }
// and the base's Execute calls CallMethod (a behaviour that needs a lock around it, or answers an
// exception otherwise, overrides Execute around CallMethod). A name the table does not hold is
// reported once and answered with E_NOTIMPL; a name that reaches behaviours which do not all have
// it (a broadcast to every manager, a call the device manager makes to ports and devices alike) is
// a row with NothingToDo. Such a behaviour also answers IBehaviorMethods.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "framework/include/behavior.h"
#include "managers/core/behavior_methods.h"

// Capacity of each behaviour text: at most 259 characters and a terminator.
inline constexpr size_t kBehaviorTextSize = 260;

class CBehaviorBase : public IBehavior {
public:
    // CallMethod: the method of the behaviour's table (without a table every name is unknown). An
    // exception is reported (1012, with a ComError's result) and answered E_FAIL: a method that
    // failed never answers as if it had worked.
    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG hMainWindow, ULONG ulFlags) override;
    // Keeps a non-null application manager (no reference of its own); copies a non-null name and
    // type (cut cleanly to 259 characters).
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    HRESULT UnInitialize() override;
    // A 520-byte task-allocated copy of a non-empty text; otherwise *pBuff stays as it was.
    HRESULT GetMember(LPWSTR* pBuff, eBEHAVIOR_MEMBER eMember) override;
    // Copies a non-null text into the selected member (cut cleanly to 259 characters).
    HRESULT SetMember(LPWSTR pBuff, eBEHAVIOR_MEMBER eMember) override;
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    // -1 (eComponentUnknown).
    HRESULT GetID(int* iIdentifier) override;
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override;
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) override;
    // Writes nothing: every concrete behaviour answers with its own module's handle.
    HRESULT GetModule(ULONG* phModule) override;
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override;

    // The selected text (empty for a value outside the four).
    std::u16string_view Member(eBEHAVIOR_MEMBER eMember) const;

    // IBehaviorMethods for a behaviour that keeps a table, answered through the object's own
    // QueryInterface (com::Object asks its first base); null for any other interface.
    void* QueryFirstOther(REFIID riid);

    // A table row for a name the behaviour takes and has nothing to do for.
    static HRESULT NothingToDo(CBehaviorBase&, const SMethodCall&) { return S_OK; }

protected:
    CBehaviorBase() = default;
    virtual ~CBehaviorBase() = default;

    // The behaviour's methods, or none for a behaviour whose Execute chooses by itself (it then
    // answers no IBehaviorMethods).
    virtual std::optional<CMethodTable> Methods() const { return std::nullopt; }
    // Runs the handler the name selects in Methods(); a name it does not hold goes to
    // UnknownMethod.
    HRESULT CallMethod(LPWSTR pMethod, const SMethodCall& call);
    // A method name the behaviour does not hold: reported the first time (error 1012 with the name
    // and the behaviour's name), and E_NOTIMPL every time.
    HRESULT UnknownMethod(std::u16string_view method);

    // The text array selected by eMember, or null for a value outside the four.
    char16_t* MemberText(eBEHAVIOR_MEMBER eMember);
    const char16_t* MemberText(eBEHAVIOR_MEMBER eMember) const;

    IUnknown* m_piAppManager = nullptr;
    char16_t m_szName[kBehaviorTextSize] = {};
    char16_t m_szType[kBehaviorTextSize] = {};
    char16_t m_szProgID[kBehaviorTextSize] = {};
    char16_t m_szSchema[kBehaviorTextSize] = {};

private:
    // IBehaviorMethods as a part of the behaviour: its QueryInterface, AddRef and Release are the
    // behaviour's own.
    class CMethodsPart final : public IBehaviorMethods {
    public:
        explicit CMethodsPart(CBehaviorBase& owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_.QueryInterface(riid, ppv); }
        ULONG AddRef() override { return owner_.AddRef(); }
        ULONG Release() override { return owner_.Release(); }
        HRESULT HasMethod(LPWSTR pMethod, ULONG ulFlags) override;

    private:
        CBehaviorBase& owner_;
    };

    CMethodsPart m_methodsPart{*this};
    std::mutex m_unknownLock;
    std::set<std::u16string, std::less<>> m_unknownMethods;  // those reported already
};

// The handler of a table row: a member function HRESULT CClass::OnName(const SMethodCall&) of a
// class derived from CBehaviorBase.
template <typename>
struct MethodOwner;
template <typename Owner>
struct MethodOwner<HRESULT (Owner::*)(const SMethodCall&)> {
    using type = Owner;
};
template <auto Member>
HRESULT MethodHandler(CBehaviorBase& behaviour, const SMethodCall& call) {
    using Owner = typename MethodOwner<decltype(Member)>::type;
    return (static_cast<Owner&>(behaviour).*Member)(call);
}
