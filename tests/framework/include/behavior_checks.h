// Checks shared by the tests of behaviours that keep the default bodies.
#pragma once

#include <gtest/gtest.h>

#include "framework/include/behavior.h"

namespace velmora::test {

// The operations with nothing to return succeed and leave every output as the caller set it.
inline void ExpectOutputsUntouched(IBehavior* b) {
    int count = 42;
    LPWSTR list = reinterpret_cast<LPWSTR>(0x1);
    EXPECT_EQ(b->GetPublicationList(&count, &list), S_OK);
    EXPECT_EQ(b->GetSubscriptionList(&count, &list), S_OK);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(list, reinterpret_cast<LPWSTR>(0x1));

    ULONG module = 0xABCD;
    EXPECT_EQ(b->GetModule(&module), S_OK);
    EXPECT_EQ(module, 0xABCDu);

    LONG size = 3;
    BYTE* data = nullptr;
    LPWSTR schema = nullptr;
    EXPECT_EQ(b->GetConfiguration(&size, &data, &schema), S_OK);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(schema, nullptr);

    // A behaviour with no method of its own holds no name: the call fails.
    char16_t method[] = u"AnyMethod";
    EXPECT_EQ(b->Execute(method, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), E_NOTIMPL);
    EXPECT_EQ(b->SendEvent(0, nullptr, nullptr, nullptr, nullptr, 21), S_OK);
    EXPECT_EQ(b->UnInitialize(), S_OK);
}

}  // namespace velmora::test
