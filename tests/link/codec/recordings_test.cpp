// The codec against real instrument recordings: framing into exactly the intact ensembles however
// the bytes are chunked, values that both peer readers agree on, and per-ensemble cell geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

#include "tests/link/codec/framing_support.h"
#include "tests/support/test_support.h"

namespace velmora::test {
namespace {

// Gives an empty vector when the recording cannot be found or opened, and the tests take that as
// the sign to skip rather than fail.
std::vector<uint8_t> ReadRecording(const std::string& name) {
    auto path = Recording(name);
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    // No byte list can be made from two iterators, so the braces choose the range constructor and
    // the whole file is read.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RecordingCase {
    const char* file;
    size_t ensembles;
};

// The count beside each file is the number of intact ensembles the reference framing must find in
// it.
const RecordingCase kRecordings[] = {
    {"beam-600k-cut.000", 22},
    {"earth-600k-bt.000", 1721},
    {"beam-600k-foreign-frames.000", 60},
    {"river-1200k-5beam-variable-cells.pd0", 273},
    {"beam-5beam-extra-blocks.pd0", 50},
    {"ship-1200k-bt-gps.pd0", 831},
    {"ship-300k-deep-river.pd0", 262},
    {"beam-75k-vessel.pd0", 690},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// RecordingCase. Without it a failing case is shown as raw bytes.
void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.file; }

class RecordingFraming : public ::testing::TestWithParam<RecordingCase> {};

// The reference frames are cut from the whole file once; then the codec gets the same bytes in
// four chunkings and must give those frames, byte for byte and in the same order.
TEST_P(RecordingFraming, FramesExactlyTheIntactEnsemblesInAnyChunking) {
    const auto data = ReadRecording(GetParam().file);
    if (data.empty()) GTEST_SKIP() << "recordings not available";
    const auto reference = ReferenceFrames(data);
    // The reference is itself held to the known count, so that a reference and a codec that both
    // lose ensembles cannot agree their way to a pass.
    ASSERT_EQ(reference.size(), GetParam().ensembles);

    // The fixed seed gives the same chunk sizes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Each function gives the size of the next chunk. The random one adds 1 to a remainder of 0 to
    // 2999, so a chunk is never empty.
    const std::vector<std::pair<const char*, std::function<size_t()>>> chunkings = {
        {"whole file", [&] { return data.size(); }},
        {"1024 bytes", [] { return size_t{1024}; }},
        {"single bytes", [] { return size_t{1}; }},
        {"random 1..3000", [&] { return size_t{1} + random() % 3000; }},
    };
    for (const auto& [name, next] : chunkings) {
        SCOPED_TRACE(name);
        // A new codec for each chunking, so no bytes buffered by the previous one reach this one.
        CEnsembleCodec codec;
        const auto out = FeedStream(codec, data, next);
        std::vector<std::vector<uint8_t>> ensembles;
        for (const auto& d : out) {
            if (d.IsStatus()) {
                // ensemble numbers of these files run on without gaps or damage
                ADD_FAILURE() << "status " << d.Status() << " for " << d.StatusNumber();
            } else {
                ensembles.push_back(d.bytes);
            }
        }
        // The counts must match before the loop, which indexes both lists with the same i.
        ASSERT_EQ(ensembles.size(), reference.size());
        for (size_t i = 0; i < ensembles.size(); ++i) ASSERT_EQ(ensembles[i], reference[i]) << "ensemble " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RecordingFraming, ::testing::ValuesIn(kRecordings),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             // gtest allows only letters, digits and underscores in these names:
                             // "beam-600k-cut.000" becomes "beam_600k_cut_000". Two files whose
                             // names differ only in punctuation would collide.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// --- Values both peer readers agree on -----------------------------------------------------------

enum class PeerField {
    Heading, Pitch, Roll, Temperature, SoundSpeed, VelocityCell0, VelocityCell1, CorrelationCell0,
    IntensityCell0, BottomVelocity, BottomRange,
};
// Compared with ==, so the table must carry exactly this constant. Only the cell velocities and
// the bottom velocity may use it.
constexpr double kBad = -1e300;  // marks a value both peers report as missing

// The number is the one recorded in the ensemble, not its position in the file. The index picks
// the beam, from 0, and is not used for the fields that have one value per ensemble.
struct PeerValue {
    const char* file;
    uint32_t number;
    PeerField field;
    int index;
    double value;
};

const PeerValue kPeerValues[] = {
#include "tests/link/codec/peer_values.inc"
};

// Holds a record from GetData until the end of the scope. Pass it by reference, as Decode does: a
// copy would free the same record again.
template <typename T>
struct Owned {
    T* record = nullptr;
    uint32_t size = 0;
    uint32_t kind;
    explicit Owned(uint32_t k) : kind(k) {}
    ~Owned() { FreeRecord(kind, record, HeapAllocator()); }
};

// T is not checked against the kind; the caller must name the type that belongs to it. The pointer
// is handed over on failure too, so the destructor sees whatever GetData left.
template <typename T>
bool Decode(CEnsembleCodec& codec, uint32_t kind, Owned<T>& out) {
    void* record = nullptr;
    const bool ok = codec.GetData(kind, HeapAllocator(), &record, &out.size) == CodecResult::Ok;
    out.record = static_cast<T*>(record);
    return ok;
}

TEST(RecordingValues, MatchWhereBothPeersAgree) {
    std::map<std::string, std::map<uint32_t, std::vector<uint8_t>>> byNumber;
    size_t checked = 0;
    for (const PeerValue& p : kPeerValues) {
        auto& ensembles = byNumber[p.file];
        // An empty map means the file has not been read yet, so each file is framed once and its
        // rows need not stand together in the table.
        if (ensembles.empty()) {
            const auto data = ReadRecording(p.file);
            if (data.empty()) GTEST_SKIP() << "recordings not available";
            CEnsembleCodec framer;
            for (auto& d : FeedChunk(framer, data)) {
                if (d.IsStatus()) continue;
                framer.SetData(d.bytes);
                // The number is read from the loaded buffer. Of two ensembles with the same number
                // the later one stays.
                ensembles[EnsembleNumber(framer.Buffer())] = d.bytes;
            }
        }
        SCOPED_TRACE(std::string(p.file) + " ensemble " + std::to_string(p.number) + " field " +
                     std::to_string(static_cast<int>(p.field)) + "[" + std::to_string(p.index) + "]");
        // Must come before the lookup below, where operator[] would add an empty frame for an
        // unknown number.
        ASSERT_TRUE(ensembles.count(p.number));
        CEnsembleCodec codec;
        ASSERT_EQ(codec.SetData(ensembles[p.number]), CodecResult::Ok);

        double actual = 0;
        // Just over half a hundredth: 286.374 against 286.37 passes, 286.38 does not.
        double tolerance = 0.0051;
        switch (p.field) {
            case PeerField::Heading:
            case PeerField::Pitch:
            case PeerField::Roll:
            case PeerField::Temperature: {
                Owned<sINSTRUMENTINFO> info(eInstrumentInfo);
                ASSERT_TRUE(Decode(codec, eInstrumentInfo, info));
                actual = p.field == PeerField::Heading ? info.record->m_dHeading
                         : p.field == PeerField::Pitch ? info.record->m_dPitch
                         : p.field == PeerField::Roll  ? info.record->m_dRoll
                                                       : info.record->m_dTemperature;
                break;
            }
            case PeerField::SoundSpeed: {
                Owned<uint8_t> leader(eVariableLeader);
                ASSERT_TRUE(Decode(codec, eVariableLeader, leader));
                // Read straight from the leader's bytes, so this also checks the copied record.
                actual = ReadI16({leader.record, leader.size}, 14);
                break;
            }
            case PeerField::VelocityCell0:
            case PeerField::VelocityCell1: {
                Owned<sENSVELOCITIES> v(eEnsVelocities);
                ASSERT_TRUE(Decode(codec, eEnsVelocities, v));
                const unsigned cell = p.field == PeerField::VelocityCell0 ? 0 : 1;
                ASSERT_LT(cell, v.record->m_usNumCells);
                const double* beams[] = {v.record->m_pdVelocity1, v.record->m_pdVelocity2, v.record->m_pdVelocity3,
                                         v.record->m_pdVelocity4};
                actual = beams[p.index][cell];
                // The raw marker -32768 is scaled like any velocity, by 0.001, and shows as
                // -32.768. The continue skips the end of the loop, so the row is counted here.
                if (p.value == kBad) {
                    EXPECT_EQ(actual, -32.768);
                    ++checked;
                    continue;
                }
                // Half of the field's step of 0.001, so the raw whole number must be the same.
                tolerance = 0.0005;
                break;
            }
            case PeerField::CorrelationCell0:
            case PeerField::IntensityCell0: {
                const uint32_t kind = p.field == PeerField::CorrelationCell0 ? eCorrelations : eSignalStrengths;
                Owned<sBEAMDATA> beams(kind);
                ASSERT_TRUE(Decode(codec, kind, beams));
                const int16_t* b[] = {beams.record->m_psBeam1, beams.record->m_psBeam2, beams.record->m_psBeam3,
                                      beams.record->m_psBeam4};
                actual = b[p.index][0];
                // These are whole numbers, so nothing but equality will do.
                tolerance = 0;
                break;
            }
            case PeerField::BottomVelocity:
            case PeerField::BottomRange: {
                Owned<sBOTTOMTRACK> bt(eBottomTrack);
                ASSERT_TRUE(Decode(codec, eBottomTrack, bt));
                if (p.field == PeerField::BottomVelocity) {
                    actual = bt.record->m_dBeamVelocity[p.index];
                    if (p.value == kBad) {
                        // Unlike the cell velocities, bottom track keeps the marker unscaled.
                        EXPECT_EQ(actual, -32768.0);
                        ++checked;
                        continue;
                    }
                    tolerance = 0.0005;
                } else {
                    actual = bt.record->m_dBeamRange[p.index];
                }
                break;
            }
        }
        // A row marked as bad that gets this far belongs to a field with no rule for missing
        // values.
        ASSERT_NE(p.value, kBad);
        EXPECT_NEAR(actual, p.value, tolerance);
        ++checked;
    }
    // Shows that no row was passed over on the way.
    EXPECT_EQ(checked, std::size(kPeerValues));
}

// --- Cell geometry that changes from ensemble to ensemble ----------------------------------------

struct GeometryValue {
    uint32_t number;
    uint16_t cellLength;
    uint16_t cells;
    uint16_t distCell1;
    double cell0[4];
    double cell1[4];
};

const GeometryValue kGeometry[] = {
#include "tests/link/codec/variable_cells.inc"
};

// One codec decodes the whole file in turn, so geometry kept from the ensemble before would show.
TEST(RecordingValues, EachEnsembleDecodesWithItsOwnGeometry) {
    const auto data = ReadRecording("river-1200k-5beam-variable-cells.pd0");
    if (data.empty()) GTEST_SKIP() << "recordings not available";
    CEnsembleCodec framer;
    const auto out = FeedChunk(framer, data);
    std::set<uint16_t> lengths, counts;
    std::map<uint32_t, const GeometryValue*> expected;
    for (const auto& g : kGeometry) expected[g.number] = &g;
    size_t matched = 0;

    CEnsembleCodec codec;
    for (const auto& d : out) {
        ASSERT_FALSE(d.IsStatus());
        ASSERT_EQ(codec.SetData(d.bytes), CodecResult::Ok);
        Owned<sENSVELOCITIES> v(eEnsVelocities);
        ASSERT_TRUE(Decode(codec, eEnsVelocities, v));
        const auto fixed = codec.Buffer().DataType(eFixedLeaderID);
        ASSERT_EQ(v.record->m_usNumCells, fixed[9]);
        // Five arrays of one double per cell follow the struct: four velocities and the magnitude.
        ASSERT_EQ(v.size, sizeof(sENSVELOCITIES) + 5u * v.record->m_usNumCells * sizeof(double));
        lengths.insert(v.record->m_usCellLength);
        counts.insert(v.record->m_usNumCells);
        // the last cell comes from the end of this ensemble's own velocity block
        const auto velocity = codec.Buffer().DataType(eVelocityID);
        const unsigned last = v.record->m_usNumCells - 1u;
        // Two bytes of id, eight per cell, then six to the fourth velocity: with 4 cells, 2 + 24 +
        // 6 = 32.
        EXPECT_EQ(v.record->m_pdVelocity4[last], ReadI16(velocity, 2 + 8 * last + 6) * 0.001);

        auto it = expected.find(v.record->m_ulEnsembleNumber);
        // Ensembles outside the table are checked only against their own bytes, above.
        if (it == expected.end()) continue;
        const GeometryValue& g = *it->second;
        EXPECT_EQ(v.record->m_usCellLength, g.cellLength);
        EXPECT_EQ(v.record->m_usNumCells, g.cells);
        Owned<sDEPLOYMENTINFO> dep(eDeploymentInfo);
        ASSERT_TRUE(Decode(codec, eDeploymentInfo, dep));
        EXPECT_EQ(dep.record->m_usDistCell1, g.distCell1);
        const double* beams[] = {v.record->m_pdVelocity1, v.record->m_pdVelocity2, v.record->m_pdVelocity3,
                                 v.record->m_pdVelocity4};
        for (int b = 0; b < 4; ++b) {
            EXPECT_NEAR(beams[b][0], g.cell0[b], 0.0005);
            EXPECT_NEAR(beams[b][1], g.cell1[b], 0.0005);
        }
        ++matched;
    }
    // A row whose number never turns up would otherwise drop its checks unnoticed.
    EXPECT_EQ(matched, std::size(kGeometry));
    EXPECT_GT(lengths.size(), 1u) << "cell length should change within this file";
    EXPECT_GT(counts.size(), 1u) << "cell count should change within this file";
}

}  // namespace
}  // namespace velmora::test
