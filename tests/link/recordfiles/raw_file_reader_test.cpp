// The raw-file reader: file summaries on built files (empty, one ensemble, damaged middle, cut
// tail, restarting numbers, day, month and year changes), reading one by one, and the recordings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "link/codec/ensemble_builder.h"
#include "link/codec/ensemble_framer.h"
#include "link/recordfiles/raw_file_reader.h"
#include "tests/managers/core/eventually.h"
#include "tests/support/test_support.h"

namespace velmora::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ensemble(uint32_t number, SEnsembleTime time = {24, 3, 15, 12, 0, 0, 0}) {
    EnsembleSpec spec;
    spec.number = number;
    spec.time = time;
    return BuildEnsemble(spec);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Damaged(Bytes frame) {
    frame[frame.size() / 2] ^= 0x5A;
    return frame;
}

void WriteFile(const TestRoot& root, const char* name, const Bytes& bytes) {
    std::ofstream out(root.path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

S_RAW_ENS_FILE_INFO Sentinel() {
    S_RAW_ENS_FILE_INFO info{};
    info.m_fPingInterval = -7.0f;
    info.m_dwEndEnsNum = 0xEEEEEEEE;
    return info;
}

FileInfoResult Summarise(CRawFileReader& reader, S_RAW_ENS_FILE_INFO& info) {
    return reader.GetFileInfo(info, MakeCodecIdentifier);
}

std::vector<uint32_t> ReadAll(CRawFileReader& reader, size_t attempts) {
    std::vector<uint32_t> numbers;  // 0 for an attempt that gave nothing
    for (size_t i = 0; i < attempts; ++i) {
        const auto e = reader.Read();
        numbers.push_back(e.empty() ? 0 : EnsembleNumber(reader.Buffer()));
    }
    return numbers;
}

TEST(RawFileReader, EmptyAndGarbageFilesHoldNoEnsemble) {
    TestRoot root;
    WriteFile(root, "empty.000", {});
    WriteFile(root, "noise.000", Bytes(5000, 0x7F));
    for (const char16_t* name : {u"\\empty.000", u"\\noise.000", u"\\missing.000"}) {
        CRawFileReader reader;
        reader.Open(name);
        S_RAW_ENS_FILE_INFO info = Sentinel();
        EXPECT_EQ(Summarise(reader, info), FileInfoResult::NoEnsemble);
        EXPECT_TRUE(reader.Read().empty());
    }
}

TEST(RawFileReader, OneEnsemble) {
    TestRoot root;
    const Bytes e = Ensemble(42, {24, 3, 15, 12, 30, 5, 25});
    WriteFile(root, "one.000", e);
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\one.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwFileSize, e.size());
    EXPECT_EQ(info.m_dwStartEnsNum, 42u);
    EXPECT_EQ(info.m_dwEndEnsNum, 42u);
    EXPECT_EQ(info.m_sStartTime.Minute, 30);
    EXPECT_EQ(info.m_sEndTime.Sec100, 25);
    EXPECT_EQ(info.m_fPingInterval, -7.0f);  // left as it was passed
    EXPECT_EQ(reader.Position(), 0);
}

struct IntervalCase {
    const char* name;
    SEnsembleTime first, second;
    float seconds;
};

class PingInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(PingInterval, FromFullDates) {
    TestRoot root;
    WriteFile(root, "t.000", Join({Ensemble(1, GetParam().first), Ensemble(2, GetParam().second), Ensemble(3)}));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\t.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_FLOAT_EQ(info.m_fPingInterval, GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, PingInterval,
                         ::testing::Values(IntervalCase{"a_second_and_a_half", {24, 3, 15, 12, 0, 0, 0}, {24, 3, 15, 12, 0, 1, 50}, 1.5f},
                                           IntervalCase{"day_change", {24, 3, 5, 23, 59, 59, 50}, {24, 3, 6, 0, 0, 0, 50}, 1.0f},
                                           IntervalCase{"ten_hours", {24, 3, 15, 1, 0, 0, 0}, {24, 3, 15, 11, 0, 0, 0}, 36000.0f},
                                           IntervalCase{"month_change", {24, 1, 31, 23, 59, 59, 50}, {24, 2, 1, 0, 0, 0, 50}, 1.0f},
                                           IntervalCase{"leap_day", {24, 2, 28, 23, 59, 59, 0}, {24, 2, 29, 0, 0, 1, 0}, 2.0f},
                                           IntervalCase{"year_change", {99, 12, 31, 23, 59, 59, 0}, {0, 1, 1, 0, 0, 0, 0}, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawFileReader, DamagedMiddleGivesOneEmptyRead) {
    TestRoot root;
    WriteFile(root, "d.000", Join({Ensemble(1), Damaged(Ensemble(2)), Ensemble(3)}));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\d.000"));
    EXPECT_EQ(ReadAll(reader, 4), (std::vector<uint32_t>{1, 0, 3, 0}));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwStartEnsNum, 1u);
    EXPECT_EQ(info.m_dwEndEnsNum, 3u);
}

TEST(RawFileReader, DamagedFirstAndJunkBeforeIt) {
    TestRoot root;
    Bytes junk(20000, 0x00);
    junk[5000] = 0x7F;  // a lone sync byte in the junk
    WriteFile(root, "j.000", Join({junk, Damaged(Ensemble(1)), Ensemble(2), Ensemble(3)}));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\j.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwStartEnsNum, 2u);
    EXPECT_EQ(info.m_dwEndEnsNum, 3u);
    EXPECT_FLOAT_EQ(info.m_fPingInterval, 0.0f);
}

TEST(RawFileReader, CutTailTakesTheLastWholeEnsemble) {
    TestRoot root;
    const Bytes last = Ensemble(6, {24, 3, 15, 12, 0, 6, 0});
    WriteFile(root, "c.000", Join({Ensemble(4), Ensemble(5, {24, 3, 15, 12, 0, 5, 0}), Bytes(last.begin(), last.begin() + 100)}));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\c.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwEndEnsNum, 5u);
    EXPECT_EQ(info.m_sEndTime.Second, 5);
    EXPECT_EQ(ReadAll(reader, 3), (std::vector<uint32_t>{4, 5, 0}));
}

TEST(RawFileReader, RestartingNumbersAreCounted) {
    TestRoot root;
    WriteFile(root, "r.000", Join({Ensemble(5), Ensemble(6), Ensemble(7), Ensemble(1), Ensemble(2)}));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\r.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwStartEnsNum, 5u);
    EXPECT_EQ(info.m_dwEndEnsNum, 9u);  // 5 + five ensembles - 1
    EXPECT_EQ(reader.Position(), 0);
}

// Numbers that restart anywhere in the file, also where the last number lies above the first
// (recordings back to back, played again and again): the end number counts every intact ensemble of
// the file from its first, whatever lies between them and wherever the reading position stands.
// Numbers that only climb keep their span, gaps included.
TEST(RawFileReader, RestartingNumbersCountEveryIntactEnsemble) {
    const Bytes cut = Ensemble(7);
    auto run = [](uint32_t first, uint32_t last) {
        Bytes bytes;
        for (uint32_t n = first; n <= last; ++n) bytes = Join({bytes, Ensemble(n)});
        return bytes;
    };
    Bytes manyPasses;  // forty passes of 3..12, then a longer one, 3..40
    for (int pass = 0; pass < 40; ++pass) manyPasses = Join({manyPasses, run(3, 12)});
    manyPasses = Join({manyPasses, run(3, 40)});
    struct Case {
        const char* name;
        Bytes file;
        uint32_t start, end;
    };
    const Case cases[] = {
        {"damaged frame between", Join({Ensemble(5), Ensemble(6), Damaged(Ensemble(7)), Ensemble(1), Ensemble(2)}), 5,
         8},
        {"cut-off frame between", Join({Ensemble(5), Ensemble(6), Bytes(cut.begin(), cut.begin() + 99), Ensemble(1),
                                        Ensemble(2)}),
         5, 8},
        {"damaged frames in a row", Join({Ensemble(5), Damaged(Ensemble(6)), Damaged(Ensemble(7)), Ensemble(1),
                                          Bytes(300, 0x7F), Ensemble(2)}),
         5, 7},
        // a header whose length runs past the end of the file hides no ensemble behind it
        {"length past the end before the last", Join({Ensemble(5), Ensemble(6), Ensemble(1), {0x7F, 0x7F, 0x00, 0x30},
                                                      Ensemble(2)}),
         5, 8},
        {"one restart, the last above the first", Join({run(5, 9), run(1, 20)}), 5, 5 + 25 - 1},
        {"many restarts, the last above the first", manyPasses, 3, 3 + 40 * 10 + 38 - 1},
        {"a restart in the middle only", Join({run(10, 12), run(2, 4), run(13, 30)}), 10, 10 + 24 - 1},
        {"climbing with gaps keeps the span", Join({Ensemble(1), Ensemble(2), Ensemble(5), Ensemble(9)}), 1, 9},
        {"a number twice is no restart", Join({Ensemble(1), Ensemble(2), Ensemble(2), Ensemble(3)}), 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRoot root;
        WriteFile(root, "r.000", c.file);
        CRawFileReader reader;
        ASSERT_TRUE(reader.Open(u"\\r.000"));
        for (const size_t read : {size_t{0}, size_t{3}}) {
            ReadAll(reader, read);
            const int64_t position = reader.Position();
            S_RAW_ENS_FILE_INFO info = Sentinel();
            ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
            EXPECT_EQ(info.m_dwStartEnsNum, c.start);
            EXPECT_EQ(info.m_dwEndEnsNum, c.end) << "after " << read << " reads";
            EXPECT_EQ(reader.Position(), position);
        }
    }
}

// A file of 4 GiB or more cannot be described by the 32-bit size field: the summary refuses it and
// leaves the record as it was, rather than give a size cut to 32 bits.
TEST(RawFileReader, FilesOf4GiBOrMoreAreRefused) {
    TestRoot root;
    for (const uint64_t hole : {uint64_t{1} << 32, uint64_t{5} << 30}) {
        SCOPED_TRACE(hole);
        {
            std::ofstream out(root.path() / "big.000", std::ios::binary | std::ios::trunc);
            const Bytes e = Ensemble(1);
            out.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
        }
        std::filesystem::resize_file(root.path() / "big.000", hole);  // sparse: no data written
        CRawFileReader reader;
        ASSERT_TRUE(reader.Open(u"\\big.000"));
        S_RAW_ENS_FILE_INFO info = Sentinel();
        EXPECT_EQ(Summarise(reader, info), FileInfoResult::TooLarge);
        EXPECT_EQ(info.m_dwFileSize, 0u);
        EXPECT_EQ(info.m_dwEndEnsNum, 0xEEEEEEEEu);
    }
}

// A file whose first ensemble comes after a long run of other bytes is a recording all the same:
// the summary searches on to it, whatever lies before. Its progress runs from the start of the file
// to its end in one pass, and a summary cancelled (by the one who waits on it) stops where it is.
TEST(RawFileReader, ASummaryGoesOnToALateFirstEnsembleAndCanBeCancelled) {
    constexpr uint64_t kRun = uint64_t{24} << 20;  // 24 MiB of zeros (sparse) before and after
    TestRoot root;
    const auto lay = [&](const char* name, const Bytes& ensembles, bool runAfter) {
        WriteFile(root, name, {});
        std::filesystem::resize_file(root.path() / name, kRun);
        {
            std::ofstream out(root.path() / name, std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(ensembles.data()), static_cast<std::streamsize>(ensembles.size()));
        }
        if (runAfter)
            std::filesystem::resize_file(root.path() / name, std::filesystem::file_size(root.path() / name) + kRun);
        return std::filesystem::file_size(root.path() / name);
    };
    const uint64_t lateSize = lay("late.000", Join({Ensemble(31, {24, 3, 15, 12, 0, 0, 0}),
                                                    Ensemble(32, {24, 3, 15, 12, 0, 2, 0}), Ensemble(33)}),
                                  true);
    const uint64_t noneSize = lay("none.000", Bytes(300, 0x7F), false);

    // Read through: the ensembles found, and progress at the file's end.
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\late.000"));
    std::vector<CRawFileReader::Progress> seen;  // as the summary had got when it decoded the first
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(reader.GetFileInfo(info,
                                 [&] {
                                     seen.push_back(reader.SummaryProgress());
                                     return MakeCodecIdentifier();
                                 }),
              FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwStartEnsNum, 31u);
    EXPECT_EQ(info.m_dwEndEnsNum, 33u);
    EXPECT_FLOAT_EQ(info.m_fPingInterval, 2.0f);
    EXPECT_EQ(info.m_dwFileSize, lateSize);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0].examined, kRun);
    EXPECT_LT(seen[0].examined, lateSize);
    EXPECT_EQ(seen[0].size, lateSize);
    EXPECT_EQ(reader.SummaryProgress().examined, lateSize);

    // Cancelled once the first ensemble is found: the count behind it stops there.
    reader.Close();
    ASSERT_TRUE(reader.Open(u"\\late.000"));
    info = Sentinel();
    EXPECT_EQ(reader.GetFileInfo(info,
                                 [&] {
                                     reader.Cancel();
                                     return MakeCodecIdentifier();
                                 }),
              FileInfoResult::Cancelled);
    EXPECT_LT(reader.SummaryProgress().examined, lateSize - kRun / 2);
    EXPECT_EQ(info.m_dwEndEnsNum, 0xEEEEEEEEu);

    // A file with no ensemble is read to its end, unless cancelled first (until the file is closed).
    reader.Close();
    ASSERT_TRUE(reader.Open(u"\\none.000"));
    EXPECT_EQ(Summarise(reader, info), FileInfoResult::NoEnsemble);
    EXPECT_EQ(reader.SummaryProgress().examined, noneSize);
    reader.Cancel();
    EXPECT_EQ(Summarise(reader, info), FileInfoResult::Cancelled);
    EXPECT_LT(reader.SummaryProgress().examined, noneSize);
    reader.Close();
    ASSERT_TRUE(reader.Open(u"\\none.000"));
    EXPECT_EQ(Summarise(reader, info), FileInfoResult::NoEnsemble);
}

// A file that begins with a long run of false ensemble starts (bytes that each look like the start
// of a frame, with a damaged frame at the end of the run): the summary walks the run once, its
// progress moving through the file as it reads, and finds the ensembles behind it. (A walk that
// began again one byte further at every damaged frame went through the run once per byte: hours
// for a few MiB, its progress standing still all the while.)
TEST(RawFileReader, FalseEnsembleStartsAreWalkedOnceWithTheProgressMoving) {
    constexpr size_t kFalseStarts = size_t{1} << 20;  // 1 MiB of 0x7F
    constexpr uint64_t kSize = uint64_t{16} << 20;    // then the ensembles, then zeros (sparse)
    TestRoot root;
    // The run's last bytes and the zeros behind them make a frame of 127 bytes, damaged.
    WriteFile(root, "starts.000",
              Join({Bytes(kFalseStarts, 0x7F), Bytes(256, 0), Ensemble(31, {24, 3, 15, 12, 0, 0, 0}),
                    Ensemble(32, {24, 3, 15, 12, 0, 1, 0})}));
    std::filesystem::resize_file(root.path() / "starts.000", kSize);

    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\starts.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    std::atomic<bool> done{false};
    FileInfoResult result = FileInfoResult::NoEnsemble;
    std::thread summary([&] {
        result = Summarise(reader, info);
        done = true;
    });
    // Watched from another thread, as the page watches it: it moves off the run and ends.
    const bool moved = Eventually([&] { return done || reader.SummaryProgress().examined > kFalseStarts; });
    const bool ended = Eventually([&] { return done.load(); });
    if (!ended) reader.Cancel();  // the walk looks at Cancel as it goes: no hang for the test
    summary.join();
    EXPECT_TRUE(moved) << "the progress stood at " << reader.SummaryProgress().examined;
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwStartEnsNum, 31u);
    EXPECT_EQ(info.m_dwEndEnsNum, 32u);
    EXPECT_FLOAT_EQ(info.m_fPingInterval, 1.0f);
    EXPECT_EQ(reader.SummaryProgress().examined, kSize);
}

TEST(RawFileReader, SummaryLeavesTheReadingPosition) {
    TestRoot root;
    WriteFile(root, "p.000", Join({Ensemble(1), Ensemble(2), Ensemble(3)}));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\p.000"));
    EXPECT_EQ(ReadAll(reader, 1), (std::vector<uint32_t>{1}));
    const int64_t position = reader.Position();
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(reader.Position(), position);
    EXPECT_EQ(ReadAll(reader, 2), (std::vector<uint32_t>{2, 3}));
}

TEST(RawFileReader, LastEnsembleWhoseLengthLowByteIsSync) {
    // such a frame starts 7F 7F 7F; the backward search must try its first byte as well
    Bytes last;
    for (uint8_t pad = 2; pad < 255 && last.empty(); ++pad) {
        EnsembleSpec spec;
        spec.number = 9;
        spec.extraBlocks = {Bytes(pad, 0)};
        spec.extraBlocks[0][0] = 0x01;
        Bytes e = BuildEnsemble(spec);
        if (e[2] == 0x7F) last = e;
    }
    ASSERT_FALSE(last.empty());
    TestRoot root;
    WriteFile(root, "s.000", Join({Ensemble(8), last}));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\s.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwEndEnsNum, 9u);
}

TEST(RawFileReader, AFileThatGrowsIsReadOn) {
    TestRoot root;
    WriteFile(root, "g.000", Ensemble(1));
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\g.000"));
    EXPECT_EQ(ReadAll(reader, 2), (std::vector<uint32_t>{1, 0}));
    {
        std::ofstream out(root.path() / "g.000", std::ios::binary | std::ios::app);
        const Bytes e = Ensemble(2);
        out.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
    }
    EXPECT_EQ(ReadAll(reader, 2), (std::vector<uint32_t>{2, 0}));
}

TEST(RawFileReader, FirstLineOfAveragedDataFiles) {
    TestRoot root;
    const std::string text = "$ADCPH,SITE,0001\r\n$HADCP,000001\r\n";
    WriteFile(root, "avg.txt", Bytes(text.begin(), text.end()));
    uint64_t size = 0;
    auto line = ReadFirstLine(u"\\avg.txt", &size);
    ASSERT_TRUE(line);
    EXPECT_EQ(size, text.size());
    ASSERT_EQ(line->size(), 512u);
    EXPECT_STREQ(reinterpret_cast<const char*>(line->data()), "$ADCPH,SITE,0001\r");
    EXPECT_FALSE(ReadFirstLine(u"\\none.txt", &size));
    EXPECT_EQ(size, 0u);
}

// --- The recordings -----------------------------------------------------------------------------------

// Three recordings back to back, as when an instrument is restarted within one recording: the
// numbers start again in each part, and the cut-off tail of the second is a damaged frame in the
// middle of the file. Every intact ensemble is counted: 831 + 1721 + 262.
TEST(RawFileReader, ConcatenatedRecordingsCountEveryIntactEnsemble) {
    const auto dir = RecordingsDir();
    if (!dir) GTEST_SKIP() << "recordings not available";
    TestRoot root;
    Bytes all;
    for (const char* file : {"ship-1200k-bt-gps.pd0", "earth-600k-bt.000", "ship-300k-deep-river.pd0"}) {
        std::ifstream in(*dir / file, std::ios::binary);
        all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    WriteFile(root, "three.000", all);
    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\three.000"));
    S_RAW_ENS_FILE_INFO info = Sentinel();
    ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
    EXPECT_EQ(info.m_dwFileSize, all.size());
    EXPECT_EQ(info.m_dwStartEnsNum, 2663u);
    EXPECT_EQ(info.m_dwEndEnsNum, 2663u + 2814u - 1u);  // 5476

    uint32_t read = 0;
    while (reader.Position() < static_cast<int64_t>(all.size())) read += reader.Read().empty() ? 0 : 1;
    EXPECT_EQ(read, 2814u);
}

TEST(RawFileReader, RecordingsReadAndSummarise) {
    const auto dir = RecordingsDir();
    if (!dir) GTEST_SKIP() << "recordings not available";
    const std::pair<const char*, uint32_t> files[] = {
        {"beam-600k-cut.000", 22},          {"earth-600k-bt.000", 1721},      {"beam-600k-foreign-frames.000", 60},
        {"river-1200k-5beam-variable-cells.pd0", 273}, {"beam-5beam-extra-blocks.pd0", 50},
        {"ship-1200k-bt-gps.pd0", 831},     {"ship-300k-deep-river.pd0", 262}, {"beam-75k-vessel.pd0", 690}};
    TestRoot root;
    for (const auto& [file, count] : files) {
        SCOPED_TRACE(file);
        std::filesystem::create_symlink(*dir / file, root.path() / file);
        CRawFileReader reader;
        ASSERT_TRUE(reader.Open(u"\\" + std::u16string(file, file + std::strlen(file))));
        std::vector<uint32_t> numbers;
        int empty = 0;
        while (empty < 2000) {
            const auto e = reader.Read();
            if (e.empty()) {
                ++empty;
                if (reader.Position() >= static_cast<int64_t>(std::filesystem::file_size(*dir / file))) break;
                continue;
            }
            numbers.push_back(EnsembleNumber(reader.Buffer()));
        }
        ASSERT_EQ(numbers.size(), count);
        S_RAW_ENS_FILE_INFO info = Sentinel();
        ASSERT_EQ(Summarise(reader, info), FileInfoResult::Ok);
        EXPECT_EQ(info.m_dwFileSize, std::filesystem::file_size(*dir / file));
        EXPECT_EQ(info.m_dwStartEnsNum, numbers.front());
        EXPECT_EQ(info.m_dwEndEnsNum, numbers.back());
        EXPECT_GT(info.m_fPingInterval, 0.0f);
        EXPECT_LT(info.m_fPingInterval, 60.0f);
    }
}

}  // namespace
}  // namespace velmora::test
