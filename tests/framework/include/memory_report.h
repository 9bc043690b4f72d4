// What a method reports of memory refused inside it (tools/allocations refuses it in a test): one
// report, with the method's error text, E_OUTOFMEMORY, a Memory failure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "framework/include/behavior.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tools/allocations/refuse_allocations.h"

namespace velmora::test {

// What a behaviour answers an event that carries a name, sent with the sending thread's first
// allocation refused.
inline HRESULT SendNameRefused(IBehavior& behavior, ULONG code, std::u16string name) {
    int length = static_cast<int>(name.size());
    RefuseNext refuse(1);
    return behavior.SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(name.data()), nullptr, code);
}

inline void ExpectOneMemoryReport(const FakeErrorManager& errors, std::u16string_view message) {
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, message);
    EXPECT_EQ(reports[0].hr, E_OUTOFMEMORY);
    EXPECT_EQ(reports[0].type, ULONG(velmora::framework::kTypeMemory));
}

}  // namespace velmora::test
