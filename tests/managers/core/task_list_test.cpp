/*
 * Checks the containers that hold a manager's tasks and the entry that calls one behaviour. A map
 * leads from a task name to a shared list, a list holds entries in step order, and an entry passes
 * a call on to its behaviour. The first tests pin down lookups, refusals and null handling. The
 * later ones use several threads, to show that behaviours run one at a time and that the map can
 * be walked while it is rebuilt.
 */
#include "managers/core/task_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync/sync.h"
#include "tests/managers/core/fake_behavior.h"

using velmora::com::ComPtr;
using velmora::com::MakeObject;
using velmora::test::FakeBehavior;

// A list that was given no type says "General". The first index past the end gives null, so a
// walker may stop on null instead of asking for the count.
TEST(TaskList, EntriesKeepTheirOrderAndAnIndexAtTheCountGivesNull) {
    auto behavior = MakeObject<FakeBehavior>();
    CTaskList list;
    EXPECT_EQ(list.GetTaskType(), u"General");
    EXPECT_TRUE(list.AddEntry(behavior.Get(), u"First"));
    EXPECT_TRUE(list.AddEntry(behavior.Get(), u"Second", u"p1", nullptr));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetEntry(0)->GetMethod(), u"First");
    EXPECT_EQ(list.GetEntry(1)->GetMethod(), u"Second");
    EXPECT_EQ(list.GetEntry(2), nullptr);
    EXPECT_EQ(list.GetEntry(1)->GetParam1(), std::u16string_view(u"p1"));
    // A parameter passed as null and one left out both read back as null, not as an empty string.
    EXPECT_EQ(list.GetEntry(1)->GetParam2(), nullptr);
    EXPECT_EQ(list.GetEntry(0)->GetParam1(), nullptr);
}

TEST(TaskMap, LookupsAreExactAndDuplicatesAreRefused) {
    auto behavior = MakeObject<FakeBehavior>();
    CTaskMap map;
    std::u16string name = u"unchanged";
    // With no task at the index the name must stay as it was, which is why it starts with a value
    // that can be recognised.
    EXPECT_EQ(map.GetAt(0, &name), nullptr);
    EXPECT_EQ(name, u"unchanged");

    // The map and the caller share the list; this reference is used again at the end, after the
    // map has been emptied.
    auto first = map.Add(u"Task");
    ASSERT_NE(first, nullptr);
    first->AddEntry(behavior.Get(), u"Run");
    // A second task of the same name is refused, and the first keeps its steps.
    EXPECT_EQ(map.Add(u"Task"), nullptr);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.Find(u"Task"), first);
    EXPECT_EQ(map.Find(u"Task")->GetCount(), 1u);
    // Names differ by case, so neither "task" nor "TASK" finds "Task".
    EXPECT_EQ(map.Find(u"task"), nullptr);
    EXPECT_EQ(map.Find(u"TASK"), nullptr);

    ASSERT_NE(map.Add(u"Alpha"), nullptr);
    // Indexes follow the sorted names, not the order of adding: "Alpha" is added last and takes
    // index 0, which moves "Task" to 1. An index is therefore good just until the next change of
    // the map.
    EXPECT_EQ(map.GetAt(0, &name), map.Find(u"Alpha"));
    EXPECT_EQ(name, u"Alpha");
    EXPECT_EQ(map.GetAt(1, &name), first);
    EXPECT_EQ(name, u"Task");
    EXPECT_EQ(map.GetAt(2, &name), nullptr);

    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    // A holder of a list keeps it after the map let go.
    EXPECT_EQ(first->GetCount(), 1u);
}

// The caller passes null for the method and both sizes. The behaviour must get an empty method
// name and sizes it can read, here 0, so that it need not check the pointers.
TEST(BehaviorEntry, ExecuteNeverPassesANullMethodOrSize) {
    auto behavior = MakeObject<FakeBehavior>();
    CBehaviorEntry entry(behavior.Get(), u"");
    BYTE byte = 7;
    EXPECT_EQ(entry.Execute(nullptr, nullptr, nullptr, &byte, nullptr, nullptr, 0x1234, 1), S_OK);
    auto calls = behavior->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, u"");
    EXPECT_EQ(calls[0].size1, 0);
    EXPECT_EQ(calls[0].size2, 0);
    EXPECT_EQ(calls[0].hMainWindow, 0x1234u);
    EXPECT_EQ(calls[0].flags, 1u);
}

// The result steers the chain, so the success codes with a meaning of their own must not be
// flattened to S_OK, nor a failure be swallowed.
TEST(BehaviorEntry, ExecuteHandsTheCalleesResultBack) {
    for (HRESULT result : {S_OK, kExecuteEndChain, kExecuteKeepCaller, E_FAIL}) {
        auto behavior = MakeObject<FakeBehavior>([result](auto&&...) { return result; });
        CBehaviorEntry entry(behavior.Get(), u"M");
        LONG size = 0;
        EXPECT_EQ(entry.Execute(const_cast<LPWSTR>(u"M"), nullptr, &size, nullptr, &size, nullptr, 0, 0), result);
    }
}

// Two threads calling Execute through entries of one deliverable never run inside two behaviours
// at once, while a behaviour that calls another entry on its own thread is not blocked.
TEST(BehaviorEntry, ExecuteRunsOneAtATimeButIsReentrant) {
    // inside counts the threads now within the outer behaviour and most keeps the highest count
    // seen. Without the lock, two threads could meet there and most would reach 2.
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> nested{0};
    auto inner = MakeObject<FakeBehavior>([&](auto&&...) {
        ++nested;
        return S_OK;
    });
    CBehaviorEntry innerEntry(inner.Get(), u"Inner");
    auto outer = MakeObject<FakeBehavior>([&](auto&&...) {
        const int now = ++inside;
        int seen = most.load();
        // Raises most to now without losing a higher value from another thread. A failed exchange
        // reloads seen, so the loop ends once the value is stored or a value at least as high is
        // already there.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Offers the other thread a chance to run while this one is inside, which makes a missing
        // lock more likely to show.
        std::this_thread::yield();
        LONG size = 0;
        // Called on a thread that is already inside an Execute. A lock that the same thread could
        // not take twice would hang here.
        innerEntry.Execute(const_cast<LPWSTR>(u"Inner"), nullptr, &size, nullptr, &size, nullptr, 0, 0);
        --inside;
        return S_OK;
    });
    // Two separate entries for one behaviour: the exclusion has to reach across entries, so a lock
    // held in each entry would not be enough.
    CBehaviorEntry a(outer.Get(), u"A"), b(outer.Get(), u"B");

    constexpr int kRounds = 200;
    auto run = [](CBehaviorEntry& entry) {
        for (int i = 0; i < kRounds; ++i) {
            LONG size = 0;
            entry.Execute(const_cast<LPWSTR>(u"Go"), nullptr, &size, nullptr, &size, nullptr, 0, 0);
        }
    };
    std::thread t1(run, std::ref(a)), t2(run, std::ref(b));
    t1.join();
    t2.join();
    EXPECT_EQ(most.load(), 1);
    // Each of the two threads makes 200 outer calls and each of those makes one inner call, so 400
    // in all.
    EXPECT_EQ(nested.load(), 2 * kRounds);
}

// Walkers of the map and a thread that rebuilds it at the same time: every walk sees whole lists.
TEST(TaskMap, SnapshotsStaySafeWhileTheMapChanges) {
    auto behavior = MakeObject<FakeBehavior>();
    CTaskMap map;
    std::atomic<bool> done{false};
    // The sole writer: it empties the map and refills it with T0 to T4, 300 times. As the names
    // are gone after Clear, no Add is refused as a duplicate. A list is in the map before its step
    // is added, so a reader may meet it while it is still empty.
    std::thread writer([&] {
        for (int round = 0; round < 300; ++round) {
            map.Clear();
            for (int t = 0; t < 5; ++t) {
                auto list = map.Add(velmora::text::Format(u"T%d", t));
                list->AddEntry(behavior.Get(), u"Step");
            }
        }
        done = true;
    });
    std::vector<std::thread> readers;
    std::atomic<size_t> walked{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                // The snapshot lives until the loop ends and keeps its lists alive, even when the
                // writer clears the map in the meantime. How many lists it holds depends on the
                // moment it was taken.
                for (const auto& [name, list] : map.GetSnapshot()) {
                    EXPECT_FALSE(name.empty());
                    for (size_t i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetEntry(i)->GetMethod(), u"Step");
                    ++walked;
                }
                std::u16string name;
                // Each call looks at the map as it is at that moment, so the walk may skip or
                // repeat tasks. It ends at the first index that has none.
                for (size_t i = 0; map.GetAt(i, &name); ++i) {
                }
            }
        });
    }
    writer.join();
    for (auto& r : readers) r.join();
    // The last round ends with five tasks added and no Clear after it, so the final count is fixed
    // however the threads interleaved.
    EXPECT_EQ(map.GetCount(), 5u);
}
