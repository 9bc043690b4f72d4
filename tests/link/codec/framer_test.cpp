// The stream framer: a table of chunkings and byte patterns, number watching, and malformed frames
// that must be refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "link/codec/ensemble_builder.h"
#include "tests/link/codec/framing_support.h"

namespace velmora::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ensemble(uint32_t number, uint8_t cells = 4) {
    EnsembleSpec spec;
    spec.number = number;
    spec.cells = cells;
    return BuildEnsemble(spec);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What a sequence of calls delivered, as text: "E5" an ensemble numbered 5, "C6" a checksum-error
// record for 6, "M11" a missing-ensemble record, "-" a call that delivered nothing.
std::string Describe(const std::vector<Bytes>& calls, const std::vector<std::vector<Delivery>>& results) {
    std::string text;
    for (size_t i = 0; i < results.size(); ++i) {
        if (!text.empty()) text += ' ';
        if (results[i].empty()) text += '-';
        for (size_t k = 0; k < results[i].size(); ++k) {
            const Delivery& d = results[i][k];
            if (k) text += ',';
            if (d.IsStatus()) {
                text += d.Status() == eChecksumError ? 'C' : d.Status() == eMissingEnsemble ? 'M' : '?';
                text += std::to_string(d.StatusNumber());
            } else {
                CEnsembleCodec probe;
                probe.SetData(d.bytes);
                text += 'E' + std::to_string(EnsembleNumber(probe.Buffer()));
            }
        }
    }
    (void)calls;
    return text;
}

std::string RunChunks(const std::vector<Bytes>& chunks) {
    CEnsembleCodec codec;
    std::vector<std::vector<Delivery>> results;
    for (const auto& chunk : chunks) results.push_back(FeedChunk(codec, chunk));
    return Describe(chunks, results);
}

Bytes Part(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + static_cast<ptrdiff_t>(from), b.begin() + static_cast<ptrdiff_t>(std::min(to, b.size())));
}

// A frame with a wrong checksum that swallows `inner` (a whole frame) within its body.
Bytes DamagedAround(const Bytes& inner) {
    Bytes frame = {0x7F, 0x7F, 0, 0, 0, 0};
    frame.insert(frame.end(), 6, 0x11);
    frame.insert(frame.end(), inner.begin(), inner.end());
    frame.insert(frame.end(), 10, 0x22);
    const size_t length = frame.size() + 2;
    frame.resize(length + 2);
    WriteU16(frame, 2, static_cast<uint16_t>(length));
    WriteU16(frame, length, static_cast<uint16_t>(ByteSum({frame.data(), length}) + 1));
    return frame;
}

struct FramerCase {
    std::string name;
    std::vector<Bytes> chunks;
    std::string expected;
};

std::vector<FramerCase> Cases() {
    const Bytes e1 = Ensemble(1), e2 = Ensemble(2), e3 = Ensemble(3);
    const size_t n = e1.size();
    (void)e3;
    Bytes lowSeven = [] {
        // a frame whose length's low byte is 0x7F: it starts 7F 7F 7F
        for (uint8_t pad = 2; pad < 255; ++pad) {
            EnsembleSpec spec;
            spec.extraBlocks = {Bytes(pad, 0)};
            spec.extraBlocks[0][0] = 0x01;
            Bytes e = BuildEnsemble(spec);
            if (e[2] == 0x7F) return e;
        }
        return Bytes{};
    }();
    Bytes many;
    std::string manyExpected;
    for (uint32_t k = 1; k <= 40; ++k) {
        const Bytes e = Ensemble(k);
        many.insert(many.end(), e.begin(), e.end());
        manyExpected += (k > 1 ? ",E" : "E") + std::to_string(k);
    }
    Bytes badChecksum = e2;
    badChecksum[40] ^= 0x01;
    Bytes tooLong = {0x7F, 0x7F, 0xFE, 0x3F};
    return {
        {"one chunk, one ensemble", {e1, {}}, "E1 -"},
        {"one ensemble over three chunks", {Part(e1, 0, 5), Part(e1, 5, n - 3), Part(e1, n - 3, n)}, "- - E1"},
        {"two ensembles in one chunk", {Join({e1, e2})}, "E1,E2"},
        {"split inside the header", {Part(e1, 0, 1), Part(e1, 1, 3), Part(e1, 3, n)}, "- - E1"},
        {"noise before the sync bytes", {Join({{0x00, 0x12, 0x7E, 0x80}, e1})}, "E1"},
        {"7F 12 7F 7F syncs on the second pair", {Join({{0x7F, 0x12}, e1})}, "E1"},
        {"third 7F taken as the length's low byte", {lowSeven}, "E1"},
        // the lone 7F pairs with the frame's first byte and announces a long frame; once that has
        // failed, hunting goes back to the byte behind it and finds every ensemble
        {"a lone 7F before the frames", {Join({{0x7F}, many})}, manyExpected},
        {"a lone 7F before the frames, chunked", {{0x7F}, Part(many, 0, 3), Part(many, 3, many.size())},
         "- - " + manyExpected},
        {"length too long is dropped", {Join({tooLong, e1})}, "E1"},
        {"length too long across chunks", {tooLong, e1}, "- E1"},
        {"checksum error alone in its chunk", {e1, badChecksum}, "E1 C2"},
        {"checksum error then good frame", {Join({e1, badChecksum, e3})}, "E1,M2,E3"},
        {"good frame inside a damaged one, same call", {Join({e1, DamagedAround(e2)})}, "E1,E2"},
        {"good frame inside a damaged one, over chunks",
         {e1, Part(DamagedAround(e2), 0, 30), Part(DamagedAround(e2), 30, 1000)},
         "E1 - E2"},
        {"gap 10 to 13", {Ensemble(10), Ensemble(13), Ensemble(14)}, "E10 M11,M12,E13 E14"},
        {"number going back restarts the sequence", {Ensemble(10), Ensemble(9), Ensemble(10), Ensemble(12)},
         "E10 E9 E10 M11,E12"},
        {"number 0 leaves no last number", {Ensemble(0), Ensemble(5), Ensemble(6)}, "E0 E5 E6"},
        {"16-bit rollover of the number", {Ensemble(0xFFFF), Ensemble(0x10000)}, "E65535 E65536"},
        {"24-bit rollover restarts quietly", {Ensemble(0xFFFFFF), Ensemble(0), Ensemble(1), Ensemble(2)},
         "E16777215 E0 E1 E2"},
        {"gap of three numbers gives three records", {Ensemble(10), Ensemble(14), Ensemble(15)},
         "E10 M11,M12,M13,E14 E15"},
        // a jump past the bound is a new numbering: one record, the ensemble at once, and the
        // numbers go on from it
        {"jump to 1000000 is a new numbering", {Ensemble(1), Ensemble(2), Ensemble(1000000), Ensemble(1000001),
                                                Ensemble(1000003)},
         "E1 E2 M3,E1000000 E1000001 M1000002,E1000003"},
        {"jump to the largest number", {Ensemble(1), Ensemble(2), Ensemble(0xFFFFFF)}, "E1 E2 M3,E16777215"},
        {"jump in one chunk with the ensembles around it",
         {Join({Ensemble(1), Ensemble(2), Ensemble(0xFFFFFF), Ensemble(1)})}, "E1,E2,M3,E16777215,E1"},
        {"bytes wait while records are pending", {Join({Ensemble(10), Ensemble(13), Ensemble(14)})},
         "E10,M11,M12,E13,E14"},
        {"noise only", {Bytes(3000, 0x55)}, "-"},
    };
}

class FramerTable : public ::testing::TestWithParam<FramerCase> {};

TEST_P(FramerTable, Delivers) { EXPECT_EQ(RunChunks(GetParam().chunks), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, FramerTable, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// Right at the bound a gap is still reported number by number; one number more is a new numbering.
TEST(Framer, GapBoundIsTheLastGapReportedNumberByNumber) {
    for (const auto& [missing, records] : {std::pair<uint32_t, size_t>{kMaxReportedEnsembleGap, kMaxReportedEnsembleGap},
                                           {kMaxReportedEnsembleGap + 1, 1}}) {
        SCOPED_TRACE(missing);
        CEnsembleCodec codec;
        FeedChunk(codec, Ensemble(7));
        const auto out = FeedChunk(codec, Ensemble(7 + missing + 1));
        ASSERT_EQ(out.size(), records + 1);
        for (size_t i = 0; i < records; ++i) {
            ASSERT_TRUE(out[i].IsStatus());
            EXPECT_EQ(out[i].Status(), eMissingEnsemble);
            EXPECT_EQ(out[i].StatusNumber(), 8 + i);
        }
        ASSERT_FALSE(out.back().IsStatus());
        EXPECT_EQ(codec.Framer().LastEnsembleNumber(), 7 + missing + 1);
    }
}

TEST(Framer, ZeroByteCallAfterOneEnsembleDeliversNothing) {
    CEnsembleCodec codec;
    const Bytes e1 = Ensemble(1);
    EXPECT_EQ(codec.VerifyData(e1).size(), e1.size());
    EXPECT_TRUE(codec.VerifyData({}).empty());
    EXPECT_EQ(codec.Framer().KeptBytes(), 0u);
}

// The bytes behind an ensemble are read where the caller's chunk holds them, not copied aside. A
// caller that gives the next chunk before the framer is drained gets the rest of the chunk before
// first, with or without a record waiting, and nothing is lost or repeated.
TEST(Framer, TheRestOfAChunkIsReadInPlaceAndANewChunkComesBehindIt) {
    const Bytes e1 = Ensemble(1), e2 = Ensemble(2), e3 = Ensemble(3);
    {
        CEnsembleCodec codec;
        const Bytes chunk = Join({e1, e2});
        EXPECT_EQ(codec.VerifyData(chunk).size(), e1.size());
        EXPECT_EQ(codec.Framer().KeptBytes(), 0u);
        EXPECT_EQ(codec.Framer().HeldBytes(), e2.size());
    }
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;  // one call each, without draining; then the framer is drained
        std::string expected;
    };
    const Case cases[] = {
        {"two ensembles, then a third", {Join({e1, e2}), e3}, "E1 E2 E3"},
        {"a record waiting", {Join({Ensemble(10), Ensemble(13)}), Ensemble(14)}, "E10 M11 M12,E13,E14"},
        {"a frame cut between the chunks", {Join({e1, Part(e2, 0, 20)}), Part(e2, 20, e2.size())}, "E1 E2 -"},
        {"a damaged frame, then the next chunk", {Join({e1, DamagedAround(e2)}), e3}, "E1 E2 E3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnsembleCodec codec;
        std::vector<std::vector<Delivery>> results;
        for (const Bytes& chunk : c.chunks) {
            const auto out = codec.VerifyData(chunk);
            results.push_back({});
            if (!out.empty()) results.back().push_back({{out.begin(), out.end()}});
        }
        results.push_back(FeedChunk(codec, {}));
        EXPECT_EQ(Describe({}, results), c.expected);
    }
}

// A caller that must let its chunk go before the framer is drained has the rest copied aside: the
// chunk's memory may then be overwritten and freed, and the ensembles behind come out whole, with a
// frame cut at the chunk's end completed by the next chunk.
TEST(Framer, KeepRestLetsTheCallerReuseItsChunk) {
    const Bytes e1 = Ensemble(1), e2 = Ensemble(2), e3 = Ensemble(3);
    CEnsembleCodec codec;
    auto chunk = std::make_unique<Bytes>(Join({e1, e2, Part(e3, 0, 30)}));
    EXPECT_EQ(codec.VerifyData(*chunk).size(), e1.size());
    codec.KeepRest();
    EXPECT_EQ(codec.Framer().HeldBytes(), 0u);
    EXPECT_EQ(codec.Framer().KeptBytes(), e2.size() + 30);
    std::fill(chunk->begin(), chunk->end(), uint8_t{0x7F});
    chunk.reset();  // under AddressSanitizer, a read of the freed chunk stops the test
    std::vector<std::vector<Delivery>> results = {FeedChunk(codec, {}), FeedChunk(codec, Part(e3, 30, e3.size()))};
    EXPECT_EQ(Describe({}, results), "E2 E3");
    // nothing left to keep: a no-op
    codec.KeepRest();
    EXPECT_EQ(codec.Framer().KeptBytes() + codec.Framer().HeldBytes(), 0u);
}

// An ensemble that lies whole in the chunk is delivered where it lies; once a call delivers nothing
// (or the caller keeps the rest, or gives the next chunk first) the codec holds its own copy of the
// last one, and the chunk may go.
TEST(Framer, AnEnsembleTakenWhereItLiesStaysInTheBufferOnceItsChunkIsGone) {
    const Bytes e1 = Ensemble(1), e2 = Ensemble(2), e3 = Ensemble(3);
    const auto holds = [](const CEnsembleCodec& codec, const Bytes& e) {
        const auto bytes = codec.Buffer().Bytes();
        return codec.Buffer().IsLoaded() && codec.GetSize() == e.size() &&
               std::equal(bytes.begin(), bytes.end(), e.begin());
    };
    {  // drained
        CEnsembleCodec codec;
        auto chunk = std::make_unique<Bytes>(Join({e1, e2, e3}));
        const auto first = codec.VerifyData(*chunk);
        EXPECT_EQ(first.data(), chunk->data());  // not copied
        EXPECT_TRUE(codec.Buffer().InPlace());
        std::vector<std::vector<Delivery>> results = {{{{first.begin(), first.end()}}}, FeedChunk(codec, {})};
        EXPECT_FALSE(codec.Buffer().InPlace());
        std::fill(chunk->begin(), chunk->end(), uint8_t{0x7F});
        chunk.reset();
        EXPECT_TRUE(holds(codec, e3));
        EXPECT_EQ(EnsembleNumber(codec.Buffer()), 3u);
        results.push_back(FeedChunk(codec, e2));  // a number that goes back is taken as a new start
        EXPECT_EQ(Describe({}, results), "E1 E2,E3 E2");
    }
    {  // the rest kept
        CEnsembleCodec codec;
        auto chunk = std::make_unique<Bytes>(Join({e1, e2}));
        EXPECT_EQ(codec.VerifyData(*chunk).size(), e1.size());
        codec.KeepRest();
        std::fill(chunk->begin(), chunk->end(), uint8_t{0x7F});
        chunk.reset();
        EXPECT_TRUE(holds(codec, e1));
        EXPECT_EQ(Describe({}, {FeedChunk(codec, {})}), "E2");
    }
    {  // the next chunk given first
        CEnsembleCodec codec;
        auto chunk = std::make_unique<Bytes>(Join({e1, e2}));
        EXPECT_EQ(codec.VerifyData(*chunk).size(), e1.size());
        const auto second = codec.VerifyData(e3);
        std::fill(chunk->begin(), chunk->end(), uint8_t{0x7F});
        chunk.reset();
        ASSERT_EQ(second.size(), e2.size());
        EXPECT_TRUE(std::equal(second.begin(), second.end(), e2.begin()));
        EXPECT_TRUE(holds(codec, e2));
        EXPECT_EQ(Describe({}, {FeedChunk(codec, {})}), "E3");
        EXPECT_TRUE(holds(codec, e3));
    }
}

TEST(Framer, InitializeForgetsTheLastNumber) {
    CEnsembleCodec codec;
    EXPECT_EQ(Describe({}, {FeedChunk(codec, Ensemble(10))}), "E10");
    codec.Initialize();
    EXPECT_EQ(Describe({}, {FeedChunk(codec, Ensemble(20))}), "E20");
}

TEST(Framer, ChecksumRecordCarriesLastNumberPlusOne) {
    CEnsembleCodec codec;
    FeedChunk(codec, Ensemble(41));
    Bytes bad = Ensemble(42);
    bad[30] ^= 0xFF;
    const auto out = FeedChunk(codec, bad);
    ASSERT_EQ(out.size(), 1u);
    sENSEMBLESTATUS status;
    ASSERT_EQ(out[0].bytes.size(), sizeof status);
    std::memcpy(&status, out[0].bytes.data(), sizeof status);
    EXPECT_EQ(status.ucID, ENSEMBLE_STATUS_ID);
    EXPECT_EQ(status.eStatus, eChecksumError);
    EXPECT_EQ(status.ulEnsembleNumber, 42u);
    EXPECT_EQ(status.ulRawDataSize, 0u);
}

// --- Malformed frames: refused, never read out of bounds, never hang ---------------------------------

Bytes WithChecksum(Bytes frame) {
    const size_t length = ReadU16(frame, 2);
    frame.resize(length + 2);
    WriteU16(frame, length, ByteSum({frame.data(), length}));
    return frame;
}

struct MalformedCase {
    std::string name;
    Bytes frame;
    bool recordExpected;  // refused as a damaged frame (checksum-error record) or silently dropped
};

std::vector<MalformedCase> MalformedCases() {
    std::vector<MalformedCase> cases;
    for (uint16_t length : {0, 1, 2, 3, 7})
        cases.push_back({"length " + std::to_string(length), {0x7F, 0x7F, uint8_t(length), 0, 0, 0, 0, 0, 0, 0}, false});
    cases.push_back({"length 16382", {0x7F, 0x7F, 0xFE, 0x3F}, false});
    cases.push_back({"length 65535", {0x7F, 0x7F, 0xFF, 0xFF}, false});
    // L = 12 but 40 data types announced
    cases.push_back({"offset table longer than the frame", WithChecksum({0x7F, 0x7F, 12, 0, 0, 40, 8, 0, 0, 0, 0, 0}),
                     true});
    Bytes base = Ensemble(2);
    Bytes beyond = base;
    WriteU16(beyond, 6 + 2, 0xFFF0);  // variable leader offset beyond the frame
    cases.push_back({"offset beyond the length", WithChecksum(beyond), true});
    Bytes intoTable = base;
    WriteU16(intoTable, 6, 2);  // fixed leader offset inside the header
    cases.push_back({"offset inside the header", WithChecksum(intoTable), true});
    Bytes backwards = base;
    const uint16_t a = ReadU16(backwards, 6), b = ReadU16(backwards, 8);
    WriteU16(backwards, 6, b);
    WriteU16(backwards, 8, a);
    cases.push_back({"offsets not increasing", WithChecksum(backwards), true});
    Bytes onStamp = base;
    WriteU16(onStamp, 6 + 2 * (onStamp[5] - 1), static_cast<uint16_t>(ReadU16(onStamp, 2) - 2));
    cases.push_back({"last data type on the stamp", WithChecksum(onStamp), true});
    return cases;
}

class FramerMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(FramerMalformed, IsRefusedAndTheNextEnsembleStillComes) {
    const Bytes e1 = Ensemble(1), e3 = Ensemble(3);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{100000}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        CEnsembleCodec codec;
        const Bytes stream = Join({e1, GetParam().frame, e3});
        const auto out = FeedStream(codec, stream, [&] { return chunk; });
        std::vector<std::string> kinds;
        for (const auto& d : out) {
            if (d.IsStatus()) {
                kinds.push_back("C");
                continue;
            }
            CEnsembleCodec probe;
            ASSERT_EQ(probe.SetData(d.bytes), CodecResult::Ok);
            kinds.push_back("E" + std::to_string(EnsembleNumber(probe.Buffer())));
        }
        ASSERT_GE(kinds.size(), 2u);
        EXPECT_EQ(kinds.front(), "E1");
        EXPECT_EQ(kinds.back(), "E3");
        // the refused candidate never comes out as an ensemble
        for (size_t i = 1; i + 1 < kinds.size(); ++i) EXPECT_EQ(kinds[i], "C");
        if (GetParam().recordExpected) { EXPECT_GE(kinds.size(), 3u); }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FramerMalformed, ::testing::ValuesIn(MalformedCases()), [](const auto& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace velmora::test
