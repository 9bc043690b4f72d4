// The five managers by their fixed names, and the method by which a task step posts a task to one:
// what the managers' loading and the check of a project's wiring both read a step by.
#pragma once

#include <array>
#include <string_view>

#include "framework/include/behavior.h"

// The method by which a task step posts a task to a manager (the task's name its first parameter).
inline constexpr std::u16string_view kSetTaskMethod = u"SetTask";

// The index of a manager by its fixed name ("ErrorManager" 0 ... "UIManager" 4), or
// eComponentUnknown.
constexpr eCOMPONENT_TYPE ManagerIdFromName(std::u16string_view name) {
    constexpr std::array<std::u16string_view, 5> names = {u"ErrorManager", u"RuntimeManager", u"DeviceManager",
                                                          u"CommandManager", u"UIManager"};
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<eCOMPONENT_TYPE>(i);
    return eComponentUnknown;
}
