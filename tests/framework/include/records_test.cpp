#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/include/records.h"

using velmora::com::BStr;
using velmora::com::Variant;
using namespace velmora::framework;

namespace {

size_t bytesHeld(const VARIANT& v) {
    return velmora::com::SafeArrayElementCount(v.parray) * v.parray->cbElements;
}

}  // namespace

TEST(BuildArray, ZeroBytesGiveAnEmptyArrayThatRestoresToNothing) {
    Variant v;
    ASSERT_TRUE(BuildArray(nullptr, 0, v.Get()));
    ASSERT_EQ(v.Type(), VT_ARRAY | VT_UI1);
    ASSERT_NE(v.Get()->parray, nullptr);
    EXPECT_EQ(bytesHeld(*v.Get()), 0u);
    EXPECT_TRUE(RestoreArray(v.Get(), nullptr, 0));
    EXPECT_EQ(v.Type(), VT_EMPTY);
}

TEST(BuildArray, CopiesTheCallersBytesIntoAnArrayOfItsOwn) {
    std::vector<unsigned char> source = {1, 2, 3, 4, 5};
    Variant v;
    ASSERT_TRUE(BuildArray(source.data(), static_cast<LONG>(source.size()), v.Get()));
    source.assign(source.size(), 0xEE);  // the caller's bytes stay the caller's
    std::vector<unsigned char> out(5, 0);
    ASSERT_TRUE(RestoreArray(v.Get(), out.data(), 5));
    EXPECT_EQ(out, (std::vector<unsigned char>{1, 2, 3, 4, 5}));
    EXPECT_EQ(v.Type(), VT_EMPTY);
}

TEST(BuildArray, RefusesUnusableArgumentsAndLeavesTheVariantEmpty) {
    unsigned char byte = 7;
    Variant v;
    EXPECT_FALSE(BuildArray(&byte, -1, v.Get()));
    EXPECT_EQ(v.Type(), VT_EMPTY);
    EXPECT_FALSE(BuildArray(nullptr, 4, v.Get()));
    EXPECT_EQ(v.Type(), VT_EMPTY);
    EXPECT_FALSE(BuildArray(&byte, 1, nullptr));
}

// Every case ends with an empty variant, whatever it held and whether the restore succeeded.
TEST(RestoreArray, CasesAlwaysLeaveTheVariantEmpty) {
    struct Case {
        const char* name;
        void (*fill)(VARIANT&);
        LONG size;
        BOOL result;
        std::vector<unsigned char> expected;  // the destination afterwards (starts as 0xAA x 6)
    };
    auto bytes = [](VARIANT& v) {
        const unsigned char data[] = {10, 20, 30, 40};
        ASSERT_TRUE(BuildArray(data, 4, &v));
    };
    const std::vector<unsigned char> untouched(6, 0xAA);
    const Case cases[] = {
        {"whole array", bytes, 4, TRUE, {10, 20, 30, 40, 0xAA, 0xAA}},
        {"part of the array", bytes, 2, TRUE, {10, 20, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"more than the array holds", bytes, 6, FALSE, untouched},
        {"negative size", bytes, -1, FALSE, untouched},
        {"a BSTR", [](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = SysAllocString(u"not an array"); }, 4, FALSE,
         untouched},
        {"an integer", [](VARIANT& v) { v.vt = VT_I4; v.lVal = 0x01020304; }, 4, FALSE, untouched},
        {"an empty variant", [](VARIANT&) {}, 0, FALSE, untouched},
        {"an array of another type",
         [](VARIANT& v) { v.vt = VT_ARRAY | VT_I4; v.parray = SafeArrayCreateVector(VT_I4, 0, 2); }, 4, FALSE,
         untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT v;
        VariantInit(&v);
        c.fill(v);
        std::vector<unsigned char> out(6, 0xAA);
        EXPECT_EQ(RestoreArray(&v, out.data(), c.size), c.result);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(v.vt, VT_EMPTY);  // what it held is freed (the leak checker would see a BSTR or array left)
    }
    EXPECT_FALSE(RestoreArray(nullptr, nullptr, 0));
}

namespace {

BSTR text(const char16_t* s) { return SysAllocString(s); }

// One task with two steps, each with publications, subscriptions and configuration, as the
// set-up loader builds them.
S_TASK* makeTasks(size_t count) {
    auto* tasks = AllocRecordArray<S_TASK>(count);
    for (size_t t = 0; t < count; ++t) {
        S_TASK& task = tasks[t];
        task.m_bstrName = text(u"ProcessData");
        task.m_bstrManager = text(u"DeviceManager");
        task.m_usNumMethods = 2;
        task.m_pMethods = AllocRecordArray<S_METHOD>(2);
        for (int m = 0; m < 2; ++m) {
            S_METHOD& step = task.m_pMethods[m];
            step.m_bstrId = text(u"PORT1");
            step.m_bstrExecute = text(u"ProcessRxData");
            step.m_bstrName = text(u"Port");
            step.m_bstrParam1 = m == 0 ? text(u"p1") : nullptr;
            step.m_usNumPublication = 1;
            step.m_pPublication = AllocRecordArray<S_MEMORYTYPE>(1);
            step.m_pPublication[0] = {text(u"RxData"), text(u"List"), 100};
            step.m_usNumSubscription = 1;
            step.m_pSubscription = AllocRecordArray<S_MEMORYTYPE>(1);
            step.m_pSubscription[0] = {text(u"TxData"), nullptr, 0};
            step.m_usNumParameter = 2;
            step.m_pConfiguration = AllocRecordArray<S_PARAMETER>(2);
            step.m_pConfiguration[0] = {nullptr, text(u"9600")};
            step.m_pConfiguration[1] = {text(u"Parity"), text(u"0")};
        }
    }
    return tasks;
}

}  // namespace

TEST(TaskRecords, TravelAsTheOuterImageAndAreFreedDeeplyByTheReceiver) {
    S_TASK* produced = makeTasks(3);
    Variant v;
    ASSERT_TRUE(BuildRecords(std::span<const S_TASK>(produced, 3), v.Get()));
    CoTaskMemFree(produced);  // the producer keeps nothing else

    auto received = RestoreRecords<S_TASK>(v.Get(), 3, static_cast<int>(3 * sizeof(S_TASK)));
    ASSERT_TRUE(received);
    ASSERT_EQ(received->size(), 3u);
    const S_METHOD& step = (*received)[2].m_pMethods[1];
    EXPECT_EQ(std::u16string_view(step.m_pPublication[0].m_bstrName), u"RxData");
    EXPECT_EQ(step.m_pPublication[0].m_ulSize, 100u);
    EXPECT_EQ(step.m_bstrParam1, nullptr);
    EXPECT_EQ(std::u16string_view(step.m_pConfiguration[1].m_bstrName), u"Parity");

    FreeRecords(std::span<S_TASK>(*received));  // the leak checker holds us to "every inner block"
    EXPECT_EQ((*received)[0].m_pMethods, nullptr);
    EXPECT_EQ((*received)[0].m_usNumMethods, 0);
}

TEST(TaskRecords, RestoreRefusesASizeThatDoesNotMatchTheCount) {
    S_TASK* produced = makeTasks(1);
    Variant v;
    ASSERT_TRUE(BuildRecords(std::span<const S_TASK>(produced, 1), v.Get()));
    // Two records claimed from an image of one: refused, variant emptied, nothing copied.
    EXPECT_FALSE(RestoreRecords<S_TASK>(v.Get(), 2, static_cast<int>(2 * sizeof(S_TASK))));
    EXPECT_EQ(v.Type(), VT_EMPTY);
    FreeRecordArray(produced, 1);

    Variant w;
    S_TASK none{};
    ASSERT_TRUE(BuildRecords(std::span<const S_TASK>(&none, 1), w.Get()));
    EXPECT_FALSE(RestoreRecords<S_TASK>(w.Get(), 1, 7));
    EXPECT_EQ(w.Type(), VT_EMPTY);
}

TEST(ComponentAndDefaultRecords, FreeDeeplyIncludingEmptyBlocksAndZeroRecords) {
    auto* components = AllocRecordArray<S_COMPONENTS>(2);
    components[0].m_usNumParameters = 2;
    components[0].m_pParameter = AllocRecordArray<S_PARAMETER>(2);
    components[0].m_pParameter[0].m_bstrValue = text(u"TAVO_Faults.ErrorManager.1");
    components[0].m_pParameter[1].m_bstrValue = text(u"ErrorManager.xml");
    // A count of 0 may come with an empty block.
    components[1].m_pParameter = static_cast<S_PARAMETER*>(CoTaskMemAlloc(0));
    FreeRecordArray(components, 2);

    S_DEFAULTS defaults{};
    defaults.m_usNumDefaults = 3;
    defaults.m_pVariable = AllocRecordArray<S_VARIABLE>(3);
    defaults.m_pVariable[2].m_iVariable = -5;
    FreeRecord(defaults);
    EXPECT_EQ(defaults.m_pVariable, nullptr);

    S_TASK zero{};
    FreeRecord(zero);  // a zero-filled record frees nothing and does not fail
}
