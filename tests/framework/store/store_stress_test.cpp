// Eight threads at once adding, reading (through copies), updating, emptying, clearing and
// destroying arrays: the store must stay consistent and every message it hands out intact. Runs
// under ThreadSanitizer and AddressSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "framework/store/memory_manager.h"

using velmora::store::MakeMessage;
using velmora::store::MessagePtr;

namespace {

constexpr const char16_t* kLists[] = {u"Ensembles", u"Results", u"Status"};
constexpr const char16_t* kQueues[] = {u"RxData", u"TxData"};

// Every payload is `n` bytes of the value n - 1, so a torn or freed payload shows.
MessagePtr pattern(std::mt19937& rng) {
    // Sizes run from 1 to 64 and values from 0 to 63, so the value fits a byte and can be worked
    // out again from the size alone.
    const ULONG n = 1 + rng() % 64;
    std::vector<BYTE> bytes(n, static_cast<BYTE>(n - 1));
    return MakeMessage(bytes.data(), n, n);
}

// Null counts as intact, because a slot may be empty when another thread has just cleared it. A
// message without size or data is damage, since pattern never makes one.
bool intact(const CMessage* m) {
    if (!m) return true;
    if (m->m_ulSize == 0 || !m->m_pData) return false;
    for (ULONG i = 0; i < m->m_ulSize; ++i)
        if (m->m_pData[i] != m->m_ulSize - 1) return false;
    return true;
}

}  // namespace

TEST(StoreStress, EightThreadsAddReadClearAndDestroyConcurrently) {
    CMemoryManager store;
    for (auto* name : kLists) ASSERT_TRUE(store.CreateMessageArray(u"List", name, 8));
    for (auto* name : kQueues) ASSERT_TRUE(store.CreateMessageArray(u"Queue", name, 0));

    std::atomic<int> damaged{0};
    std::atomic<int> reads{0};
    // Each thread has its own generator, so its sequence of operations repeats from run to run;
    // only the interleaving varies.
    auto worker = [&](unsigned seed) {
        std::mt19937 rng(seed);
        CMemoryManager* s = &store;
        for (int i = 0; i < 4000; ++i) {
            const char16_t* list = kLists[rng() % 3];
            const char16_t* queue = kQueues[rng() % 2];
            // The number of case labels sets the weights: 4 in 16 steps add to a list, 2 in 16 to
            // a queue, so adds keep refilling what the rarer steps empty.
            switch (rng() % 16) {
                case 0: case 1: case 2: case 3: {
                    MessagePtr m = pattern(rng);
                    // The store owns the message only if it accepts it. Releasing after a refusal
                    // would leak it; not releasing after success would free it twice.
                    if (s->AddMessage(list, m.get())) m.release();
                    break;
                }
                case 4: case 5: {
                    MessagePtr m = pattern(rng);
                    if (s->AddMessage(queue, m.get())) m.release();
                    break;
                }
                case 6: case 7: case 8: {
                    // The copy belongs to this thread, so it can be checked while others change or
                    // remove the original. Indexes 0 to 7 match the list limit of 8.
                    MessagePtr copy = s->CopyMessage(list, rng() % 8);
                    if (!intact(copy.get())) ++damaged;
                    ++reads;
                    break;
                }
                case 9: {
                    MessagePtr copy = s->CopyLastMessage(rng() % 2 ? list : queue);
                    if (!intact(copy.get())) ++damaged;
                    ++reads;
                    break;
                }
                case 10: {
                    MessagePtr taken(s->GetMessageW(queue, 0, true));  // handed over
                    if (!intact(taken.get())) ++damaged;
                    break;
                }
                case 11: {
                    MessagePtr m = pattern(rng);
                    // Unlike with an add, m keeps its message, which is freed at the end of the
                    // block whatever the store did.
                    s->UpdateMessage(list, rng() % 8, m.get());
                    break;
                }
                case 12:
                    if (s->GetSize(list) > 8) ++damaged;
                    s->GetLastMsgIdentifier(queue);
                    break;
                case 13:
                    s->EmptyMessageArray(rng() % 2 ? list : queue);
                    break;
                case 14:
                    // Happens in 1 of 128 steps, about 31 times per thread, so that arrays have
                    // time to fill in between. Clear below is equally rare.
                    if (rng() % 8 == 0) s->DestroyMessageArray(rng() % 2 ? list : queue);
                    break;
                case 15: {
                    if (rng() % 8 == 0) s->Clear();
                    char16_t name[CMemoryManager::kArrayNameBuffer];
                    // With five arrays, index 5 asks for one past the last.
                    s->GetMessageArrayName(static_cast<int>(rng() % 6), name);
                    ULONG max = 0;
                    char16_t type[CMemoryManager::kArrayTypeBuffer];
                    s->GetMaxSizeAndType(list, max, type);
                    s->CreateMessageArray(u"List", list, 8);  // always refused: the name exists
                    break;
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) threads.emplace_back(worker, 1000 + t);
    // All threads must have ended before the counters are judged and before the store they point
    // to goes away.
    for (auto& t : threads) t.join();

    EXPECT_EQ(damaged.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // Destroying and clearing must leave all five arrays registered, although both ran many times.
    EXPECT_EQ(store.GetNmbOfMessageArrays(), 5u);
    store.Clear();
    for (auto* name : kLists) EXPECT_EQ(store.GetSize(name), 0u);
}
