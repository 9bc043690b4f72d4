// The measurement history's list, and a history record passed whole between pages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "pages/toolkit/history_list/history_list.h"
#include "platform/text/text.h"

namespace velmora::pages {
namespace {

// Number and TotalQ stay tied, so Row(2) is named "002" and holds 3.0; UsedFromTwoThreads relies
// on this to tell whether a row it reads is whole.
std::unique_ptr<S_HISTORY_RECORD> Row(int number) {
    auto row = std::make_unique<S_HISTORY_RECORD>();
    std::memset(row.get(), 0, sizeof *row);
    SetRecordText(row->Name, text::Format(u"%03d", number));
    row->TotalQ = number * 1.5;
    row->Use = 1;
    return row;
}

TEST(HistoryList, EmptyOutOfRangeAndDeleteAll) {
    CHistoryList list;
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetAt(0), nullptr);
    list.DeleteAll();  // nothing to do
    list.Add(nullptr);  // not added
    EXPECT_EQ(list.GetCount(), 0u);
    list.Add(Row(1));
    list.Add(Row(2));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(RecordText(list.GetAt(0)->Name), u"001");  // the oldest first
    EXPECT_EQ(RecordText(list.GetAt(1)->Name), u"002");
    EXPECT_EQ(list.GetAt(2), nullptr);  // index equal to the count
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetAt(0), nullptr);
}

TEST(HistoryList, ARecordPassesThroughUpdateHistoryUnchanged) {
    S_HISTORY_RECORD sent{};
    SetRecordText(sent.Name, u"007");
    SetRecordText(sent.RawDataFile, u"\\Data\\River_007r.000");
    SetRecordText(sent.ConfigFile, u"\\Data\\River_007w.xml");
    SetRecordText(sent.StartTime, u"05/03/2009 12:05:00");
    sent.TopQ = 1.25;
    sent.AvgVelocity = -32768.0;
    sent.TotalEnsembles = 412;
    sent.PercentGoodBins = -3;
    sent.BeginLeft = 1;
    // Four bytes longer than a record, so one buffer serves for a span one byte short, one too
    // long and one exact; only the exact size yields a copy.
    std::vector<uint8_t> lent(sizeof sent + 4);
    std::memcpy(lent.data(), &sent, sizeof sent);
    const std::span<const uint8_t> bytes(lent);
    EXPECT_EQ(CopyHistoryRecord(bytes.first(sizeof sent - 1)), nullptr);
    EXPECT_EQ(CopyHistoryRecord(bytes), nullptr);
    EXPECT_EQ(CopyHistoryRecord({}), nullptr);
    const auto received = CopyHistoryRecord(bytes.first(sizeof sent));
    ASSERT_NE(received, nullptr);
    // Compares every byte, padding included, so a copy made field by field could fail here.
    EXPECT_EQ(std::memcmp(received.get(), &sent, sizeof sent), 0);
    EXPECT_EQ(TransectNameOf(RecordText(received->RawDataFile)), u"007");
}

TEST(HistoryList, TheTransectNameOfARawFile) {
    struct Case {
        std::u16string_view file, name;
    };
    // The name is what stands between the last path part's underscore, if it has one, and the "r"
    // before the extension: "River_002r.000" gives "002". A bare "r.000" leaves nothing, and a
    // "w.xml" file gives an empty name.
    for (const Case& c : {Case{u"007r.000", u"007"}, Case{u"\\Data\\River_002r.000", u"002"}, Case{u"r.000", u""},
                          Case{u"\\Data\\River_002w.xml", u""}, Case{u"", u""}}) {
        EXPECT_EQ(TransectNameOf(c.file), c.name) << text::ToUtf8(c.file);
    }
}

// A station thread adds rows while the GUI thread counts and reads them, and clears them once.
TEST(HistoryList, UsedFromTwoThreads) {
    CHistoryList list;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) list.Add(Row(i));
        done = true;
    });
    uint32_t seen = 0;
    bool cleared = false;
    // Runs on after the writer is done until the rows added since the last pass have been read
    // too.
    while (!done || seen < list.GetCount()) {
        const uint32_t count = list.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            // The row is read while the writer may be adding, so Add must leave existing records
            // where they are. Only this thread deletes, and only after the pass, so no pointer is
            // held across DeleteAll.
            if (const S_HISTORY_RECORD* row = list.GetAt(i)) {
                const double total = row->TotalQ;
                EXPECT_EQ(total, text::ToInt32(RecordText(row->Name)) * 1.5);
            }
        }
        seen = count;
        if (!cleared && count > 1000) {
            list.DeleteAll();
            cleared = true;
            // The count was taken before the clearing. Left at 1500, say, it would exceed the 500
            // rows still to come, and the loop could end with those unread.
            seen = 0;
        }
        if (done && seen == list.GetCount()) break;
    }
    writer.join();
    EXPECT_TRUE(cleared);
    // At least 1001 rows went in the clearing, so at most 999 remain.
    EXPECT_LT(list.GetCount(), 2000u);
}

}  // namespace
}  // namespace velmora::pages
