// A behaviour's methods as one table: every behaviour that chooses by method name keeps a table
// from names to handlers (SMethod), so that its Execute is a look-up, a name it does not hold is
// told (reported once, answered with a failure), and the managers can ask a behaviour whether it
// holds a task step's method before the step ever runs (IBehaviorMethods).
#pragma once

#include <span>
#include <string_view>

#include "platform/com/com.h"

class CBehaviorBase;

// The arguments of one Execute call, as a method's handler gets them.
struct SMethodCall {
    IUnknown* caller = nullptr;
    LONG* lSize1 = nullptr;
    BYTE* pData1 = nullptr;
    LONG* lSize2 = nullptr;
    BYTE* pData2 = nullptr;
    ULONG hMainWindow = 0;
    ULONG ulFlags = 0;
};

// One row of a behaviour's table: the method's name (compared exactly) and its handler, a member
// function of the behaviour given as MethodHandler<&CClass::OnName> (behavior_base.h).
struct SMethod {
    std::u16string_view name;
    HRESULT (*handler)(CBehaviorBase& behaviour, const SMethodCall& call);
};
using CMethodTable = std::span<const SMethod>;

// The row a name selects, or null.
inline const SMethod* FindMethod(CMethodTable table, std::u16string_view name) {
    for (const SMethod& method : table)
        if (method.name == name) return &method;
    return nullptr;
}

// What a behaviour's Execute holds, asked without running anything. The managers ask it of every
// task step they load, so that a step naming a method its behaviour does not have is told when
// the project loads, not first when the step runs. A behaviour that keeps no table does not answer
// this interface.
struct IBehaviorMethods : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("3CD60E99-2788-4F22-8C68-89C8BBBEB7C9");

    // S_OK when Execute holds the method, S_FALSE when it does not. With kReportUnknownMethod in
    // ulFlags a name it does not hold is reported as Execute reports it (once for each name).
    virtual HRESULT HasMethod(LPWSTR pMethod, ULONG ulFlags) = 0;

protected:
    ~IBehaviorMethods() = default;
};

inline constexpr ULONG kReportUnknownMethod = 1;
