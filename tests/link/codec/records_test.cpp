// Every GetData kind against a small built ensemble whose values are written down here, and the
// per-index operations, status records and block views.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "link/codec/ensemble_builder.h"
#include "link/codec/head_fields.h"
#include "tests/link/codec/framing_support.h"

namespace velmora::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A decoded record that frees itself with its arrays.
struct Record {
    uint32_t kind;
    void* data = nullptr;
    uint32_t size = 0;
    CodecResult result;
    // The decoding happens here, after data and size have been set to null and 0, so the failure
    // tests can see that GetData leaves nothing behind.
    Record(CEnsembleCodec& codec, uint32_t k) : kind(k) { result = codec.GetData(k, HeapAllocator(), &data, &size); }
    ~Record() { FreeRecord(kind, data, HeapAllocator()); }
    bool ok() const { return result == CodecResult::Ok; }
    // The cast is unchecked: ask ok() first, and name the type that belongs to the kind.
    template <typename T>
    const T& as() const { return *static_cast<const T*>(data); }
    // A view into the record, valid only as long as this object lives.
    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(data), size}; }
};

// Returns the codec it was given, so that loading and decoding fit in one expression. Without a
// spec it loads the default ensemble, whose values the tests below spell out.
CEnsembleCodec& Loaded(CEnsembleCodec& codec, const EnsembleSpec& spec = {}) {
    EXPECT_EQ(codec.SetData(BuildEnsemble(spec)), CodecResult::Ok);
    return codec;
}

// Reads up to the terminating zero, so the codec must end each text with one within its array.
std::u16string Text(const char16_t* t) { return std::u16string(t); }

constexpr uint32_t kServedKinds[] = {eRawEnsemble, eDeploymentInfo, eConfigInfo, eFixedLeader, eEnsVelocities,
                                     eInstrumentInfo, eSignalStrengths, eBottomTrack, eCorrelations,
                                     eVariableLeader, eEnsVelV2DownLook, eEnsVelV2UpLook};

TEST(Records, NothingDecodesBeforeAnEnsembleIsLoaded) {
    CEnsembleCodec codec;
    // Failure has to leave a null pointer and size 0, so that a caller who frees or reads by them
    // finds nothing.
    for (uint32_t kind : kServedKinds) {
        Record r(codec, kind);
        EXPECT_EQ(r.result, CodecResult::Fail) << kind;
        EXPECT_EQ(r.data, nullptr);
        EXPECT_EQ(r.size, 0u);
    }
}

TEST(Records, UnservedKindsFail) {
    CEnsembleCodec codec;
    Loaded(codec);
    // An ensemble is loaded, so only the kind can be the reason for the refusal. The first has a
    // name among the kinds and still is not served; the last is the largest a caller can pass.
    for (uint32_t kind : {uint32_t{eBeamVelocities}, 11u, 43u, 46u, 0xFFFFFFFFu}) {
        Record r(codec, kind);
        EXPECT_EQ(r.result, CodecResult::Fail) << kind;
        EXPECT_EQ(r.data, nullptr);
    }
}

TEST(Records, RawEnsembleIsTheFrame) {
    CEnsembleCodec codec;
    const Bytes frame = BuildEnsemble({});
    codec.SetData(frame);
    Record r(codec, eRawEnsemble);
    ASSERT_TRUE(r.ok());
    // Compares the whole frame, header and checksum included, not just the blocks.
    EXPECT_EQ(Bytes(r.bytes().begin(), r.bytes().end()), frame);
}

TEST(Records, DeploymentInfo) {
    CEnsembleCodec codec;
    Record r(Loaded(codec), eDeploymentInfo);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.size, 109u);
    const auto& d = r.as<sDEPLOYMENTINFO>();
    // The unary plus makes a copy. The records are packed, as the odd size of 109 shows, and gtest
    // takes its arguments by reference, which a packed member cannot be bound to.
    EXPECT_EQ(+d.m_ulNumCells, 4u);
    EXPECT_EQ(+d.m_ulCellLength, 50u);
    EXPECT_EQ(+d.m_ulBlank, 25u);
    EXPECT_EQ(+d.m_usSalinity, 30);
    EXPECT_EQ(+d.m_sHeadingBias, 29);         // 0.29 degree exactly, not 28
    // The field holds whole centimetres and drops the rest: 119.916 becomes 119, not 120.
    EXPECT_EQ(+d.m_usTransducerDepth, 119);   // 1200 daPa x (1.02 - 0.00069 x 30) x 0.001 = 1.19916 m
    EXPECT_EQ(Text(d.m_szCoordSystem), u"EARTH");
    EXPECT_EQ(+d.m_usDistCell1, 100);
    EXPECT_EQ(+d.m_ulLastCellDist, 250u);     // 3 x 50 + 100
    EXPECT_EQ(+d.m_ulXmitPulseLength, 55u);
    EXPECT_EQ(+d.m_ulXmitLag, 60u);
    EXPECT_EQ(+d.m_usHeading, 28637);
    EXPECT_EQ(+d.m_ucProfilingMode, 1);
    EXPECT_EQ(+d.m_usPingsPerEnsemble, 10);
}

TEST(Records, HeadingBiasIsExactForEveryValue) {
    // Hundredths taken to degrees and back as doubles can fall short: 0.29 x 100 is
    // 28.999999999999996, which truncates to 28. That is why 29 and 57 are here beside the ends of
    // the range.
    for (int16_t bias : {29, -29, 57, 1, -1, 32767, -32768, 0}) {
        EnsembleSpec spec;
        spec.headingBias = bias;
        CEnsembleCodec codec;
        Record r(Loaded(codec, spec), eDeploymentInfo);
        EXPECT_EQ(+r.as<sDEPLOYMENTINFO>().m_sHeadingBias, bias);
    }
}

TEST(Records, DeploymentDepthWithoutPressure) {
    EnsembleSpec spec;
    spec.variableLeaderSize = 40;  // no pressure field
    spec.depthDm = 35;
    CEnsembleCodec codec;
    Record r(Loaded(codec, spec), eDeploymentInfo);
    // With no pressure to work from, the depth field is used: 35 dm are 350 cm.
    EXPECT_EQ(+r.as<sDEPLOYMENTINFO>().m_usTransducerDepth, 350);
}

TEST(Records, CoordinateTexts) {
    // In these cases the text follows the byte divided by 8: 7 gives 0 and BEAM, 31 gives 3 and
    // EARTH. 32 and 40 give 4 and 5, which have no name; the text is then empty, but the record is
    // still served.
    const std::pair<uint8_t, std::u16string> cases[] = {{0, u"BEAM"},  {7, u"BEAM"},  {8, u"INSTRUMENT"},
                                                        {16, u"SHIP"}, {31, u"EARTH"}, {32, u""},
                                                        {40, u""}};
    for (const auto& [byte, name] : cases) {
        EnsembleSpec spec;
        spec.coordinate = byte;
        CEnsembleCodec codec;
        Record r(Loaded(codec, spec), eDeploymentInfo);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(Text(r.as<sDEPLOYMENTINFO>().m_szCoordSystem), name) << int(byte);
    }
}

TEST(Records, VelocityRecordsFailAboveCoordinateByte39) {
    EnsembleSpec spec;
    spec.coordinate = 40;
    CEnsembleCodec codec;
    Loaded(codec, spec);
    // Only the velocity kinds are refused for this byte; the deployment record below still
    // decodes. Each Record is a temporary, freed at the end of its statement.
    for (uint32_t kind : {eEnsVelocities, eEnsVelV2DownLook, eEnsVelV2UpLook}) EXPECT_FALSE(Record(codec, kind).ok());
    EXPECT_TRUE(Record(codec, eDeploymentInfo).ok());
}

TEST(Records, ConfigInfo) {
    CEnsembleCodec codec;
    Record r(Loaded(codec), eConfigInfo);
    ASSERT_TRUE(r.ok());
    // The record's size is part of what callers rely on, so a member added or a change of packing
    // fails here first.
    ASSERT_EQ(r.size, 108u);
    const auto& c = r.as<sCONFIGINFO>();
    EXPECT_EQ(+c.m_usFrequency, 600);
    EXPECT_EQ(+c.m_usBeamAngle, 20);
    EXPECT_EQ(+c.m_ucNumBeams, 4);
    EXPECT_EQ(+c.m_ucUpLooking, 0);
    EXPECT_EQ(+c.m_ucDepthSensor, 1);
    EXPECT_EQ(+c.m_ucSensorBit4, 1);
    EXPECT_EQ(Text(c.m_szSerialNumber), u"12 34 56 78 9A BC DE F0");
    EXPECT_EQ(Text(c.m_szFirmware), u"51.38");
}

// The texts at the ends of their ranges: two hex digits for every byte, the revision with two digits
// at least, the version with as many as it needs.
TEST(Records, ConfigInfoTextsAtTheEndsOfTheirRanges) {
    struct Case {
        std::array<uint8_t, 8> serial;
        uint8_t version, revision;
        std::u16string serialText, firmwareText;
    };
    const Case cases[] = {
        {{0, 1, 9, 10, 15, 16, 0xA0, 0xFF}, 0, 0, u"00 01 09 0A 0F 10 A0 FF", u"0.00"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 5, 7, u"FF FF FF FF FF FF FF FF", u"5.07"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 255, 255, u"00 00 00 00 00 00 00 00", u"255.255"},
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, 10, 99, u"12 34 56 78 9A BC DE F0", u"10.99"},
    };
    for (const Case& c : cases) {
        // Narrowing each char16_t to char loses nothing, as these texts hold only digits and a
        // dot.
        SCOPED_TRACE(std::string(c.firmwareText.begin(), c.firmwareText.end()));
        EnsembleSpec spec;
        spec.serial = c.serial;
        spec.firmwareVersion = c.version;
        spec.firmwareRevision = c.revision;
        CEnsembleCodec codec;
        Record r(Loaded(codec, spec), eConfigInfo);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(Text(r.as<sCONFIGINFO>().m_szSerialNumber), c.serialText);
        EXPECT_EQ(Text(r.as<sCONFIGINFO>().m_szFirmware), c.firmwareText);
    }
}

TEST(Records, ConfigInfoFrequenciesAndShortLeader) {
    // Codes 0 to 5 double from 75 each time, so code 3 is 75 x 8 = 600. Codes 6 and 7 have no
    // frequency and give 0 without failing the record.
    const uint16_t khz[] = {75, 150, 300, 600, 1200, 2400, 0, 0};
    for (uint8_t code = 0; code < 8; ++code) {
        EnsembleSpec spec;
        spec.frequencyCode = code;
        spec.upLooking = true;
        // A leader this short does not yield a serial number, and the text must say so instead of
        // showing bytes from beyond the block.
        spec.fixedLeaderSize = 49;
        CEnsembleCodec codec;
        Record r(Loaded(codec, spec), eConfigInfo);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(+r.as<sCONFIGINFO>().m_usFrequency, khz[code]);
        // Any value but 0 means up, so users of the record should not compare it with 1.
        EXPECT_NE(+r.as<sCONFIGINFO>().m_ucUpLooking, 0);
        EXPECT_EQ(Text(r.as<sCONFIGINFO>().m_szSerialNumber), u"Not Avail.");
    }
}

TEST(Records, FixedAndVariableLeaderCopies) {
    CEnsembleCodec codec;
    Loaded(codec);
    // The ids of the blocks in the buffer and the kinds passed to GetData are separate sets of
    // numbers; DataType takes the first, Record the second.
    const auto fixed = codec.Buffer().DataType(eFixedLeaderID);
    const auto variable = codec.Buffer().DataType(eVariableLeaderID);
    Record f(codec, eFixedLeader), v(codec, eVariableLeader);
    ASSERT_TRUE(f.ok() && v.ok());
    EXPECT_EQ(f.size, 53u);
    EXPECT_EQ(v.size, 65u);
    EXPECT_EQ(0, std::memcmp(f.data, fixed.data(), 53));
    EXPECT_EQ(0, std::memcmp(v.data, variable.data(), 65));
}

TEST(Records, ShortVariableLeaderIsCopiedAsFarAsItGoes) {
    EnsembleSpec spec;
    spec.variableLeaderSize = 60;  // as some instruments send it
    CEnsembleCodec codec;
    Record v(Loaded(codec, spec), eVariableLeader);
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(v.size, 65u);
    EXPECT_EQ(ReadU16(v.bytes(), 18), 28637);
    // The record keeps its full 65 bytes. The five the instrument did not send, 60 to 64, must be
    // zero and not leftover memory.
    for (size_t i = 60; i < 65; ++i) EXPECT_EQ(v.bytes()[i], 0);
}

TEST(Records, EnsembleVelocities) {
    EnsembleSpec spec;
    // 74565 does not fit in 16 bits, so this shows that the number's high part is read too.
    spec.number = 0x012345;
    // One row per cell, one column per velocity, in thousandths. Cell 0 is whole, cell 1 lacks
    // velocity 1 and cell 2 lacks velocity 2, one for each way the magnitude is formed.
    spec.velocity = {{100, -200, 300, -400}, {-32768, 50, 0, 0}, {70, -32768, 0, 0}, {0, 0, 0, 0}};
    CEnsembleCodec codec;
    Record r(Loaded(codec, spec), eEnsVelocities);
    ASSERT_TRUE(r.ok());
    // The size covers the arrays as well: five of 4 doubles, so 160 bytes after the struct.
    EXPECT_EQ(r.size, sizeof(sENSVELOCITIES) + 5 * 4 * sizeof(double));
    const auto& v = r.as<sENSVELOCITIES>();
    EXPECT_EQ(+v.m_ulEnsembleNumber, 0x012345u);
    EXPECT_EQ(v.m_sTime.Year, 24);
    EXPECT_EQ(v.m_sTime.Hour, 12);
    EXPECT_EQ(+v.m_usCellLength, 50);
    EXPECT_EQ(+v.m_usNumCells, 4);
    EXPECT_EQ(+v.m_usFirstCellTop, 75);  // 100 - 50 / 2
    EXPECT_EQ(+v.m_usLastCellDist, 250);
    EXPECT_DOUBLE_EQ(+v.m_dTime, 1710504000.0);  // 2024-03-15 12:00:00
    EXPECT_DOUBLE_EQ(+v.m_pdVelocity1[0], 0.1);
    EXPECT_DOUBLE_EQ(+v.m_pdVelocity2[0], -0.2);
    EXPECT_DOUBLE_EQ(+v.m_pdVelocity3[0], 0.3);
    EXPECT_DOUBLE_EQ(+v.m_pdVelocity4[0], -0.4);
    // The magnitude uses the first two velocities only: the root of 0.01 + 0.04, about 0.2236. The
    // 0.3 and -0.4 have no part in it.
    EXPECT_DOUBLE_EQ(+v.m_pdMagnitude[0], std::sqrt(0.1 * 0.1 + 0.2 * 0.2));
    EXPECT_DOUBLE_EQ(+v.m_pdMagnitude[1], -32.768);  // velocity 1 bad
    EXPECT_DOUBLE_EQ(+v.m_pdMagnitude[2], 0.07);     // only velocity 2 bad: velocity 1 itself
}

TEST(Records, NoVelocityBlockGivesZeros) {
    EnsembleSpec spec;
    spec.withVelocity = false;
    CEnsembleCodec codec;
    Record r(Loaded(codec, spec), eEnsVelocities);
    // The absence of the whole block is no failure here: the geometry is still served, and the
    // values are 0, not the bad marker.
    ASSERT_TRUE(r.ok());
    const auto& v = r.as<sENSVELOCITIES>();
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(v.m_pdMagnitude[i], 0.0);
        EXPECT_EQ(v.m_pdVelocity1[i], 0.0);
        EXPECT_EQ(v.m_pdVelocity4[i], 0.0);
    }
}

TEST(Records, ClockYears) {
    // The year has two digits and the century turns at 90: 89 is read as 2089 and 90 as 1990,
    // which is why the smaller year gives the larger number of seconds.
    for (const auto& [year, seconds] : {std::pair{89, 3755376000.0}, std::pair{90, 631152000.0}}) {
        EnsembleSpec spec;
        spec.time = {static_cast<uint8_t>(year), 1, 1, 0, 0, 0, 0};
        CEnsembleCodec codec;
        Record r(Loaded(codec, spec), eEnsVelocities);
        EXPECT_DOUBLE_EQ(+r.as<sENSVELOCITIES>().m_dTime, seconds) << year;
    }
}

// The clock of a time in seconds is the one whose seconds it is, across days, months, leap days
// and the change of century, with the hundredths rounded.
TEST(Records, ClockOfSecondsInvertsTheSecondsOfAClock) {
    // The clocks sit on the edges: the first and last instants the two-digit years can mean, 1990
    // and 2089, both sides of the turn to 2000, and 29 February with the day after it.
    const SEnsembleTime clocks[] = {{90, 1, 1, 0, 0, 0, 0},      {99, 12, 31, 23, 59, 59, 99}, {0, 1, 1, 0, 0, 0, 0},
                                    {24, 2, 29, 12, 30, 45, 50}, {24, 3, 1, 0, 0, 0, 1},       {89, 12, 31, 23, 59, 59, 99},
                                    {23, 12, 31, 23, 59, 58, 50}};
    for (const SEnsembleTime& t : clocks) {
        const SEnsembleTime back = EnsembleClockAt(EnsembleClockSeconds(t));
        // Compares every field at once, so being off by a single hundredth fails.
        EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0)
            << int{t.Year} << "-" << int{t.Month} << "-" << int{t.Day} << " " << int{t.Hour} << ":" << int{t.Minute}
            << ":" << int{t.Second} << "." << int{t.Sec100};
    }
    // 2023-12-31 23:59:58.50 and 2.004 s: the next year, hundredths rounded.
    const SEnsembleTime next = EnsembleClockAt(EnsembleClockSeconds({23, 12, 31, 23, 59, 58, 50}) + 2.004);
    // 58.50 + 2.004 is 60.504 s, which carries through minute, hour, day and month into the new
    // year. The 50.4 hundredths left over round to 50.
    const SEnsembleTime want{24, 1, 1, 0, 0, 0, 50};
    EXPECT_EQ(std::memcmp(&next, &want, sizeof want), 0);
}

TEST(Records, InstrumentInfo) {
    EnsembleSpec spec;
    spec.aux = 12345;
    CEnsembleCodec codec;
    Record r(Loaded(codec, spec), eInstrumentInfo);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.size, 73u);
    const auto& i = r.as<sINSTRUMENTINFO>();
    EXPECT_EQ(+i.m_ulEnsembleNumber, 1u);
    EXPECT_DOUBLE_EQ(+i.m_dTemperature, 7.53);
    EXPECT_DOUBLE_EQ(+i.m_dHeading, 286.37);
    // Metres, and not cut to whole centimetres as in the deployment record, though both come from
    // the same pressure.
    EXPECT_NEAR(+i.m_dTransducerDepth, 1.19916, 1e-12);
    EXPECT_DOUBLE_EQ(+i.m_dPitch, 0.69);
    EXPECT_DOUBLE_EQ(+i.m_dRoll, -1.91);
    EXPECT_DOUBLE_EQ(+i.m_dSalinity, 30);
    // The raw 12345 is taken in ten-thousandths.
    EXPECT_DOUBLE_EQ(+i.m_dAuxValue, 1.2345);
    EXPECT_EQ(+i.m_ucSensorSource, 0x7F);
    EXPECT_EQ(+i.m_ucSensorsAvailable, 0x3D);
    EXPECT_EQ(+i.m_ulFlags, 1u);
}

TEST(Records, InstrumentDepthNeedsTheSensor) {
    EnsembleSpec spec;
    // 0x1F lacks the bit 0x20, which the default 0x7F has. Without it both the depth and the flag
    // are 0, even though the leader carries a pressure.
    spec.sensorSource = 0x1F;  // depth sensor not in use
    CEnsembleCodec codec;
    Record r(Loaded(codec, spec), eInstrumentInfo);
    EXPECT_EQ(+r.as<sINSTRUMENTINFO>().m_dTransducerDepth, 0.0);
    EXPECT_EQ(+r.as<sINSTRUMENTINFO>().m_ulFlags, 0u);
    // That one bit is enough. The leader is now too short for a pressure, so the depth comes from
    // the field in decimetres.
    spec.sensorSource = 0x20;
    spec.variableLeaderSize = 40;
    CEnsembleCodec shortLeader;
    Record s(Loaded(shortLeader, spec), eInstrumentInfo);
    EXPECT_DOUBLE_EQ(s.as<sINSTRUMENTINFO>().m_dTransducerDepth, 1.2);  // 12 dm
}

TEST(Records, BeamData) {
    for (uint32_t kind : {eSignalStrengths, eCorrelations}) {
        CEnsembleCodec codec;
        Record r(Loaded(codec), kind);
        ASSERT_TRUE(r.ok());
        // Four beams of 4 cells at two bytes each: 32 bytes after the struct.
        EXPECT_EQ(r.size, sizeof(sBEAMDATA) + 4 * 4 * sizeof(int16_t));
        const auto& b = r.as<sBEAMDATA>();
        EXPECT_EQ(+b.m_usNumCells, 4);
        EXPECT_EQ(+b.m_usCellLength, 50);
        EXPECT_EQ(+b.m_usFirstCellTop, 75);
        // The check runs over every cell and beam against the generator that filled the block, so
        // swapped beams or cells, or the two kinds mistaken for each other, would show.
        const int16_t* beams[] = {b.m_psBeam1, b.m_psBeam2, b.m_psBeam3, b.m_psBeam4};
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned k = 0; k < 4; ++k)
                EXPECT_EQ(beams[k][i], kind == eCorrelations ? GeneratedCorrelation(i, k) : GeneratedIntensity(i, k));
    }
}

TEST(Records, BeamDataWithoutTheBlock) {
    EnsembleSpec spec;
    spec.withCorrelation = false;
    CEnsembleCodec codec;
    Record r(Loaded(codec, spec), eCorrelations);
    ASSERT_TRUE(r.ok());
    // Here the absence of the block fills the values with the bad marker, unlike the velocities,
    // which become 0.
    EXPECT_EQ(+r.as<sBEAMDATA>().m_psBeam3[2], -32768);
}

TEST(Records, BottomTrackLongForm) {
    EnsembleSpec spec;
    // 70000 is 65536 + 4464: the low 16 bits alone would give 44.64 m instead of 700.
    spec.btRangeCm = {1000, 1100, 1200, 70000};  // the last needs the high byte
    CEnsembleCodec codec;
    Record r(Loaded(codec, spec), eBottomTrack);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.size, 103u);
    const auto& b = r.as<sBOTTOMTRACK>();
    EXPECT_DOUBLE_EQ(+b.m_dBeamRange[3], 700.0);
    EXPECT_DOUBLE_EQ(+b.m_dMeanRange, (10 + 11 + 12 + 700) / 4.0);
    // The boat moves against what the beams see of the bottom, so the sign turns: 0.12 becomes
    // -0.12.
    EXPECT_DOUBLE_EQ(+b.m_dBoatVelocity1, -0.12);
    EXPECT_DOUBLE_EQ(+b.m_dBoatVelocity2, 0.25);
    EXPECT_DOUBLE_EQ(+b.m_dBeamVelocity[0], 0.12);
    EXPECT_DOUBLE_EQ(+b.m_dBeamVelocity[1], -0.25);
    // A bad value stays at the marker itself and is not scaled to -32.768.
    EXPECT_DOUBLE_EQ(+b.m_dBeamVelocity[3], -32768.0);
    EXPECT_EQ(+b.m_ucCorrelation[2], 202);
    EXPECT_EQ(+b.m_ucSignalStrength[1], 61);
    EXPECT_EQ(+b.m_ucEvalAmplitude[3], 83);
    EXPECT_EQ(+b.m_ucMode, 5);
    EXPECT_EQ(+b.m_usPings, 7);
}

TEST(Records, BottomTrackShortFormAndMeanRange) {
    struct Case {
        std::array<uint32_t, 4> ranges;
        double mean;
    };
    // Ranges of 0 are left out of the mean. Three good ones give (10 + 11 + 12) / 3 = 11; with
    // only two left the mean is 0.
    for (const Case& c : {Case{{1000, 0, 1200, 0}, 0.0}, Case{{1000, 1100, 1200, 0}, 11.0}}) {
        EnsembleSpec spec;
        spec.bottomTrackSize = 80;
        spec.btRangeCm = c.ranges;
        spec.btVelocity = {-32768, 10, 0, 0};
        CEnsembleCodec codec;
        Record r(Loaded(codec, spec), eBottomTrack);
        ASSERT_TRUE(r.ok());
        const auto& b = r.as<sBOTTOMTRACK>();
        EXPECT_DOUBLE_EQ(+b.m_dMeanRange, c.mean);
        EXPECT_EQ(+b.m_ucSignalStrength[0], 0);  // short form has none
        // The sign is not turned for a bad velocity: the marker must come out as -32768, not
        // +32768.
        EXPECT_DOUBLE_EQ(+b.m_dBoatVelocity1, -32768.0);
    }
    EnsembleSpec none;
    none.withBottomTrack = false;
    CEnsembleCodec codec;
    // Bottom track is refused when its block is absent, where velocities and beam data are served
    // with filler values.
    EXPECT_FALSE(Record(Loaded(codec, none), eBottomTrack).ok());
}

TEST(Records, EnsembleVelocitiesV2) {
    EnsembleSpec spec;
    // The first two velocities of each cell set the direction, clockwise from the second: equal
    // parts give 45, minus the first gives 270, minus the second gives 180. The last cell has no
    // good velocity 1.
    spec.velocity = {{100, 100, 0, 0}, {-100, 0, 0, 0}, {0, -100, 0, 0}, {-32768, 0, 0, 0}};
    for (uint32_t kind : {eEnsVelV2DownLook, eEnsVelV2UpLook}) {
        CEnsembleCodec codec;
        Record r(Loaded(codec, spec), kind);
        ASSERT_TRUE(r.ok());
        // Only the struct is counted here. The values hang off counted arrays, whose lengths are
        // checked below, unlike the older velocity record.
        EXPECT_EQ(r.size, sizeof(sENSVELV2));
        const auto& v = r.as<sENSVELV2>();
        EXPECT_EQ(+v.m_usFirstCellTop, 75);
        EXPECT_EQ(+v.m_usLastCellBottom, 275);  // 3 x 50 + 25 + 100
        EXPECT_NEAR(+v.m_dTransducerDepth, 1.19916, 1e-12);
        for (const SCountedValues* a : {&v.m_Magnitude, &v.m_Range, &v.m_Direction, &v.m_CellDepth})
            EXPECT_EQ(a->m_ulCount, 4u);
        EXPECT_DOUBLE_EQ(v.m_Range.m_pdValues[2], 200.0);  // 2 x 50 + 100
        EXPECT_DOUBLE_EQ(v.m_Direction.m_pdValues[0], 45.0);
        EXPECT_DOUBLE_EQ(v.m_Direction.m_pdValues[1], 270.0);
        EXPECT_DOUBLE_EQ(v.m_Direction.m_pdValues[2], 180.0);
        EXPECT_DOUBLE_EQ(v.m_Magnitude.m_pdValues[3], -32.768);
        const double depthCm = 119.916;
        // Cell 1 lies 50 + 100 = 150 cm from the head. Looking down that adds to the head's depth,
        // 269.916; looking up it is taken off, -30.084, so a depth may be negative.
        EXPECT_NEAR(v.m_CellDepth.m_pdValues[1], kind == eEnsVelV2DownLook ? 150 + depthCm : depthCm - 150, 1e-9);
    }
}

// --- Blocks too small for what they announce are refused, never read past ------------------------------

TEST(Records, ShortBlocksAreRefused) {
    EnsembleSpec spec;
    spec.withVelocity = false;
    // 18 bytes against the 2 + 8 x 4 = 34 that four cells need. The built-in block is switched
    // off, so this is the only one with the velocity id.
    Bytes velocity(2 + 8 * 2, 0);  // two cells where the leader announces four
    WriteU16(velocity, 0, eVelocityID);
    spec.extraBlocks = {velocity};
    CEnsembleCodec codec;
    Loaded(codec, spec);
    EXPECT_FALSE(Record(codec, eEnsVelocities).ok());
    EXPECT_FALSE(Record(codec, eEnsVelV2DownLook).ok());
    void* block = nullptr;
    uint32_t size = 0;
    // Access by index asks only whether that one cell is there: cell 1 ends at byte 18, just
    // inside the block, while cell 2 would begin there.
    EXPECT_EQ(codec.GetDataPerIndex(1, 0, HeapAllocator(), &block, &size), CodecResult::Ok);
    std::free(block);
    EXPECT_EQ(codec.GetDataPerIndex(2, 0, HeapAllocator(), &block, &size), CodecResult::InvalidArgument);
    const double values[4] = {1, 2, 3, 4};
    EXPECT_EQ(codec.SetDataPerIndex(2, {reinterpret_cast<const uint8_t*>(values), sizeof values}, 0),
              CodecResult::InvalidArgument);

    // Each block has the right id and too few bytes. Correlations, for one, need 2 + 4 x 4 = 18
    // and get 6.
    for (auto [kind, id, size2] : {std::tuple{eCorrelations, eCorrelationID, 6}, std::tuple{eBottomTrack, eBottomTrackID, 39},
                                   std::tuple{eInstrumentInfo, eAuxDataID, 3}}) {
        EnsembleSpec s;
        s.withCorrelation = false;
        s.withBottomTrack = false;
        Bytes block2(size2, 0);
        WriteU16(block2, 0, id);
        s.extraBlocks = {block2};
        CEnsembleCodec c;
        EXPECT_FALSE(Record(Loaded(c, s), kind).ok()) << kind;
    }
}

TEST(Records, AMissingFixedLeaderIsRefused) {
    // turn the fixed leader's id into another one: the ensemble then has none
    Bytes changed = BuildEnsemble({});
    // The offsets start at byte 6, and the first is that of the fixed leader, so this overwrites
    // the two bytes of its id.
    WriteU16(changed, ReadU16(changed, 6), 0x7777);
    ResealFrame(changed);
    CEnsembleCodec codec;
    ASSERT_EQ(codec.SetData(changed), CodecResult::Ok);
    for (uint32_t kind : {eDeploymentInfo, eConfigInfo, eFixedLeader, eEnsVelocities, eInstrumentInfo,
                          eCorrelations, eEnsVelV2UpLook})
        EXPECT_FALSE(Record(codec, kind).ok()) << kind;
    // These two need nothing from the fixed leader. The kinds above take the cell count or
    // settings from it and have to fail.
    EXPECT_TRUE(Record(codec, eVariableLeader).ok());
    EXPECT_TRUE(Record(codec, eBottomTrack).ok());
    EXPECT_EQ(codec.GetExpectedSigma(10), 0.0);
}

// --- Expected sigma ---------------------------------------------------------------------------------

TEST(Records, ExpectedSigma) {
    CEnsembleCodec codec;
    EXPECT_EQ(codec.GetExpectedSigma(10), 0.0);  // nothing loaded
    Loaded(codec);
    EXPECT_NEAR(codec.GetExpectedSigma(10), 2.584163347336504, 1e-12);
    EnsembleSpec noLag;
    noLag.lag = 0;
    // Loading again replaces the ensemble in the same codec, so the sigma must follow the new one
    // and not a value kept from before.
    Loaded(codec, noLag);
    EXPECT_EQ(codec.GetExpectedSigma(10), 0.0);
    EnsembleSpec noFrequency;
    noFrequency.frequencyCode = 7;
    Loaded(codec, noFrequency);
    // Code 7 stands for a frequency of 0. The value itself is left open, but a division by that 0
    // must not come out as infinity or NaN.
    EXPECT_TRUE(std::isfinite(codec.GetExpectedSigma(10)));
}

// --- SetData ----------------------------------------------------------------------------------------

TEST(SetData, StatusRecordsKeepTheLoadedEnsemble) {
    CEnsembleCodec codec;
    Loaded(codec);
    // Three kinds of status have a result of their own. A normal status and an unknown number are
    // both unexpected.
    const std::pair<uint32_t, CodecResult> cases[] = {{eChecksumError, CodecResult::ChecksumStatus},
                                                     {eMissingEnsemble, CodecResult::MissingStatus},
                                                     {eEnsNumTooSmall, CodecResult::TooSmallStatus},
                                                     {eNormal, CodecResult::Unexpected},
                                                     {77, CodecResult::Unexpected}};
    for (const auto& [status, expected] : cases) {
        // A status goes in through the same call as an ensemble, as its plain bytes, and is told
        // apart by the id at its start.
        sENSEMBLESTATUS record{ENSEMBLE_STATUS_ID, {}, status, 12, 0};
        EXPECT_EQ(codec.SetData({reinterpret_cast<const uint8_t*>(&record), sizeof record}), expected);
        EXPECT_TRUE(Record(codec, eEnsVelocities).ok());
    }
}

TEST(SetData, RefusesWhatIsNotAnEnsemble) {
    CEnsembleCodec codec;
    Loaded(codec);
    Bytes frame = BuildEnsemble({});
    Bytes wrongLength = frame;
    // Claims ten bytes more than the bytes really given.
    WriteU16(wrongLength, 2, static_cast<uint16_t>(frame.size() + 10));
    Bytes tableTooLong = frame;
    // Byte 5 counts the blocks. With 250 of them the header and the table of offsets alone would
    // take 6 + 2 x 250 = 506 bytes.
    tableTooLong[5] = 250;
    const Bytes cases[] = {{}, {0x00, 0x7F}, {0xAA, 0, 0}, {0x7F}, {0x7F, 0x7F, 4, 0, 0, 0}, wrongLength, tableTooLong};
    for (const Bytes& bytes : cases) EXPECT_EQ(codec.SetData(bytes), CodecResult::Unexpected);
    // A refused input must not disturb what was loaded before it.
    EXPECT_TRUE(Record(codec, eEnsVelocities).ok());
}

TEST(SetData, RepairsAWrongChecksum) {
    Bytes frame = BuildEnsemble({});
    // The checksum ends the frame, so one flipped bit here leaves the data whole and only the
    // checksum wrong.
    frame.back() ^= 0x40;
    CEnsembleCodec codec;
    ASSERT_EQ(codec.SetData(frame), CodecResult::Ok);
    // SetData accepts such a frame and writes the right checksum into its own buffer; the caller's
    // bytes stay as they were.
    EXPECT_EQ(codec.Buffer().ComputeChecksum(), codec.Buffer().GetStoredChecksum());
    EXPECT_TRUE(codec.Buffer().IsIntact());
}

// --- Per-index access -------------------------------------------------------------------------------

TEST(PerIndex, VelocitiesOfACell) {
    CEnsembleCodec codec;
    Loaded(codec);
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(codec.GetDataPerIndex(3, 0, HeapAllocator(), &block, &size), CodecResult::Ok);
    ASSERT_EQ(size, 32u);
    const auto* v = static_cast<const double*>(block);
    for (unsigned b = 0; b < 4; ++b) EXPECT_DOUBLE_EQ(v[b], GeneratedVelocity(3, b) * 0.001);
    std::free(block);
    block = nullptr;
    // 4 is the first index past the end. The largest one guards the offset arithmetic: in 32 bits
    // 2 + 8 x 0xFFFFFFFF + 8 wraps round to 2, which would seem to lie inside the block.
    for (uint32_t index : {4u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(codec.GetDataPerIndex(index, 0, HeapAllocator(), &block, &size), CodecResult::InvalidArgument);
        EXPECT_EQ(block, nullptr);
    }
    // A flag value that selects nothing is not an error: the call succeeds and gives no block, so
    // callers must look at the pointer too.
    EXPECT_EQ(codec.GetDataPerIndex(0, 9, HeapAllocator(), &block, &size), CodecResult::Ok);
    EXPECT_EQ(block, nullptr);
}

TEST(PerIndex, WritesRoundedVelocitiesWithoutResealing) {
    CEnsembleCodec codec;
    Loaded(codec);
    const uint16_t checksum = codec.Buffer().GetStoredChecksum();
    // In thousandths these are 123.4, -123.6, 32767 and -40000: one rounds down, one away from
    // zero, one just fits and one is out of range.
    const double values[4] = {0.1234, -0.1236, 32.767, -40.0};
    ASSERT_EQ(codec.SetDataPerIndex(1, {reinterpret_cast<const uint8_t*>(values), sizeof values}, 0), CodecResult::Ok);
    const auto velocity = codec.Buffer().DataType(eVelocityID);
    EXPECT_EQ(ReadI16(velocity, 2 + 8 + 0), 123);
    EXPECT_EQ(ReadI16(velocity, 2 + 8 + 2), -124);
    EXPECT_EQ(ReadI16(velocity, 2 + 8 + 4), 32767);
    EXPECT_EQ(ReadI16(velocity, 2 + 8 + 6), -32768);  // held to the field's range
    EXPECT_EQ(codec.Buffer().GetStoredChecksum(), checksum);
    EXPECT_EQ(codec.SetDataPerIndex(4, {reinterpret_cast<const uint8_t*>(values), sizeof values}, 0),
              CodecResult::InvalidArgument);
    // One byte short of four doubles, which must be refused before any is read.
    EXPECT_EQ(codec.SetDataPerIndex(0, {reinterpret_cast<const uint8_t*>(values), 31}, 0),
              CodecResult::InvalidArgument);
}

TEST(PerIndex, StationBlockRoundTrip) {
    CEnsembleCodec codec;
    Loaded(codec);
    const uint16_t before = codec.Buffer().Size();
    sSTATIONINFO station{};
    station.m_lEdgeFlag = 1;
    station.m_dStationDistance = 12.5;
    station.m_dSectionFlowAngle = 0.25;
    const auto* raw = reinterpret_cast<const uint8_t*>(&station);
    // Refused as a whole, so the size checked further down grows by one block only.
    EXPECT_EQ(codec.SetDataPerIndex(0, {raw, 73}, 2), CodecResult::InvalidArgument);  // short of the block
    ASSERT_EQ(codec.SetDataPerIndex(0, {raw, sizeof station}, 2), CodecResult::Ok);
    // The 74 bytes of the block and 2 for its new entry in the table of offsets.
    EXPECT_EQ(codec.Buffer().Size(), before + 76);

    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(codec.GetDataPerIndex(0, 2, HeapAllocator(), &block, &size), CodecResult::Ok);
    ASSERT_EQ(size, 74u);
    sSTATIONINFO back;
    std::memcpy(&back, block, sizeof back);
    std::free(block);
    // The id was left at 0 in what was written, so the codec has put it in.
    EXPECT_EQ(+back.m_usID, eStationInfoID);
    EXPECT_EQ(+back.m_lEdgeFlag, 1);
    EXPECT_EQ(+back.m_dStationDistance, 12.5);
    EXPECT_EQ(+back.m_dSectionFlowAngle, 0.25);
    block = nullptr;
    // Flag 1 asks for the short form of the block and flag 2 for the full one; only the full one
    // was stored, and it does not stand in for the other.
    EXPECT_EQ(codec.GetDataPerIndex(0, 1, HeapAllocator(), &block, &size), CodecResult::Fail);
    EXPECT_EQ(block, nullptr);

    // the enlarged ensemble is whole, decodes as before, and carries the block into a new codec
    Record raw0(codec, eRawEnsemble);
    ASSERT_TRUE(raw0.ok());
    EXPECT_TRUE(IsWellFormedFrame(raw0.bytes()));
    EXPECT_TRUE(Record(codec, eEnsVelocities).ok());
    CEnsembleCodec other;
    ASSERT_EQ(other.SetData(raw0.bytes()), CodecResult::Ok);
    ASSERT_EQ(other.GetDataPerIndex(0, 2, HeapAllocator(), &block, &size), CodecResult::Ok);
    std::free(block);
}

TEST(PerIndex, ShortStationBlockAndBothKinds) {
    CEnsembleCodec codec;
    Loaded(codec);
    sSTATIONINFOSHORT shortBlock{};
    shortBlock.m_dSectionWidth = 3.5;
    ASSERT_EQ(codec.SetDataPerIndex(0, {reinterpret_cast<const uint8_t*>(&shortBlock), sizeof shortBlock}, 1),
              CodecResult::Ok);
    sSTATIONINFO full{};
    full.m_dSectionWidth = 7.0;
    ASSERT_EQ(codec.SetDataPerIndex(0, {reinterpret_cast<const uint8_t*>(&full), sizeof full}, 2), CodecResult::Ok);
    // Both forms live side by side in one ensemble, under the ids 0x2020 and 0x2021. The different
    // widths show that neither write landed on the other.
    for (uint32_t flags : {1u, 2u}) {
        void* block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(codec.GetDataPerIndex(0, flags, HeapAllocator(), &block, &size), CodecResult::Ok);
        double width;
        // Copied out because a double at byte 18 is not aligned.
        std::memcpy(&width, static_cast<uint8_t*>(block) + 18, sizeof width);
        EXPECT_EQ(width, flags == 1 ? 3.5 : 7.0);
        EXPECT_EQ(ReadU16({static_cast<uint8_t*>(block), size}, 0), flags == 1 ? 0x2020 : 0x2021);
        std::free(block);
    }
}

// --- Block views follow the buffer ----------------------------------------------------------------------

TEST(Views, FramingANewEnsembleRetakesTheViews) {
    CEnsembleCodec codec;
    EnsembleSpec small;
    // Starts with two cells, so that views kept from this ensemble would be too small for the next
    // one.
    small.cells = 2;
    Loaded(codec, small);
    EXPECT_EQ(Record(codec, eEnsVelocities).as<sENSVELOCITIES>().m_usNumCells, 2);

    EnsembleSpec large;
    large.cells = 60;
    large.number = 9;
    const Bytes frame = BuildEnsemble(large);
    // half a frame: the buffer holds no ensemble, nothing decodes
    EXPECT_TRUE(codec.VerifyData({frame.data(), 100}).empty());
    // Bytes of a new frame displace the loaded ensemble at once. Decode what is needed before
    // feeding more.
    EXPECT_FALSE(Record(codec, eEnsVelocities).ok());
    EXPECT_FALSE(Record(codec, eRawEnsemble).ok());
    // the rest: the framed ensemble is what decodes now
    EXPECT_EQ(codec.VerifyData({frame.data() + 100, frame.size() - 100}).size(), frame.size());
    Record r(codec, eEnsVelocities);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(+r.as<sENSVELOCITIES>().m_usNumCells, 60);
    EXPECT_EQ(+r.as<sENSVELOCITIES>().m_ulEnsembleNumber, 9u);
    // The last cell lies far beyond the first ensemble's block, so the right value can only come
    // from views taken anew.
    EXPECT_DOUBLE_EQ(r.as<sENSVELOCITIES>().m_pdVelocity2[59], GeneratedVelocity(59, 1) * 0.001);
}

// --- What the head's own fields say ---------------------------------------------------------------

// The frame of the velocities and the lean of the beams, from the fixed-leader record as the codec
// serves it.
TEST(HeadFields, TheFixedLeaderSaysTheFrameAndTheLeanOfTheBeams) {
    struct Case {
        uint8_t coordinate;
        bool convex;
        VelocityFrame frame;
    };
    // Bits 3 and 4 choose the frame and the lower three do not matter: 0x07 and 0x00 are both
    // beam, 0x1F and 0x18 both earth. The lean varies independently of the frame.
    const Case cases[] = {
        {0x07, true, VelocityFrame::kBeam},  {0x0F, false, VelocityFrame::kInstrument},
        {0x17, true, VelocityFrame::kShip},  {0x1F, false, VelocityFrame::kEarth},
        {0x00, false, VelocityFrame::kBeam}, {0x18, true, VelocityFrame::kEarth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.coordinate});
        EnsembleSpec spec;
        spec.coordinate = c.coordinate;
        spec.convex = c.convex;
        CEnsembleCodec codec;
        Record leader(Loaded(codec, spec), eFixedLeader);
        ASSERT_TRUE(leader.ok());
        const HeadLayout head = HeadLayoutOf(leader.bytes());
        EXPECT_EQ(head.frame, c.frame);
        EXPECT_EQ(head.convex, c.convex);
    }
}

// The head's own transformation, in ten-thousandths row by row, where the ensemble records it;
// nothing for an ensemble without it or with a block too short to hold it.
TEST(HeadFields, TheHeadsOwnTransformationIsReadWhereTheEnsembleRecordsIt) {
    // The id 0x3200, low byte first.
    std::vector<uint8_t> block = {0x00, 0x32};
    for (int v = 0; v < 16; ++v) {
        // The values run 7, -1007, 2007 up to -15007. All differ and the signs alternate, so
        // swapped rows and columns or a lost sign would show.
        const auto value = static_cast<int16_t>((v % 2 ? -1 : 1) * (1000 * v + 7));
        block.push_back(static_cast<uint8_t>(value & 0xFF));
        block.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    EnsembleSpec spec;
    spec.extraBlocks.push_back(block);
    const auto m = RecordedBeamTransformIn(BuildEnsemble(spec));
    ASSERT_TRUE(m.has_value());
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 4; ++k) {
            // Row 1, column 1 is value 5, stored as -5007 and read as -0.5007.
            const int v = static_cast<int>(4 * r + k);
            EXPECT_EQ((*m)[r][k], (v % 2 ? -1 : 1) * (1000 * v + 7) / 10000.0) << r << "," << k;
        }

    EXPECT_FALSE(RecordedBeamTransformIn(BuildEnsemble({})).has_value());
    // Without the last two bytes only 15 of the 16 values are there, and the result is nothing at
    // all, not a partly filled matrix.
    spec.extraBlocks = {std::vector<uint8_t>(block.begin(), block.end() - 2)};
    EXPECT_FALSE(RecordedBeamTransformIn(BuildEnsemble(spec)).has_value());
}

}  // namespace
}  // namespace velmora::test
