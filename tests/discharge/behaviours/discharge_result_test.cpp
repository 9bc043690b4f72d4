// The result record's byte image: every field at its documented offset, little-endian, packed.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "discharge/behaviours/discharge_result.h"

namespace {

// The image written field by field at the offsets readers rely on, independent of the struct.
class Image {
public:
    // The type of the value sets how many bytes are written: a plain 4.25 deduces double and fills
    // eight, so narrower fields must name their type at the call. The offset plus that size must
    // stay within 224, as nothing here checks it.
    template <typename T>
    Image& at(size_t offset, T value) {
        std::array<uint8_t, sizeof(T)> bytes = std::bit_cast<std::array<uint8_t, sizeof(T)>>(value);
        std::memcpy(image.data() + offset, bytes.data(), bytes.size());
        return *this;
    }
    std::array<uint8_t, 224> image{};
};

TEST(DischargeResult, GoldenImage) {
    // Both images are copied in the host's own byte order, so the expected bytes are little-endian
    // only on such a host.
    static_assert(std::endian::native == std::endian::little);
    // SYSTEMTIME runs year, month, day of week, day, then the time down to milliseconds.
    const SYSTEMTIME beg{24, 3, 0, 15, 12, 1, 2, 30};
    const SYSTEMTIME end{24, 3, 0, 15, 12, 9, 59, 990};

    // Zeroed first because the end time stops at 206 + 16 = 222, and bytes 222 and 223 are
    // compared too.
    S_DISCHARGE_RESULT r{};
    // Four different bytes, so a swapped order shows.
    r.m_ulEnsembleNumber = 0x01020304;
    r.m_dDepth = 4.25;
    r.m_dEnsembleQ = -0.125;
    r.m_dDistanceStep = 1.5;
    r.m_dTotalQ = 123.0625;
    r.m_dDistance = 87.5;
    r.m_dTopQ = 11.0;
    r.m_dBottomQ = 7.0;
    r.m_dLeftQ = 0.75;
    r.m_dRightQ = 1.25;
    r.m_dMeanWaterSpeed = -32768.0;
    r.m_dMeanRiverVel = 0.6875;
    r.m_dMidQ = 103.0;
    r.m_dArea = 250.5;
    r.m_dBoatSpeed = 1.75;
    r.m_sGoodBins = 17;
    r.m_sQCount = 12;
    r.m_sCellSize = 25;
    r.m_sBin1Top = 62;
    r.m_sLastValidBin = -1;
    r.m_sCells = 30;
    r.m_dBoatStepEast = 0.5;
    r.m_dBoatStepNorth = -0.25;
    r.m_dBoatEast = 40.0;
    r.m_dBoatNorth = -3.5;
    r.m_ulEnsembles = 500;
    r.m_ulLostEnsembles = 3;
    r.m_ulBadEnsembles = 9;
    r.m_sPercentGood = 77;
    r.m_dWidth = 95.25;
    r.m_dTotalTime = 538.96;
    r.m_stBegTime = beg;
    r.m_stEndTime = end;

    Image expected;
    // Packing shows at 174: this double directly follows the two-byte field at 172, where natural
    // alignment would move it to 176.
    expected.at<uint32_t>(0, 0x01020304)
        .at(4, 4.25).at(12, -0.125).at(20, 1.5).at(28, 123.0625).at(36, 87.5).at(44, 11.0).at(52, 7.0)
        .at(60, 0.75).at(68, 1.25).at(76, -32768.0).at(84, 0.6875).at(92, 103.0).at(100, 250.5).at(108, 1.75)
        .at<int16_t>(116, 17).at<int16_t>(118, 12).at<int16_t>(120, 25).at<int16_t>(122, 62)
        .at<int16_t>(124, -1).at<int16_t>(126, 30)
        .at(128, 0.5).at(136, -0.25).at(144, 40.0).at(152, -3.5)
        .at<uint32_t>(160, 500).at<uint32_t>(164, 3).at<uint32_t>(168, 9).at<int16_t>(172, 77)
        .at(174, 95.25).at(182, 538.96).at(190, beg).at(206, end);

    std::array<uint8_t, 224> actual{};
    std::memcpy(actual.data(), &r, sizeof r);
    EXPECT_EQ(actual, expected.image);
    // Spot bytes, so that a change of the helper above cannot hide a change of layout.
    EXPECT_EQ(actual[0], 0x04);
    EXPECT_EQ(actual[3], 0x01);
    EXPECT_EQ(actual[11], 0x40);  // 4.25 = 0x4011000000000000
    EXPECT_EQ(actual[10], 0x11);
    EXPECT_EQ(actual[124], 0xFF);
    EXPECT_EQ(actual[125], 0xFF);
    EXPECT_EQ(actual[190], 24);
    EXPECT_EQ(actual[222], 0);
    EXPECT_EQ(actual[223], 0);
}

TEST(DischargeResult, SizeRuleAndPercentGood) {
    EXPECT_EQ(velmora::discharge::ResultMessageSize(0), 224u);
    // Twelve adds 96 bytes to the bare record, eight for each one counted.
    EXPECT_EQ(velmora::discharge::ResultMessageSize(12), 320u);
    struct Case {
        uint32_t total, good;
        int16_t percent;
    };
    // A zero total gives 0 instead of dividing, fractions are dropped (700 / 9 = 77.8 gives 77),
    // and totals of 40000 and 70000 exceed the signed and unsigned 16-bit ranges.
    for (const Case c : {Case{0, 0, 0}, Case{9, 7, 77}, Case{40000, 40000, 100}, Case{70000, 35000, 50},
                         Case{3, 1, 33}}) {
        EXPECT_EQ(velmora::discharge::PercentGood(c.total, c.good), c.percent) << c.total << " " << c.good;
    }
}

}  // namespace
