/*
 * Checks CMemoryManager, a store of named lists and queues, with messages built by MakeMessage.
 * Most tests create their arrays and then give run() a table of steps that work one after another
 * on the same store, so a step's expected number depends on the steps above it. Results are folded
 * into one int64_t: a message's first payload byte, a size, a flag, or several of these packed
 * into decimal digits. Ownership follows the kind of array: a list lends its messages, while a
 * queue read with removal hands the message to the caller, who must delete it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "framework/store/memory_manager.h"

using velmora::store::MakeMessage;
using velmora::store::MessagePtr;

namespace {

// A message whose one-byte payload is its value.
MessagePtr message(int value) {
    // The cast keeps the low 8 bits, so a value comes back unchanged only from 0 to 255: 40 reads
    // as 40, 256 would read as 0.
    const BYTE b = static_cast<BYTE>(value);
    return MakeMessage(&b, 1);
}

// Adds a message of that value; the store owns it when it was taken, else it is deleted here.
bool add(CMemoryManager& s, const char16_t* name, int value) {
    // The store gets the bare pointer while m still owns it, and m lets go only after a true
    // result. Released earlier, a refused message would leak; not released, the message would be
    // deleted here while the store still holds it.
    MessagePtr m = message(value);
    if (!s.AddMessage(name, m.get())) return false;
    m.release();
    return true;
}

// The value of a lent message, -1 for none.
int64_t value(const CMessage* m) { return m && m->m_pData ? m->m_pData[0] : -1; }
// The value of a handed-over message (deleted here), -1 for none.
int64_t taken(CMessage* m) {
    MessagePtr owned(m);
    return value(owned.get());
}

// Gives a marker that is no type name when the store refuses. max is written only on success, so
// after a refusal the caller's variable keeps what it had.
std::u16string typeOf(CMemoryManager& s, const char16_t* name, ULONG* max = nullptr) {
    char16_t type[CMemoryManager::kArrayTypeBuffer] = u"?";
    ULONG m = 12345;
    if (!s.GetMaxSizeAndType(name, m, type)) return u"<none>";
    if (max) *max = m;
    return type;
}

// The buffer is prefilled, so a call that writes nothing shows up as the unchanged text.
std::u16string nameAt(CMemoryManager& s, int index) {
    char16_t buffer[CMemoryManager::kArrayNameBuffer] = u"untouched";
    s.GetMessageArrayName(index, buffer);
    return buffer;
}

class StoreTest : public ::testing::Test {
protected:
    // The store's state is the process's: every test starts and ends with a fresh instance.
    void TearDown() override { store.reset(); }
    std::unique_ptr<CMemoryManager> store = std::make_unique<CMemoryManager>();
};

// One call on the store and the number it must give. A bool result becomes 1 or 0, so a step
// expecting false cannot be told from one expecting 0.
struct Step {
    const char* what;
    std::function<int64_t(CMemoryManager&)> op;
    int64_t expected;
};

// EXPECT_EQ does not stop the loop: later steps still run on the state a failed one left, so the
// first failure is the one to read.
void run(CMemoryManager& s, const std::vector<Step>& steps) {
    for (const auto& step : steps) EXPECT_EQ(step.op(s), step.expected) << step.what;
}

}  // namespace

// A producer's message holds its own copy of the bytes; one made without bytes holds zeros of that
// size (a payload filled in afterwards must not show what the heap held before).
TEST(StoreMessage, HoldsACopyOfItsBytesOrZerosWithoutThem) {
    for (const ULONG size : {1u, 63u, 4096u, 65536u}) {
        std::vector<BYTE> bytes(size);
        // 7 is odd, so the low byte of i * 7 takes 256 different values before it repeats. The
        // pattern starts 0xA5, 0xA2 and would show bytes that were shifted or cut off.
        for (ULONG i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(0xA5 ^ (i * 7));
        {
            // a freed block of that size, full of bytes, for the next allocation to come from
            auto dirty = std::make_unique<BYTE[]>(size);
            // If the freed block held zeros, a payload left unfilled could pass by chance. The
            // allocator may hand this block out again but need not, so a pass is no proof.
            std::fill_n(dirty.get(), size, BYTE{0xEE});
        }
        const MessagePtr zeros = MakeMessage(nullptr, size, 7);
        ASSERT_TRUE(zeros && zeros->m_pData) << size;
        EXPECT_EQ(zeros->m_ulSize, size);
        EXPECT_EQ(std::vector<BYTE>(zeros->m_pData, zeros->m_pData + size), std::vector<BYTE>(size, 0)) << size;
        const MessagePtr copy = MakeMessage(bytes.data(), size, 9);
        ASSERT_TRUE(copy && copy->m_pData) << size;
        EXPECT_NE(copy->m_pData, bytes.data());
        EXPECT_EQ(copy->m_ulTime, 9u);
        EXPECT_EQ(std::vector<BYTE>(copy->m_pData, copy->m_pData + copy->m_ulSize), bytes) << size;
    }
}

// Five creations succeed: the empty name, L3, Q5, l0 and the 255-character name, in index order,
// which puts the long name at index 4. The type is accepted in lower case and as the single letter
// q, and is reported back as List or Queue.
TEST_F(StoreTest, CreatingArrays) {
    // 255 characters plus the terminator fill a buffer of 256. One more would not fit, and the
    // store refuses such a name at creation instead of cutting it.
    const std::u16string name255(255, u'n'), name256(256, u'n');
    run(*store, {
        {"list", [](auto& s) { return s.CreateMessageArray(u"List", u"L3", 3); }, true},
        {"existing name", [](auto& s) { return s.CreateMessageArray(u"List", u"L3", 5); }, false},
        {"existing name, other type", [](auto& s) { return s.CreateMessageArray(u"Queue", u"L3", 0); }, false},
        {"lower-case list", [](auto& s) { return s.CreateMessageArray(u"list", u"l0", 0); }, true},
        {"lower-case queue", [](auto& s) { return s.CreateMessageArray(u"q", u"Q5", 5); }, true},
        {"unknown type", [](auto& s) { return s.CreateMessageArray(u"Stack", u"S", 1); }, false},
        {"empty type", [](auto& s) { return s.CreateMessageArray(u"", u"S", 1); }, false},
        {"255 characters", [&](auto& s) { return s.CreateMessageArray(u"List", name255.c_str(), 1); }, true},
        {"256 characters refused", [&](auto& s) { return s.CreateMessageArray(u"List", name256.c_str(), 1); }, false},
        {"empty name", [](auto& s) { return s.CreateMessageArray(u"List", u"", 1); }, true},
        {"empty name listed, not named", [](auto& s) { char16_t b[256] = u"x"; return s.GetMessageArrayName(0, b) || b[0] != u'x'; }, false},
        {"null name", [](auto& s) { return s.CreateMessageArray(u"List", nullptr, 1); }, false},
        {"null type", [](auto& s) { return s.CreateMessageArray(nullptr, u"T", 1); }, false},
        {"count", [](auto& s) { return int64_t(s.GetNmbOfMessageArrays()); }, 5},
        {"kind unchanged by refusal", [](auto& s) { return typeOf(s, u"L3") == u"List"; }, true},
        {"zero maximum kept", [](auto& s) { ULONG m; return typeOf(s, u"l0", &m) == u"List" && m == 0; }, true},
        {"queue maximum kept", [](auto& s) { ULONG m; return typeOf(s, u"Q5", &m) == u"Queue" && m == 5; }, true},
        {"null type buffer", [](auto& s) { ULONG m; return s.GetMaxSizeAndType(u"L3", m, nullptr); }, false},
        {"unknown name type", [](auto& s) { return typeOf(s, u"nope") == u"<none>"; }, true},
    });
    // The longest name comes back whole and terminated.
    EXPECT_EQ(nameAt(*store, 4), name255);
}

TEST_F(StoreTest, ListsKeepTheNewestAndLendByIndex) {
    store->CreateMessageArray(u"List", u"L3", 3);
    // A maximum of 0 does not mean unlimited for a list: it acts as 1, so after 7 and 8 only 8 is
    // held.
    store->CreateMessageArray(u"List", u"L0", 0);
    // Adding 1 to 5 drops 1 and 2, so index 0 is 3 and index 2 is 5, while the added count goes on
    // to 5. Reads use value() and not taken(), even with the remove flag set, because the list
    // still owns what it lends; deleting it here would free it twice.
    run(*store, {
        {"add 1", [](auto& s) { return add(s, u"L3", 1); }, true},
        {"add 2", [](auto& s) { return add(s, u"L3", 2); }, true},
        {"add 3", [](auto& s) { return add(s, u"L3", 3); }, true},
        {"add 4", [](auto& s) { return add(s, u"L3", 4); }, true},
        {"add 5", [](auto& s) { return add(s, u"L3", 5); }, true},
        {"size", [](auto& s) { return int64_t(s.GetSize(u"L3")); }, 3},
        {"index 0 oldest held", [](auto& s) { return value(s.GetMessageW(u"L3", 0, false)); }, 3},
        {"index 2 newest", [](auto& s) { return value(s.GetMessageW(u"L3", 2, false)); }, 5},
        {"index past the end", [](auto& s) { return value(s.GetMessageW(u"L3", 3, false)); }, -1},
        {"last", [](auto& s) { return value(s.GetLastMessage(u"L3", true)); }, 5},
        {"remove flag ignored", [](auto& s) { return value(s.GetMessageW(u"L3", 0, true)); }, 3},
        {"size after reads", [](auto& s) { return int64_t(s.GetSize(u"L3")); }, 3},
        {"added count", [](auto& s) { return int64_t(s.GetLastMsgIdentifier(u"L3")); }, 5},
        {"copy of index 1", [](auto& s) { return value(s.CopyMessage(u"L3", 1).get()); }, 4},
        {"copy of last", [](auto& s) { return value(s.CopyLastMessage(u"L3").get()); }, 5},
        {"copy past the end", [](auto& s) { return value(s.CopyMessage(u"L3", 9).get()); }, -1},
        {"maximum 0 holds one", [](auto& s) { return add(s, u"L0", 7) && add(s, u"L0", 8); }, true},
        {"maximum 0 size", [](auto& s) { return int64_t(s.GetSize(u"L0")); }, 1},
        {"maximum 0 keeps newest", [](auto& s) { return value(s.GetMessageW(u"L0", 0, false)); }, 8},
        {"empty list", [](auto& s) { return s.EmptyMessageArray(u"L3"); }, true},
        {"emptied size", [](auto& s) { return int64_t(s.GetSize(u"L3")); }, 0},
        {"count restarts", [](auto& s) { return int64_t(s.GetLastMsgIdentifier(u"L3")); }, 0},
        {"maximum kept", [](auto& s) { for (int i = 0; i < 5; ++i) add(s, u"L3", i); return int64_t(s.GetSize(u"L3")); }, 3},
        {"last of an unknown list", [](auto& s) { return value(s.GetLastMessage(u"L0x", false)); }, -1},
    });
}

// The newest message of a list, with what names it for good: an emptied list numbers from 1 again,
// and its generation tells its first message from the first one before.
TEST_F(StoreTest, TheNewestMessageComesWithItsListsGenerationAndItsNumber) {
    store->CreateMessageArray(u"List", u"L", 3);
    store->CreateMessageArray(u"Queue", u"Q", 3);
    uint64_t generation = 77;
    ULONG number = 77;
    EXPECT_EQ(store->CopyNewestMessage(u"L", generation, number), nullptr);  // nothing yet
    EXPECT_EQ(generation, 77u);
    add(*store, u"L", 1);
    ASSERT_EQ(value(store->CopyNewestMessage(u"L", generation, number).get()), 1);
    EXPECT_EQ(number, 1u);
    // Both first messages have number 1, so the number alone cannot tell them apart. Only together
    // with the generation, which changes when the list is emptied, does it name one message.
    const uint64_t before = generation;
    store->EmptyMessageArray(u"L");
    add(*store, u"L", 2);
    ASSERT_EQ(value(store->CopyNewestMessage(u"L", generation, number).get()), 2);
    EXPECT_EQ(number, 1u);
    EXPECT_NE(generation, before);
    add(*store, u"Q", 3);
    EXPECT_EQ(store->CopyNewestMessage(u"Q", generation, number), nullptr);  // lists only
}

// What a list gained since a message named by its generation and number: a reader that takes a
// run of messages at a time takes each once, in order, and all of a list emptied meanwhile.
TEST_F(StoreTest, AListGivesWhatItGainedSinceAMessageEachOnce) {
    store->CreateMessageArray(u"List", u"L", 3);
    store->CreateMessageArray(u"Queue", u"Q", 3);
    uint64_t generation = 0;
    ULONG number = 0;
    // generation and number are captured by reference and serve as input and output: a call that
    // returns messages moves them to the last one, so the next call starts behind it. A reader
    // must keep the pair together between calls.
    const auto since = [&] {
        std::vector<int64_t> values;
        for (const auto& m : store->CopyMessagesSince(u"L", generation, number)) values.push_back(value(m.get()));
        return values;
    };
    EXPECT_TRUE(since().empty());  // nothing yet
    add(*store, u"L", 1);
    add(*store, u"L", 2);
    EXPECT_EQ(since(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(number, 2u);
    EXPECT_TRUE(since().empty());  // taken once
    // The reader stands at 2, but this list has no read position set, so nothing holds 3 for it.
    // The maximum leaves 4, 5 and 6, and the reader gets three messages though four were added.
    for (int v : {3, 4, 5, 6}) add(*store, u"L", v);
    EXPECT_EQ(since(), (std::vector<int64_t>{4, 5, 6}));  // what the list still holds
    const uint64_t before = generation;
    store->EmptyMessageArray(u"L");
    // The reader's number is 6 by now and the new message has number 1. By number alone it would
    // look old; the changed generation makes the store start from the beginning of the new list.
    add(*store, u"L", 7);
    EXPECT_EQ(since(), (std::vector<int64_t>{7}));  // a new list: its first message is new
    EXPECT_NE(generation, before);
    EXPECT_EQ(number, 1u);
    add(*store, u"Q", 8);
    EXPECT_TRUE(store->CopyMessagesSince(u"Q", generation, number).empty());  // lists only
    EXPECT_EQ(number, 1u);
}

TEST_F(StoreTest, AListKeepsWhatItsReaderHasNotTakenUpToItsLimit) {
    // A list of 3 whose reader has taken messages 1 and 2 of 6: it drops only those, holds the
    // four not taken, and drops the oldest again once it has read on; it never holds more than
    // kUnreadLimit times its maximum. Copies by identifier find what the list still holds.
    store->CreateMessageArray(u"List", u"R3", 3);
    store->CreateMessageArray(u"Queue", u"Q", 3);
    // Continues from the added count, so a message's value equals its identifier and the steps can
    // check one through the other. After an emptying the count restarts at 0, and a call for 10
    // adds 1 to 10 again.
    const auto addUpTo = [](CMemoryManager& s, int last) {
        for (int v = static_cast<int>(s.GetLastMsgIdentifier(u"R3")) + 1; v <= last; ++v) add(s, u"R3", v);
        return int64_t(s.GetSize(u"R3"));
    };
    // Position 9 is cut down to 2, the newest at that moment. If 9 were kept, 3 to 6 would count
    // as taken and the size after adding 6 would be 3, not 4. Once the reader has taken 6 nothing
    // is unread, so adding 7 leaves 5, 6 and 7.
    run(*store, {
        {"no read position on a queue", [](auto& s) { return s.SetReadPosition(u"Q", 1); }, false},
        {"nor on an unknown name", [](auto& s) { return s.SetReadPosition(u"None", 1); }, false},
        {"2 added", [&](auto& s) { return addUpTo(s, 2); }, 2},
        // A reader cannot have taken what was not added yet: it has taken the 2.
        {"reader has taken 9 (of 2)", [](auto& s) { return s.SetReadPosition(u"R3", 9); }, true},
        {"6 added, 4 not taken", [&](auto& s) { return addUpTo(s, 6); }, 4},
        {"the oldest held is 3", [](auto& s) { return value(s.GetMessageW(u"R3", 0, false)); }, 3},
        {"by identifier: 3", [](auto& s) { return value(s.CopyMessageById(u"R3", 3).get()); }, 3},
        {"by identifier: 2 is gone", [](auto& s) { return value(s.CopyMessageById(u"R3", 2).get()); }, -1},
        {"by identifier: 7 is not there yet", [](auto& s) { return value(s.CopyMessageById(u"R3", 7).get()); }, -1},
        {"the reader takes up to 6", [](auto& s) { return s.SetReadPosition(u"R3", 6); }, true},
        {"one more: back to the maximum", [&](auto& s) { return addUpTo(s, 7); }, 3},
        {"newest kept", [](auto& s) { return value(s.CopyMessageById(u"R3", 7).get()); }, 7},
        {"a reader that stops: held up to the limit", [&](auto& s) { return addUpTo(s, 40); },
         int64_t(3 * CMemoryManager::kUnreadLimit)},
        {"the newest are kept", [](auto& s) { return value(s.CopyLastMessage(u"R3").get()); }, 40},
        {"an emptied list has no reader", [](auto& s) { return s.EmptyMessageArray(u"R3"); }, true},
        {"and keeps its maximum again", [&](auto& s) { return addUpTo(s, 10); }, 3},
        {"no copy by identifier from a queue", [](auto& s) { return add(s, u"Q", 1) && !s.CopyMessageById(u"Q", 1); }, true},
    });
}

// A reader that fell behind by more than its list holds takes what the list kept for it, and nothing
// is added after (the end of a replay): the list is back at its maximum, its newest messages in
// order, with what the reader has not taken kept. A list filled in step with what the reader took
// (the results of its messages) then holds the same messages at the same places.
TEST_F(StoreTest, AListIsBackAtItsMaximumOnceItsReaderHasTakenWhatItKeptForIt) {
    // With a maximum of 3, the unread messages stay even when there are more than 3, and oldest is
    // added - held + 1. For 8 added and 3 taken, 5 are unread, so the oldest is 8 - 5 + 1 = 4. For
    // 14 added, the limit of 12 has already dropped 1 and 2.
    struct Case {
        const char* what;
        int added;       // messages 1, 2, ... added as one run after the reader stood at 0
        bool run;        // taken by ReadAsReader, else copied and told by SetReadPosition
        ULONG takenTo;   // the last message the reader takes
        ULONG held;      // what the list holds then
        int64_t oldest;  // its oldest message
    };
    const Case cases[] = {
        {"a run of 8 read in one step", 8, true, 8, 3, 6},
        {"a run of 8 copied, the position told", 8, false, 8, 3, 6},
        {"5 of 8 taken: the 3 not taken stay", 8, true, 5, 3, 6},
        {"3 of 8 taken: the 5 not taken stay", 8, true, 3, 5, 4},
        {"3 of 8 taken, the position told", 8, false, 3, 5, 4},
        {"no more than the list holds: nothing goes", 2, true, 2, 2, 1},
        {"14 of a limit of 12: the oldest went untaken, the rest taken", 14, true, 14, 3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // R3 and Results exist in the store of the case before, and creating a name twice returns
        // false, which would end the test at the ASSERT below.
        store = std::make_unique<CMemoryManager>();
        ASSERT_TRUE(store->CreateMessageArray(u"List", u"R3", 3));
        ASSERT_TRUE(store->CreateMessageArray(u"List", u"Results", 3));
        // This gives the list a reader before anything is added. Without it the run of 8 would be
        // trimmed to its newest 3 at once, with nothing more kept to take.
        ASSERT_TRUE(store->SetReadPosition(u"R3", 0));
        std::vector<MessagePtr> messages;
        for (int v = 1; v <= c.added; ++v) messages.push_back(message(v));
        ASSERT_TRUE(store->AddMessages(u"R3", messages));
        std::vector<MessagePtr> taken;
        // ReadAsReader copies the messages and moves the read position in one call.
        // CopyMessagesById is a plain copy, so the position has to be told separately. Both ways
        // must leave the list in the same state.
        if (c.run) {
            SReaderRead read;
            ASSERT_TRUE(store->ReadAsReader(u"R3", 1, c.takenTo, read, taken));
        } else {
            taken = store->CopyMessagesById(u"R3", 1, c.takenTo);
            ASSERT_TRUE(store->SetReadPosition(u"R3", c.takenTo));
        }
        for (const MessagePtr& m : taken) add(*store, u"Results", static_cast<int>(value(m.get())));
        EXPECT_EQ(store->GetSize(u"R3"), c.held);
        EXPECT_EQ(value(store->GetMessageW(u"R3", 0, false)), c.oldest);
        EXPECT_EQ(value(store->GetLastMessage(u"R3", false)), c.added);
        // The two lists match only when the reader took everything. After 5 of 8, R3 holds 6 to 8
        // and Results holds 3 to 5, so the comparison is skipped.
        if (c.takenTo != ULONG(c.added)) continue;
        const ULONG results = store->GetSize(u"Results");
        for (ULONG i = 0; i < results; ++i)
            EXPECT_EQ(value(store->CopyMessage(u"R3", i).get()), value(store->CopyMessage(u"Results", i).get())) << i;
    }
}

// Several messages copied and added under one lock: what a reader and a writer that take or bring
// them by the dozen see, the same as one at a time.
TEST_F(StoreTest, CopiesByARangeOfIdentifiersAndAddsSeveralAtOnce) {
    store->CreateMessageArray(u"List", u"R3", 3);
    store->CreateMessageArray(u"Queue", u"Q", 3);
    // The values of the copies of identifiers first..last, and the identifier of the first copy.
    const auto copies = [](CMemoryManager& s, ULONG first, ULONG last) {
        // Packs the copied values as decimal digits, followed by two digits for the first
        // identifier: 3, 4, 5 from 3 gives 345 * 100 + 3 = 34503. This needs values below 10 and
        // identifiers below 100. With no copies from stays 0, and so does the result.
        ULONG from = 0;
        int64_t values = 0;
        for (const MessagePtr& m : s.CopyMessagesById(u"R3", first, last, &from)) values = values * 10 + value(m.get());
        return values * 100 + from;
    };
    const auto addAll = [](CMemoryManager& s, const char16_t* name, std::vector<int> values) {
        std::vector<MessagePtr> messages;
        for (int v : values) messages.push_back(message(v));
        const bool stored = s.AddMessages(name, messages);
        // AddMessages empties the caller's pointers as it takes the messages, so those still set
        // are left with the caller. A refusal gives -1 minus their number, so two messages sent to
        // an unknown name give -3.
        const auto left =
            std::count_if(messages.begin(), messages.end(), [](const MessagePtr& m) { return m != nullptr; });
        return stored ? int64_t(left) : -1 - int64_t(left);
    };
    run(*store, {
                    {"nothing held, nothing copied", [&](auto& s) { return copies(s, 1, 5); }, 0},
                    {"1 to 5 added at once, none left over",
                     [&](auto& s) {
                         return addAll(s, u"R3", {1, 2, 3, 4, 5});
                     },
                     0},
                    {"the list kept its newest 3", [](auto& s) { return int64_t(s.GetSize(u"R3")); }, 3},
                    {"and counted 5", [](auto& s) { return int64_t(s.GetLastMsgIdentifier(u"R3")); }, 5},
                    {"1 to 5: 3, 4, 5, from 3", [&](auto& s) { return copies(s, 1, 5); }, 34503},
                    {"4 to 4", [&](auto& s) { return copies(s, 4, 4); }, 404},
                    {"4 to 9: up to the newest", [&](auto& s) { return copies(s, 4, 9); }, 4504},
                    {"0 to 3 counts from the oldest held", [&](auto& s) { return copies(s, 0, 3); }, 303},
                    {"6 to 9: not there yet", [&](auto& s) { return copies(s, 6, 9); }, 0},
                    {"5 to 4: none", [&](auto& s) { return copies(s, 5, 4); }, 0},
                    {"a reader holds 3 to 5 while 6 to 8 come",
                     [&](auto& s) {
                         // Position 2 marks 3 to 5 as unread, so the next three push nothing out.
                         // Without a reader the list would keep only 6 to 8.
                         s.SetReadPosition(u"R3", 2);
                         return addAll(s, u"R3", {6, 7, 8});
                     },
                     0},
                    {"so all six are held", [](auto& s) { return int64_t(s.GetSize(u"R3")); }, 6},
                    {"a queue takes them in order",
                     [&](auto& s) {
                         return addAll(s, u"Q", {7, 8});
                     },
                     0},
                    {"its front is the first", [](auto& s) { return taken(s.GetMessageW(u"Q", 0, true)); }, 7},
                    {"a reader's run from 3 on: 3 to 8 in one step",
                     [&](auto& s) {
                         SReaderRead read;
                         std::vector<MessagePtr> run;
                         // ULONG(-1) is the largest ULONG, so the run goes up to the newest. The
                         // read also moves the position to 8, which lets the list go back to its
                         // maximum.
                         if (!s.ReadAsReader(u"R3", 3, ULONG(-1), read, run)) return int64_t(-1);
                         int64_t values = 0;
                         for (const MessagePtr& m : run) values = values * 10 + value(m.get());
                         return values;
                     },
                     345678},
                    {"the reader stands at 8: one more leaves the maximum",
                     [&](auto& s) { return addAll(s, u"R3", {9}) * 10 + int64_t(s.GetSize(u"R3")); }, 3},
                    {"a run of 1 to 6 when 7 is the oldest: nothing, and the oldest told",
                     [&](auto& s) {
                         // The list holds 7 to 9 here. The run asked for ends before 7, so it
                         // comes back empty, and read.oldest tells the reader where it can go on.
                         SReaderRead read;
                         std::vector<MessagePtr> run;
                         s.ReadAsReader(u"R3", 1, 6, read, run);
                         return int64_t(run.size()) * 100 + read.oldest;
                     },
                     7},
                    {"no copies by identifier from a queue",
                     [](auto& s) { return int64_t(s.CopyMessagesById(u"Q", 1, 9).size()); }, 0},
                    {"an unknown name keeps them all with the caller",
                     [&](auto& s) {
                         return addAll(s, u"None", {1, 2});
                     },
                     -3},
                });
}

// A list's reader reads each message with where the list stands: what went before it took it is
// told exactly, never a list that merely grew between two looks. Emptied or made again under its
// reader, a list tells that reader once how many messages it had not taken; a reader that says
// where it stands anew (a new measurement) is owed nothing.
TEST_F(StoreTest, AReaderIsToldOfWhatWentBeforeItTookIt) {
    store->CreateMessageArray(u"List", u"R3", 3);
    store->CreateMessageArray(u"List", u"Plain", 3);
    store->CreateMessageArray(u"Queue", u"Q", 3);
    const auto addUpTo = [](CMemoryManager& s, const char16_t* name, int last) {
        for (int v = static_cast<int>(s.GetLastMsgIdentifier(name)) + 1; v <= last; ++v) add(s, name, v);
        return int64_t(s.GetSize(name));
    };
    // What a read of identifier `id` finds: the message's value, else -1000 - the oldest held, or
    // -2000 - the messages lost with an emptied list.
    const auto readAt = [](const char16_t* name, ULONG id) {
        // The name pointer and id are captured by value, because the returned lambda runs after
        // readAt has ended. lost is looked at before message, so lost messages are not mistaken
        // for a missing identifier.
        return [name, id](CMemoryManager& s) -> int64_t {
            SReaderRead read;
            if (!s.ReadAsReader(name, id, read)) return -1;
            if (read.lost) return -2000 - int64_t(read.discarded);
            return read.message ? value(read.message.get()) : -1000 - int64_t(read.oldest);
        };
    };
    // After 3 is read, 4 to 20 are 17 unread messages; the limit of 12 drops 4 to 8. Reading 9
    // leaves 10 to 20, so emptying the list loses 11. What is owed adds up until a read reports
    // it: 1 left in the first new list and 3 in the second give 4.
    run(*store, {
        {"no reader yet: 5 added, 3 held", [&](auto& s) { return addUpTo(s, u"R3", 5); }, 3},
        {"1 went before the reader came: the oldest is 3", readAt(u"R3", 1), -1003},
        {"3 read, and the reader stands at 3", readAt(u"R3", 3), 3},
        {"it holds what the reader has not taken, up to its limit", [&](auto& s) { return addUpTo(s, u"R3", 20); },
         int64_t(3 * CMemoryManager::kUnreadLimit)},
        {"4 to 8 went: the oldest is 9", readAt(u"R3", 4), -1009},
        {"9 read", readAt(u"R3", 9), 9},
        {"21 is not there yet: nothing copied, and 9, taken, has gone", readAt(u"R3", 21), -1010},
        {"emptied under its reader", [](auto& s) { s.Clear(); return int64_t(s.GetSize(u"R3")); }, 0},
        {"told once: 11 not taken (10 to 20)", readAt(u"R3", 10), -2011},
        {"then it reads the new list from 1", [&](auto& s) { return addUpTo(s, u"R3", 2); }, 2},
        {"message 1 of the new list", readAt(u"R3", 1), 1},
        {"made empty again: 1 more not taken", [](auto& s) { return int64_t(s.EmptyMessageArray(u"R3")); }, 1},
        {"3 added to the new list, then it is emptied before the reader reads",
         [&](auto& s) { return addUpTo(s, u"R3", 3) + s.EmptyMessageArray(u"R3"); }, 4},
        {"what went with both lists is owed", readAt(u"R3", 2), -2004},
        {"a reader that says where it stands anew is owed nothing",
         [&](auto& s) {
             // Two messages go unread with the Clear, but SetReadPosition cancels what is owed.
             // Without that call the next read would report a loss of 2 and not message 1.
             addUpTo(s, u"R3", 2);
             s.Clear();
             return int64_t(s.SetReadPosition(u"R3", 0));
         },
         1},
        {"and reads on from there", [&](auto& s) { return addUpTo(s, u"R3", 1); }, 1},
        {"message 1", readAt(u"R3", 1), 1},
        {"identifier 0 copies nothing", readAt(u"R3", 0), -1001},
        {"a list without a reader is emptied owing nothing",
         [&](auto& s) {
             // Plain has had no read position set, so nothing is owed although two messages went.
             // Its first read finds it empty, and the oldest identifier reported is then 1, the
             // number its next message will get.
             addUpTo(s, u"Plain", 2);
             s.Clear();
             return int64_t(s.GetSize(u"Plain"));
         },
         0},
        {"its first read", readAt(u"Plain", 1), -1001},
        {"no reader on a queue", readAt(u"Q", 1), -1},
        {"nor on an unknown name", readAt(u"None", 1), -1},
    });
}

TEST_F(StoreTest, QueuesHandOverTheFrontAndHaveNoMaximum) {
    store->CreateMessageArray(u"Queue", u"Q5", 5);
    // Reads by index and as last both give the front. Without removal they go through value(),
    // since the queue still owns the message; with removal they go through taken(), or the message
    // would leak. The drain starts after 1 and 2 are gone and ends with 7.
    run(*store, {
        {"seven messages", [](auto& s) { bool ok = true; for (int i = 1; i <= 7; ++i) ok = add(s, u"Q5", i) && ok; return ok; }, true},
        {"size grows past 5", [](auto& s) { return int64_t(s.GetSize(u"Q5")); }, 7},
        {"index ignored", [](auto& s) { return value(s.GetMessageW(u"Q5", 7, false)); }, 1},
        {"last is the front", [](auto& s) { return value(s.GetLastMessage(u"Q5", false)); }, 1},
        {"copy is the front", [](auto& s) { return value(s.CopyLastMessage(u"Q5").get()); }, 1},
        {"nothing removed", [](auto& s) { return int64_t(s.GetSize(u"Q5")); }, 7},
        {"last with removal", [](auto& s) { return taken(s.GetLastMessage(u"Q5", true)); }, 1},
        {"next with removal", [](auto& s) { return taken(s.GetMessageW(u"Q5", 0, true)); }, 2},
        {"size after two", [](auto& s) { return int64_t(s.GetSize(u"Q5")); }, 5},
        {"added count", [](auto& s) { return int64_t(s.GetLastMsgIdentifier(u"Q5")); }, 7},
        {"update refused on a queue", [](auto& s) { auto m = message(9); return s.UpdateMessage(u"Q5", 0, m.get()); }, false},
        {"drain", [](auto& s) { int64_t last = -1; while (auto* m = s.GetMessageW(u"Q5", 0, true)) last = taken(m); return last; }, 7},
        {"empty read", [](auto& s) { return value(s.GetMessageW(u"Q5", 0, true)); }, -1},
    });
}

TEST_F(StoreTest, UnknownNamesAnswerNothingAndTheCallerKeepsItsMessage) {
    // An unknown name is answered with 0, null or false, like an empty array. The null message
    // step first creates L, so its refusal is due to the message and not to the name.
    run(*store, {
        {"size", [](auto& s) { return int64_t(s.GetSize(u"never")); }, 0},
        {"read", [](auto& s) { return value(s.GetMessageW(u"never", 0, true)); }, -1},
        {"last", [](auto& s) { return value(s.GetLastMessage(u"never", true)); }, -1},
        {"count", [](auto& s) { return int64_t(s.GetLastMsgIdentifier(u"never")); }, 0},
        {"add refused (deleted by the caller)", [](auto& s) { return add(s, u"never", 1); }, false},
        {"null message", [](auto& s) { s.CreateMessageArray(u"List", u"L", 1); return s.AddMessage(u"L", nullptr); }, false},
        {"null name", [](auto& s) { return int64_t(s.GetSize(nullptr)); }, 0},
        {"empty", [](auto& s) { return s.EmptyMessageArray(u"never"); }, false},
        {"destroy", [](auto& s) { return s.DestroyMessageArray(u"never"); }, false},
    });
}

TEST_F(StoreTest, UpdatingCopiesThePayloadAndKeepsStampAndSender) {
    store->CreateMessageArray(u"List", u"L", 4);
    // An address with no object behind it. It serves for comparison, but a call through it would
    // crash, so the test also requires that the store does not count references on a sender.
    auto* sender = reinterpret_cast<IUnknown*>(0x1000);
    for (int i = 0; i < 2; ++i) {
        const BYTE b[2] = {static_cast<BYTE>(i), 0};
        ASSERT_TRUE(store->AddMessage(u"L", MakeMessage(b, 2, 100 + i, sender).release()));
    }
    const BYTE longer[5] = {9, 8, 7, 6, 5};
    auto update = MakeMessage(longer, 5, 999, nullptr);
    // The new payload has 5 bytes against the stored 2, so the old buffer cannot simply be
    // overwritten. Stamp 999 and the null sender of the update must not come through.
    ASSERT_TRUE(store->UpdateMessage(u"L", 0, update.get()));
    const CMessage* stored = store->GetMessageW(u"L", 0, false);
    ASSERT_EQ(stored->m_ulSize, 5u);
    EXPECT_EQ(stored->m_pData[4], 5);
    EXPECT_EQ(stored->m_ulTime, 100u);
    EXPECT_EQ(stored->m_pSender, sender);
    EXPECT_NE(stored->m_pData, update->m_pData);  // the passed message stays the caller's

    const BYTE one = 42;
    auto newest = MakeMessage(&one, 1);
    // Without an index the newest message is updated, here index 1, so the stamp to be kept is
    // 101.
    ASSERT_TRUE(store->UpdateMessage(u"L", newest.get()));
    EXPECT_EQ(value(store->GetLastMessage(u"L", false)), 42);
    EXPECT_EQ(store->GetLastMessage(u"L", false)->m_ulTime, 101u);

    // Refused are an update without bytes, one past the last index (two messages, index 2) and a
    // null one. The size of 5 afterwards shows that the first message was left alone.
    auto empty = MakeMessage(nullptr, 0);
    EXPECT_FALSE(store->UpdateMessage(u"L", 0, empty.get()));
    EXPECT_FALSE(store->UpdateMessage(u"L", 2, newest.get()));
    EXPECT_FALSE(store->UpdateMessage(u"L", 0, nullptr));
    EXPECT_EQ(store->GetMessageW(u"L", 0, false)->m_ulSize, 5u);
}

TEST_F(StoreTest, DestroyedArraysKeepTheirNameUntilClear) {
    store->CreateMessageArray(u"Queue", u"Q", 2);
    store->CreateMessageArray(u"List", u"L", 2);
    add(*store, u"Q", 1);
    add(*store, u"L", 1);
    // Destroying keeps the entry, so the count stays 2 and the name cannot be created again. Clear
    // makes the destroyed queue usable, and it also empties the list while keeping its kind and
    // maximum. Whoever needs a destroyed name back through Clear loses the messages of the other
    // arrays too.
    run(*store, {
        {"destroy", [](auto& s) { return s.DestroyMessageArray(u"Q"); }, true},
        {"again", [](auto& s) { return s.DestroyMessageArray(u"Q"); }, false},
        {"size", [](auto& s) { return int64_t(s.GetSize(u"Q")); }, 0},
        {"add", [](auto& s) { return add(s, u"Q", 2); }, false},
        {"create again", [](auto& s) { return s.CreateMessageArray(u"Queue", u"Q", 2); }, false},
        {"empty", [](auto& s) { return s.EmptyMessageArray(u"Q"); }, false},
        {"still counted", [](auto& s) { return int64_t(s.GetNmbOfMessageArrays()); }, 2},
        {"clear", [](auto& s) { s.Clear(); return true; }, true},
        {"queue back", [](auto& s) { return add(s, u"Q", 3); }, true},
        {"queue fresh", [](auto& s) { return int64_t(s.GetSize(u"Q")); }, 1},
        {"list emptied", [](auto& s) { return int64_t(s.GetSize(u"L")); }, 0},
        {"list count restarts", [](auto& s) { return int64_t(s.GetLastMsgIdentifier(u"L")); }, 0},
        {"list kind kept", [](auto& s) { ULONG m; return typeOf(s, u"L", &m) == u"List" && m == 2; }, true},
    });
}

TEST_F(StoreTest, NamesComeInCodeUnitOrder) {
    // Created out of order, the names come back by code unit: A is 0x41, B 0x42, Z 0x5A, a 0x61
    // and the accented e 0xE9. A and a are two different arrays.
    for (const char16_t* n : {u"a", u"B", u"Z", u"\u00e9", u"A"}) store->CreateMessageArray(u"List", n, 1);
    EXPECT_EQ(nameAt(*store, 0), u"A");
    EXPECT_EQ(nameAt(*store, 1), u"B");
    EXPECT_EQ(nameAt(*store, 2), u"Z");
    EXPECT_EQ(nameAt(*store, 3), u"a");
    EXPECT_EQ(nameAt(*store, 4), u"\u00e9");
    // Five names have the indexes 0 to 4, so 5 and -1 lie just outside on either side and must not
    // write to the buffer.
    EXPECT_EQ(nameAt(*store, 5), u"untouched");
    EXPECT_EQ(nameAt(*store, -1), u"untouched");
    EXPECT_FALSE(store->GetMessageArrayName(0, nullptr));
}

TEST_F(StoreTest, DestroyingTheStoreDeletesEveryArrayWithItsMessages) {
    store->CreateMessageArray(u"List", u"Shared", 2);
    store->CreateMessageArray(u"Queue", u"Pending", 0);
    EXPECT_TRUE(add(*store, u"Shared", 1));
    EXPECT_TRUE(add(*store, u"Pending", 2));
    store.reset();  // the leak checker sees any message left behind
    // A name can be created only once per store, so creating Shared again shows that the names
    // went with the old instance.
    CMemoryManager fresh;
    EXPECT_EQ(fresh.GetNmbOfMessageArrays(), 0u);
    EXPECT_TRUE(fresh.CreateMessageArray(u"List", u"Shared", 2));
}
