/*
 * Checks the order in which the error queue gives records back and that it keeps none alive
 * afterwards. Both tests compare the static live-record count with a value read earlier, so only
 * differences matter.
 */
#include "managers/faults/error_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<CErrorRecord> Record(DWORD priority, const char16_t* message) {
    ERROR_INFO info{};
    info.dwPriority = priority;
    info.dwType = 4;
    info.bstrModuleName = SysAllocString(u"module");
    info.bstrMsg = SysAllocString(message);
    return std::make_unique<CErrorRecord>(info);
}

}  // namespace

TEST(ErrorQueue, TheSmallestPriorityLeavesFirstAndEqualOnesInArrivalOrder) {
    CErrorQueue queue;
    // Null from an empty queue is also what ends the draining loop below.
    EXPECT_EQ(queue.Pop(), nullptr);
    const int32_t before = CErrorRecord::LiveCount();
    struct Case {
        DWORD priority;
        const char16_t* message;
    };
    // 0xFFFFFFFF must leave last: compared as a signed number it would be -1 and come out first.
    const Case pushed[] = {{2, u"high"}, {0, u"low a"}, {1, u"medium"}, {0, u"low b"}, {0xFFFFFFFFu, u"odd"},
                           {0, u"low c"}};
    for (const auto& c : pushed) queue.Push(Record(c.priority, c.message));
    EXPECT_EQ(queue.Size(), 6u);
    EXPECT_EQ(CErrorRecord::LiveCount(), before + 6);

    // Each popped record dies at the end of its pass, so its text is copied out first.
    std::vector<std::u16string> order;
    while (auto record = queue.Pop()) order.emplace_back(record->Info().bstrMsg);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"low a", u"low b", u"low c", u"medium", u"high", u"odd"}));
    EXPECT_EQ(CErrorRecord::LiveCount(), before);
}

TEST(ErrorQueue, ARecordHandsItsWholeInfoAsBytesAndClearDropsEverything) {
    CErrorQueue queue;
    auto record = Record(1, u"text");
    const auto bytes = record->Bytes();
    ASSERT_EQ(bytes.size(), sizeof(ERROR_INFO));
    // Compares the string's address, not its characters.
    EXPECT_EQ(reinterpret_cast<const ERROR_INFO*>(bytes.data())->bstrMsg, record->Info().bstrMsg);

    // Already counts the first record: one more is pushed, two are dropped, leaving one fewer.
    const int32_t before = CErrorRecord::LiveCount();
    queue.Push(std::move(record));
    queue.Push(Record(0, u"other"));
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(CErrorRecord::LiveCount(), before - 1);
}
