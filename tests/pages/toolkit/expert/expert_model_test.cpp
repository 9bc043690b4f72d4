// The Expert page's model: the 16 rows and the profiles of recorded and built ensembles, the
// commands that change axes and names, the ruler and the scroll bar, the bottom-track state.
#include "pages/toolkit/expert/expert_model.h"

#include <gtest/gtest.h>

#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/pages/toolkit/expert/expert_fixture.h"
#include "tests/pages/toolkit/recording_owner.h"
#include "tests/pages/toolkit/test_page/test_page_fixture.h"

namespace velmora::pages {
namespace {

using test::Bytes;
using test::DischargeResult;

// Fixture for the model's tests, each of which gets its own decoder and model. Show stores a
// result message and a raw ensemble in the model, then has the decoder turn the stored ensemble
// into the 16 rows, and Values reads back the value column of those rows. Display switches the
// mode together with a configuration. The model keeps units, compass, coordinate system, axes and
// transducer depth between calls, so the order of the calls inside a test matters.
struct Expert : ::testing::Test {
    velmora::test::TestRoot root;  // the codec is created by its ProgID
    EnsembleDecoder decoder;
    ExpertModel model;

    // A fatal failure here keeps the test body from running, so no test works with a decoder that
    // has no codec behind it.
    void SetUp() override { ASSERT_TRUE(decoder.Valid()); }
    // Update must come first, because FillTable gets only the decoder and works on the ensemble
    // the model has kept. The default result is number 1 with no cells, just the header. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void Show(const std::vector<uint8_t>& raw, const std::vector<uint8_t>& result = DischargeResult(1, {})) {
        ASSERT_TRUE(model.Update(result, raw));
        model.FillTable(decoder);
    }
    // Index i is row i of the table: 0 time, 1 date, 2 temperature, 3 to 6 the bottom-track
    // components, 7 the magnitude, 8 to 15 the beam rows.
    std::vector<std::string> Values() const {
        std::vector<std::string> out;
        for (const auto& row : model.Rows()) out.push_back(text::ToUtf8(row.value));
        return out;
    }
    // The default configuration has no transducer depth, so a plain Display(mode) leaves the depth
    // the model already has.
    void Display(ExpertDisplayMode mode, std::u16string_view configuration = u"<Configuration/>") {
        auto doc = xml::Document::Create();
        doc->Load(configuration);
        model.SetDisplayMode(mode, ConfigXml(doc));
    }
};

// Values that two independent readers of the recording agree on (peer-spot-values.json).
TEST_F(Expert, TheRowsOfARecordedEnsembleShowItsClockTemperatureAndBottomTrack) {
    const auto ensembles = test::RecordedEnsembles("ship-1200k-bt-gps.pd0");
    if (!ensembles) GTEST_SKIP() << "the recordings are not there";
    Show(ensembles->front());
    const auto rows = model.Rows();
    EXPECT_EQ(rows[0], (ExpertRow{u"Time", u"13:09:30", u"hh:mm:ss"}));
    EXPECT_EQ(rows[1], (ExpertRow{u"Date", u"09/23/10", u"mm/dd/yy"}));
    EXPECT_EQ(rows[2], (ExpertRow{u"Temperature", u"5.1", u"\u00B0C"}));
    EXPECT_EQ(rows[3], (ExpertRow{u"X", u"0.180", u"m/s"}));
    EXPECT_EQ(rows[4], (ExpertRow{u"Y", u"-0.443", u"m/s"}));
    EXPECT_EQ(rows[5], (ExpertRow{u"Z", u"0.017", u"m/s"}));
    EXPECT_EQ(rows[6], (ExpertRow{u"Error", u"0.012", u"m/s"}));
    EXPECT_EQ(rows[7], (ExpertRow{u"Velocity Magn.", u"0.478", u"m/s"}));  // sqrt(0.180^2 + 0.443^2)
    EXPECT_EQ(rows[8].item, u"Beam1 Corr.");
    EXPECT_EQ(rows[15].item, u"Beam4 Amp");
    // The beam rows are only checked for being filled; their numbers are pinned down with built
    // ensembles, where the input is known.
    for (size_t i = 8; i < 16; ++i) EXPECT_FALSE(rows[i].value.empty()) << i;

    // In English units, named in ship coordinates.
    model.SetUnits(Bytes(test::EnglishUnits()));
    model.SetCoordinateSystem(u"Ship");
    // Without the compass "Ship" stays ship, giving Stbd and Fwd. With it the model would resolve
    // to earth and name these rows East and North.
    model.ChangeCompass(false);
    // The ensemble from Show is still kept, so filling the table again is enough to get its values
    // in the new units.
    model.FillTable(decoder);
    const auto english = model.Rows();
    EXPECT_EQ(english[2], (ExpertRow{u"Temperature", u"41.2", u"\u00B0F"}));  // 5.11 x 1.8 + 32
    // 0.180 m/s x 3.28084 = 0.5906, shown with three decimals.
    EXPECT_EQ(english[3], (ExpertRow{u"Stbd", u"0.591", u"ft/s"}));
    EXPECT_EQ(english[4].item, u"Fwd");
    EXPECT_EQ(english[5].item, u"Up");
}

// Each case goes from the raw integers of an ensemble to the text shown. For 300 and 400 mm/s the
// magnitude is sqrt(0.3^2 + 0.4^2) = 0.500 m/s, or 1.640 ft/s. The raw value -32768 marks a bad
// component and reads BAD, but a magnitude that cannot be formed reads 0.000, not BAD.
TEST_F(Expert, TemperaturesBadComponentsAndTheMagnitudeOfBuiltEnsembles) {
    struct Case {
        const char* what;
        int16_t temperature;  // hundredths of a degree
        std::array<int16_t, 4> bt;  // mm/s
        bool english;
        std::vector<std::string> values;  // rows 2 to 7
    };
    for (const Case& c : {
             Case{"20 degrees metric", 2000, {300, 400, 10, 20}, false,
                  {"20.0", "0.300", "0.400", "0.010", "0.020", "0.500"}},
             Case{"20 degrees English", 2000, {300, 400, 10, 20}, true,
                  {"68.0", "0.984", "1.312", "0.033", "0.066", "1.640"}},
             Case{"a bad second component: no magnitude", 2000, {300, -32768, 10, 20}, false,
                  {"20.0", "0.300", "BAD", "0.010", "0.020", "0.000"}},
             // The magnitude of one good component and a bad one would read 32768.
             Case{"a bad first component: no magnitude either", 2000, {-32768, 400, 10, -32768}, false,
                  {"20.0", "BAD", "0.400", "0.010", "BAD", "0.000"}},
         }) {
        EnsembleSpec spec;
        spec.temperature = c.temperature;
        spec.btVelocity = c.bt;
        ExpertModel fresh;
        // A new model for each case: units set by the English case would otherwise carry over into
        // the metric cases after it.
        model = std::move(fresh);
        // The units go in before Show, since the table is filled only once, inside it.
        if (c.english) model.SetUnits(Bytes(test::EnglishUnits()));
        Show(BuildEnsemble(spec));
        const auto values = Values();
        EXPECT_EQ(std::vector<std::string>(values.begin() + 2, values.begin() + 8), c.values) << c.what;
        // The first correlation row and the last amplitude row come from the builder's defaults,
        // as no case sets them; they must not change with units or with bad velocities.
        EXPECT_EQ(values[8], "200") << c.what;
        EXPECT_EQ(values[15], "83") << c.what;
    }
}

TEST_F(Expert, WithoutABottomTrackTheBottomTrackRowsKeepTheirValuesAndARefusedEnsembleChangesNothing) {
    EnsembleSpec spec;
    Show(BuildEnsemble(spec));
    const auto before = Values();

    // Time and temperature change along with the missing bottom track, which proves that the table
    // really was filled again and that rows 3 to 7 were left alone rather than the whole ensemble
    // being skipped.
    spec.withBottomTrack = false;
    spec.time = {24, 3, 15, 12, 30, 5, 0};
    spec.temperature = 1234;
    Show(BuildEnsemble(spec));
    auto after = Values();
    EXPECT_EQ(after[0], "12:30:05");
    EXPECT_EQ(after[2], "12.3");
    // This range also covers the beam rows 8 to 15; they match because both ensembles are built
    // from the same beam data.
    EXPECT_EQ(std::vector<std::string>(after.begin() + 3, after.end()),
              std::vector<std::string>(before.begin() + 3, before.end()));

    // A status record in place of an ensemble, and bytes the codec does not take.
    Show(test::StatusRecord());
    // Show asserts that Update succeeds, so the model does accept these bytes as raw data. It is
    // the filling of the table that leaves every row as it was.
    EXPECT_EQ(Values(), after);
    auto broken = BuildEnsemble(spec);
    // Damaging the first byte is enough for the codec to refuse the ensemble.
    broken[0] = 0;
    Show(broken);
    EXPECT_EQ(Values(), after);

    // Clearing drops the kept messages as well as the row values.
    model.ClearScreen();
    for (const auto& v : Values()) EXPECT_EQ(v, "");
    EXPECT_TRUE(model.Raw().empty());
    EXPECT_TRUE(model.Result().empty());
}

TEST_F(Expert, OnlyAWholeResultWithARawEnsembleIsKept) {
    const auto raw = BuildEnsemble({});
    auto result = DischargeResult(7, {0.1, 0.2});
    EXPECT_FALSE(model.Update(result, {}));
    // Eight bytes less is one double less: the header still announces two cells while only one is
    // there. The raw ensemble is good here, so the empty Raw() below shows that a refused result
    // keeps its ensemble out too.
    EXPECT_FALSE(model.Update(std::span(result).first(result.size() - 8), raw));
    EXPECT_TRUE(model.Raw().empty());
    EXPECT_TRUE(model.Update(result, raw));
    EXPECT_EQ(model.Result(), result);
    EXPECT_EQ(model.Raw(), raw);
}

TEST_F(Expert, TheCoordinateSystemNamesTheRowsAndTheCompassDecidesEarthOrShip) {
    struct Step {
        const char* what;
        // An empty optional means the step leaves that setting alone.
        std::optional<bool> compass;
        std::optional<std::u16string> system;
        ExpertCoordinates expected;
    };
    // The steps build on each other and must stay in this order. For example, "Earth" gives ship
    // in the third step only because the second one switched the compass off, and the fourth turns
    // that into earth by switching it on.
    const std::vector<Step> steps = {
        {"at start", {}, {}, kInstrumentCoordinates},
        {"no compass in instrument coordinates: still instrument", false, {}, kInstrumentCoordinates},
        {"Earth without the compass is ship", {}, u"Earth", kShipCoordinates},
        {"the compass turns ship into earth", true, {}, kEarthCoordinates},
        {"Ship with the compass is earth", {}, u"Ship", kEarthCoordinates},
        {"any other name is instrument", {}, u"Instrument", kInstrumentCoordinates},
        {"the compass leaves instrument alone", true, {}, kInstrumentCoordinates},
    };
    for (const Step& s : steps) {
        if (s.compass) model.ChangeCompass(*s.compass);
        if (s.system) model.SetCoordinateSystem(*s.system);
        EXPECT_EQ(model.Coordinates(), s.expected) << s.what;
    }
    // The compass is still on from the steps above, so "Earth" is taken as earth. The row names
    // follow at once, with no ensemble and no FillTable.
    model.SetCoordinateSystem(u"Earth");
    EXPECT_EQ(model.Rows()[3].item, u"East");
    EXPECT_EQ(model.Rows()[4].item, u"North");
    EXPECT_EQ(model.Rows()[5].item, u"Up");
    Display(kVelocityProfile);
    EXPECT_EQ(model.Texts().legend, (std::vector<std::u16string>{u"East", u"North", u"Up", u"Error"}));
}

TEST_F(Expert, EachProfileHasItsTextsAndItsStartingAxes) {
    struct Case {
        ExpertDisplayMode mode;
        std::u16string title, x;
        std::vector<std::u16string> legend;
        ProfileAxes axes;
    };
    const std::vector<std::u16string> beams = {u"Beam1", u"Beam2", u"Beam3", u"Beam4"};
    for (const Case& c : {
             Case{kCorrelationProfile, u"Correlation Profile", u"Counts", beams, {0, 255, 5, 0, 2.5, 0, 4, 1}},
             Case{kEchoIntensityProfile, u"Intensity Profile", u"Counts", beams, {0, 255, 5, 0, 2.5, 0, 5, 1}},
             Case{kVelocityProfile, u"Velocity Profile", u"Velocity [m/s]", {u"X", u"Y", u"Z", u"Error"},
                  {-1, 1, 4, 3, 2.5, 0, 4, 1}},
             Case{kDischargeProfile, u"Discharge Profile", u"Discharge [m\u00B3/s]", {u"Point Discharge"},
                  {-0.5, 0.5, 4, 3, 2.5, 0, 4, 1}},
         }) {
        Display(c.mode);
        const ProfileTexts texts = model.Texts();
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.xCaption, c.x);
        EXPECT_EQ(texts.yCaption, u"Depth [m]");
        EXPECT_EQ(texts.legend, c.legend);
        // The model starts in metric units, so the display axes equal the stored ones and can be
        // compared exactly.
        const ProfileAxes a = model.DisplayAxes();
        EXPECT_EQ(std::tie(a.xMin, a.xMax, a.xTicks, a.xDecimals, a.depthBottom, a.depthTop, a.yTicks, a.yDecimals),
                  std::tie(c.axes.xMin, c.axes.xMax, c.axes.xTicks, c.axes.xDecimals, c.axes.depthBottom,
                           c.axes.depthTop, c.axes.yTicks, c.axes.yDecimals))
            << text::ToUtf8(c.title);
    }
}

TEST_F(Expert, TheDeepestStreamAndTheAxisDialogSetOneDepthAxisForAllFourProfiles) {
    // The depth axis ends a fifth below the deepest stream: 4.0 x 1.2 = 4.8 m.
    model.SetMaxStreamDepth(4.0f);
    for (const auto mode : {kCorrelationProfile, kEchoIntensityProfile, kVelocityProfile, kDischargeProfile}) {
        // The left axis has its deep end in m_dMin, so the minimum is the larger depth.
        const double deep = model.Axes(mode).m_dMin[eAXIS_LEFT_Y];
        EXPECT_DOUBLE_EQ(deep, 4.8);
    }
    model.SetUnits(Bytes(test::EnglishUnits()));
    Display(kVelocityProfile);
    // Only the display axes are converted, here to about 15.75 ft; the stored ones stay in metres.
    EXPECT_NEAR(model.DisplayAxes().depthBottom, 4.8 * 3.280839895013123, 1e-9);

    // The dialog shows display units and stores metric ones; x only for its own profile.
    ProfileAxisFields fields = model.AxisFields();
    EXPECT_NEAR(fields.xMax, 3.280839895013123, 1e-12);
    EXPECT_EQ(fields.xUnit, u"ft/s");
    EXPECT_EQ(fields.yUnit, u"ft");
    // The entries are feet for round metric values: 6.56167979 ft/s is 2 m/s and 32.80839895 ft is
    // 10 m. Eight typed decimals are why the checks below allow 1e-6.
    fields.xMin = -6.56167979;
    fields.xMax = 6.56167979;
    fields.yTop = 0.0;
    fields.yBottom = 32.80839895;
    model.ApplyAxisFields(fields);
    const double velocityMax = model.Axes(kVelocityProfile).m_dMax[eAXIS_X];
    const double countsMax = model.Axes(kCorrelationProfile).m_dMax[eAXIS_X];
    EXPECT_NEAR(velocityMax, 2.0, 1e-6);
    // The x limits went to the velocity profile, the one on display, while the depth limits below
    // reach all four.
    EXPECT_EQ(countsMax, 255.0);
    for (const auto mode : {kCorrelationProfile, kEchoIntensityProfile, kVelocityProfile, kDischargeProfile}) {
        const double deep = model.Axes(mode).m_dMin[eAXIS_LEFT_Y];
        EXPECT_NEAR(deep, 10.0, 1e-6);
    }

    // Counts are not converted.
    Display(kCorrelationProfile);
    EXPECT_EQ(model.AxisFields().xMax, 255.0);
    EXPECT_EQ(model.AxisFields().xUnit, u"");
}

TEST_F(Expert, TheTransducerDepthComesFromTheConfigurationWhenItHoldsOne) {
    Display(kCorrelationProfile,
            u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.3</ADCP_Transducer_Depth_Q4HmH4Q>"
            u"</Offsets></Configuration>");
    EXPECT_FLOAT_EQ(model.TransducerDepth(), 0.3f);
    Display(kVelocityProfile);  // no such key: the depth stays
    EXPECT_FLOAT_EQ(model.TransducerDepth(), 0.3f);
}

TEST_F(Expert, TheRulerShowsTheResultAndEnsembleAtItsPosition) {
    test::RecordingOwner owner;
    const auto raw = BuildEnsemble({});
    // Index 0 holds the result messages and index 1 the raw ensembles. One ruler position, counted
    // from 0, picks from both, so position 1 gives result 102.
    owner.SetMessages(0, {DischargeResult(101, {}), DischargeResult(102, {0.5})});
    owner.SetMessages(1, {raw, raw});
    model.SetStartEnsemble(100);
    model.SetEndEnsemble(140);
    // The label joins the number in the result message with the start and end set on the model.
    EXPECT_EQ(model.ShowRulerEnsemble(owner, 1), u"Ensemble Nmb.102 (100-140)");
    EXPECT_EQ(model.Result(), DischargeResult(102, {0.5}));
    EXPECT_EQ(model.Raw(), raw);
    // Nothing at a position: what is kept stays.
    EXPECT_EQ(model.ShowRulerEnsemble(owner, 5), u"Ensemble Nmb.102 (100-140)");
    EXPECT_EQ(model.Result(), DischargeResult(102, {0.5}));
    // A new file's last number resets the number shown.
    model.SetEndEnsemble(90);
    EXPECT_EQ(model.EnsembleLabel(), u"Ensemble Nmb.0 (100-90)");
}

TEST(ExpertScroll, EachScrollCodeAsksForItsPosition) {
    struct Case {
        int code;
        int32_t thumb;
        // Empty when the scroll code asks for no move.
        std::optional<int64_t> asked;
    };
    // From position 40 with a page of 10.
    for (const Case& c : {Case{SB_LINELEFT, 0, 39}, Case{SB_LINERIGHT, 0, 41}, Case{SB_PAGELEFT, 0, 30},
                          Case{SB_PAGERIGHT, 0, 50}, Case{SB_THUMBTRACK, 77, 77}, Case{SB_THUMBPOSITION, 12, 12},
                          Case{SB_ENDSCROLL, 0, std::nullopt}, Case{SB_LEFT, 0, std::nullopt}}) {
        EXPECT_EQ(RulerPosition(c.code, 40, 10, c.thumb), c.asked) << c.code;
    }
    // The sum, 6442450942, does not fit in 32 bits, so the position has to be computed in 64. It
    // also shows that the function does not limit the result to any scroll range.
    EXPECT_EQ(RulerPosition(SB_PAGERIGHT, 0x7FFFFFFF, 0xFFFFFFFFu, 0), int64_t{0x7FFFFFFF} + 0xFFFFFFFFu);
}

TEST(ExpertCommands, MenuCommandsChooseTheirDisplays) {
    using namespace expert_page;
    EXPECT_EQ(DisplayModeOfCommand(kShowTable), kExpertTable);
    EXPECT_EQ(DisplayModeOfCommand(kShowCorrelation), kCorrelationProfile);
    EXPECT_EQ(DisplayModeOfCommand(kShowEchoIntensity), kEchoIntensityProfile);
    EXPECT_EQ(DisplayModeOfCommand(kShowVelocity), kVelocityProfile);
    EXPECT_EQ(DisplayModeOfCommand(kShowDischarge), kDischargeProfile);
    // A command that selects no display gives an empty optional instead of falling back to some
    // mode.
    EXPECT_EQ(DisplayModeOfCommand(kChangeSettings), std::nullopt);
}

}  // namespace
}  // namespace velmora::pages
