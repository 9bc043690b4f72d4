// The wizard's walk and its pages' decisions without windows: where Back and Next lead, what each
// page shows of the record and how it checks and stores the operator's entries, the spacing and
// edge arithmetic, the ADCP page's limits and low-noise offer, and the file page's questions.
#include "pages/station/wizard/wizard_pages_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pages/station/wizard/wizard_adcp_model.h"
#include "pages/station/wizard/wizard_file.h"
#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/units/units.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "tests/support/test_support.h"

namespace velmora::pages::station {
namespace {

using K = SWizardStep::Kind;

// The function sits in an unnamed namespace, so another test source can define its own Module()
// without a clash at link time. The module registered here is released by the fixture's TearDown.
std::shared_ptr<ui::ResourceModule> Module() {
    auto module = ui::ResourceModule::Register(u"WizardPagesTest");
    AddWizardResources(*module);
    AddDialogResources(*module);
    AddUnitsResources(*module);
    return module;
}

class WizardPages : public ::testing::Test {
protected:
    // SetEnglishTable works on a table that already has its defaults, so english_ is initialised
    // first. It also needs resources_, which is ready because the members are built before SetUp
    // runs. Tests that let a page change the units pass a copy, so si_ and english_ keep their
    // values.
    void SetUp() override {
        InitDefaultUnits(&si_);
        InitDefaultUnits(&english_);
        SetEnglishTable(english_, resources_);
    }
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }
    std::u16string Text(const std::optional<SWizardMessage>& m) { return m ? m->text : u"<none>"; }

    test::TestRoot root_{false};
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    PageResources resources_{module_};
    S_UNITS si_{}, english_{};
};

// The step depends only on the button, the page, the last page and two fields of the record, so
// the test needs neither the fixture nor its resources.
TEST(WizardWalk, BackAndNextFollowTheTable) {
    struct Case {
        EWizardButton button;
        int current;
        int startChoice, measurementType;
        K kind;
        int page;
    };
    const auto B = EWizardButton::Back;
    const auto N = EWizardButton::Next;
    // On page 0 the start choice decides: 0 loads the factory file, 1 the picked file, 2 goes on,
    // and -1 stays. Measurement type 0 leaves out pages 4 and 5, so Next leads from 3 to 6 and
    // Back from 6 to 3; types 1 and 2 pass through them, and Back from 6 then leads to 5.
    const Case cases[] = {
        {B, 0, 2, 1, K::Stay, 0},       {B, 1, 2, 1, K::Go, 0},         {B, 6, 2, 0, K::Go, 3},
        {B, 6, 2, 1, K::Go, 5},         {B, 8, 2, 0, K::Go, 7},         {N, 8, 2, 1, K::Finish, 8},
        {N, 0, 0, 1, K::LoadFactory, 0}, {N, 0, 1, 1, K::LoadPicked, 0}, {N, 0, 2, 1, K::Go, 1},
        {N, 0, -1, 1, K::Stay, 0},      {N, 3, 2, 0, K::Go, 6},         {N, 3, 2, 1, K::Go, 4},
        {N, 3, 2, 2, K::Go, 4},         {N, 5, 2, 0, K::Go, 6},         {N, 7, 2, 0, K::Go, 8},
    };
    for (const Case& c : cases) {
        S_WIZARD_DATA data;
        data.StartChoice = c.startChoice;
        data.MeasurementType = c.measurementType;
        const SWizardStep step = NavigationStep(c.button, c.current, kFilePage, data);
        EXPECT_EQ(step.kind, c.kind) << c.current << (c.button == B ? " back" : " next");
        // A page number means something only for a Go step. In the other rows the table's last
        // column is just filled in and not compared.
        if (step.kind == K::Go) {
            EXPECT_EQ(step.page, c.page) << c.current;
        }
    }
    // A shorter walk: its last page carries Finish.
    EXPECT_EQ(NavigationStep(EWizardButton::Next, 4, 4, S_WIZARD_DATA{}).kind, K::Finish);
}

TEST_F(WizardPages, StationPageChecksAndConvertsUnits) {
    struct Case {
        const char16_t *number, *name, *measurement;
        double ratedQ;
        const char16_t* message;
    };
    // Missing entries are reported before the rated flow is judged: the third row has no
    // measurement number and a flow of -1.0, and only the missing field is named. The first row
    // has all its texts, so its flow of 0 brings the hint.
    const Case cases[] = {
        {u"1", u"A", u"3", 0.0,
         u"Please, enter a valid value. (Hint: The Rated Q for Station Stage must be greater than zero)"},
        {u"", u"", u"3", 5.0, u"Please, enter the following data fields: Station Number, Station Name"},
        {u"1", u"A", u"", -1.0, u"Please, enter the following data fields: Measurement Number"},
        {u"1", u"A", u"3", 5.0, u"<none>"},
    };
    for (const Case& c : cases) {
        S_WIZARD_DATA data;
        SStationFields f = LoadStation(data, si_);
        f.number = c.number, f.name = c.name, f.measurementNumber = c.measurement, f.ratedQ = c.ratedQ;
        // A complete date is filled in for every row, so that only the row's own entries decide
        // the outcome.
        f.month = 10, f.day = 19, f.year = 2009;
        // SaveStation may replace the units table it is given, so each row works on a copy and si_
        // stays metric for the rows after it.
        S_UNITS units = si_;
        EXPECT_EQ(Text(SaveStation(f, data, units, resources_)), c.message) << text::ToUtf8(c.message);
    }
    // Switching to English re-shows the stage in feet; saving stores metres and the English table.
    S_WIZARD_DATA data;
    data.StationStage = u"2.000";
    data.StationRatedQ = 10.0f;
    data.MeasurementDate = u"3/4/2011";
    SStationFields f = LoadStation(data, si_);
    EXPECT_EQ(f.month, 3);
    EXPECT_EQ(f.year, 2011);
    // The fields are converted in place: 2.000 m / 0.3048 is 6.562 ft, and 10 cubic metres per
    // second times 35.3147 is 353.147 cubic feet per second.
    SwitchStationUnits(f, false);
    EXPECT_EQ(text::Format(u"%.03lf", f.stage), u"6.562");
    EXPECT_EQ(text::Format(u"%.03lf", f.ratedQ), u"353.147");
    f.number = u"1", f.name = u"A", f.measurementNumber = u"3";
    S_UNITS units = si_;
    ASSERT_FALSE(SaveStation(f, data, units, resources_));
    EXPECT_EQ(data.StationStage, u"2.000");
    // The flow has gone to cubic feet and back and is stored as a float, so it is compared with a
    // small tolerance.
    EXPECT_NEAR(data.StationRatedQ, 10.0f, 1e-5);
    // The date is read month first, so "3/4/2011" gives month 3 and day 4, and it is stored again
    // with two digits for each.
    EXPECT_EQ(data.MeasurementDate, u"03/04/2011");
    EXPECT_EQ(data.SIUnits, 0);
    // The save has also turned the caller's table into the English one, which is how the choice
    // made on this page reaches the units used afterwards.
    EXPECT_FLOAT_EQ(units.Units[eUNIT_LENGTH].Factor, english_.Units[eUNIT_LENGTH].Factor);
    // A value of zero is shown as an empty field.
    EXPECT_EQ(StationValueText(0.0), u"");
}

TEST_F(WizardPages, PartyEdgeTypeAndSamplingChecks) {
    S_WIZARD_DATA data;
    EXPECT_EQ(Text(SaveParty({u"", u"", u"x"}, data, resources_)),
              u"Please, enter the following data fields:Party, ADCP Serial Number");
    EXPECT_FALSE(SaveParty({u"AB", u"SN1", u"x"}, data, resources_));
    EXPECT_EQ(data.MeterNumber, u"SN1");

    EXPECT_EQ(Text(SaveEdgeType({3, 3, 0.0, 0.0}, data, resources_)),
              u"Please, check the following data fields: Left Coefficient, Right Coefficient");
    // A coefficient is required only for an edge of type 3. The right edge is of type 1 here, so
    // its coefficient of 0 passes, while the call above with type 3 on both sides was refused for
    // both.
    EXPECT_FALSE(SaveEdgeType({3, 1, 0.4, 0.0}, data, resources_));
    EXPECT_FLOAT_EQ(data.LeftEdgeCoeff, 0.4f);

    struct Case {
        int32_t sampleTime, pingPerSample;
        double variation;
        bool passes;
        int32_t shorePings;
    };
    // The shore pings are the sample time divided by the pings per sample in whole numbers: 45 / 2
    // gives 22 and 45 / 1 gives 45. Both limits of the variation, 180 and -180, are still
    // accepted. The 0 in the refused rows is not compared.
    const Case cases[] = {{45, 2, 180.0, true, 22}, {45, 1, -180.0, true, 45}, {45, 1, 180.5, false, 0},
                          {0, 1, 0.0, false, 0}};
    for (const Case& c : cases) {
        S_WIZARD_DATA d;
        // The pings per sample are taken from the record and not from the page's entries, so they
        // must be set before the save.
        d.PingPerSample = c.pingPerSample;
        const auto message = SaveSampling({c.sampleTime, 0, 0, true, 0.0, c.variation}, d, resources_);
        EXPECT_EQ(!message, c.passes) << c.sampleTime << " " << c.variation;
        if (c.passes) {
            EXPECT_EQ(d.ShorePingsAvg, c.shorePings);
            EXPECT_EQ(d.FlowType, 3);
        }
    }
    S_WIZARD_DATA d;
    EXPECT_EQ(Text(SaveSampling({0, 0, 0, false, 0.0, 0.0}, d, resources_)),
              u"Please, check the following data fields: Section Sample Time");
    // A sample time of 5 is accepted, so the variation of 181 is what gets reported.
    EXPECT_EQ(Text(SaveSampling({5, 0, 0, false, 0.0, 181.0}, d, resources_)),
              u"Magnetic Variation should be set between -180 and +180 degrees.");
}

TEST_F(WizardPages, SpacingCountsAndDistances) {
    S_WIZARD_DATA data;
    data.LeftDistance = 10.0f;
    data.RightDistance = 100.0f;  // W = 90
    data.MeasurementType = 2;
    data.SpacingDistance = 20.0f;
    SSpacingFields f = LoadSpacing(data, si_);
    EXPECT_DOUBLE_EQ(f.width, 90.0);
    // The verticals include both ends: from 10 to 100 in steps of 20 they stand at 10, 30, 50, 70,
    // 90 and 100, which makes 6, with a shorter last gap.
    EXPECT_EQ(f.count, 6);
    data.MeasurementType = 1;
    data.MaxNmbMeasurements = 10;
    // For type 1 the count is given and the spacing follows from it: 10 verticals leave 9 gaps,
    // and 90 / 9 is 10.00.
    f = LoadSpacing(data, si_);
    EXPECT_EQ(text::Format(u"%.02lf", f.spacing), u"10.00");
    // The edits' arithmetic.
    EXPECT_EQ(CountForSpacing(90.0, 20.0), 6);
    // A spacing as wide as the river gives no count, and neither does a spacing of zero, which
    // would otherwise be a division by zero.
    EXPECT_EQ(CountForSpacing(90.0, 90.0), 0);
    EXPECT_EQ(CountForSpacing(90.0, 0.0), 0);
    // Four verticals have three gaps, so 90 / 3 is 30. A single vertical has no gap, and the
    // result is 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(SpacingForCount(90.0, 4), 30.0);
    EXPECT_DOUBLE_EQ(SpacingForCount(90.0, 1), 0.0);
    // The checks; English lengths are stored in metres.
    EXPECT_EQ(Text(SaveSpacing({2, 5, 0.0, 90.0, 1.0}, data, resources_)),
              u"Please, check the following data fields: Spacing Distance");
    EXPECT_EQ(Text(SaveSpacing({1, 0, 3.0, 90.0, 1.0}, data, resources_)),
              u"Please, check the following data fields: Nmb. of Measurement");
    const double feet = english_.Units[eUNIT_LENGTH].Factor;
    // The last entry is the unit factor, here that of the English table, so the 10 ft are stored
    // as 3.048 m. The count of 7 is stored too, although the type goes by the spacing.
    ASSERT_FALSE(SaveSpacing({2, 7, 10.0, 90.0, feet}, data, resources_));
    EXPECT_NEAR(data.SpacingDistance, 3.048f, 1e-4);
    EXPECT_EQ(data.MaxNmbMeasurements, 7);
}

TEST_F(WizardPages, EdgesFollowTheBankAndAreChecked) {
    struct Case {
        double ip, le, ld, rd, re;
        const char16_t* message;
    };
    // The five distances have to run in one direction from the initial point across the river. Row
    // two has both edges at 5, so there is no width. In row three the initial point at 6 lies
    // beyond the edge at 5, and rows four and five put a distance outside its edge. The last two
    // rows run from the right bank, where the left edge has the larger value.
    const Case cases[] = {
        {0, 5, 10, 100, 105, u"<none>"},
        {0, 5, 10, 100, 5, u"Please, check the following data fields: Right Edge, Left Edge"},
        {6, 5, 10, 100, 105, u"Please, check the following data fields: Initial Point"},
        {0, 5, 2, 100, 105, u"Please, check the following data fields: Left Distance"},
        {0, 5, 10, 110, 105, u"Please, check the following data fields: Right Distance"},
        {0, 105, 100, 10, 5, u"<none>"},  // the left edge across the river
        {0, 105, 110, 10, 5, u"Please, check the following data fields: Left Distance"},
    };
    for (const Case& c : cases) {
        S_WIZARD_DATA data;
        SEdgesFields f = LoadEdges(data, si_);
        f.values[kIpField] = c.ip, f.values[kLeftEdgeField] = c.le, f.values[kLeftDistanceField] = c.ld;
        f.values[kRightDistanceField] = c.rd, f.values[kRightEdgeField] = c.re;
        EXPECT_EQ(Text(SaveEdges(f, data, resources_)), c.message) << c.ip << " " << c.le << " " << c.re;
    }
    // The rows from the initial point across the river, and the stored metres.
    EXPECT_EQ(EdgeRows(true).fields[0], kLeftEdgeField);
    EXPECT_EQ(EdgeRows(false).fields[0], kRightEdgeField);
    EXPECT_EQ(EdgeRows(false).fields[3], kLeftEdgeField);
    S_WIZARD_DATA data;
    data.RightEdgeDistance = 1.0f;
    SEdgesFields f = LoadEdges(data, english_);
    // One metre is 3.2808 ft, and loading rounds it to 3.28, so the field holds the rounded value
    // and not just a shortened text.
    EXPECT_DOUBLE_EQ(f.values[kRightEdgeField], 3.28);  // to 0.01 in feet
    f.leftBank = false;
    // Together with the right edge of 3.28 loaded above, the values rise from the right bank:
    // 3.28, 4, 9, 10. That is the order required when the initial point is on the right.
    f.values[kLeftEdgeField] = 10.0, f.values[kLeftDistanceField] = 9.0, f.values[kRightDistanceField] = 4.0;
    ASSERT_FALSE(SaveEdges(f, data, resources_));
    EXPECT_EQ(data.IPOnLeftBank, 0);
    EXPECT_NEAR(data.LeftEdgeDistance, 3.048f, 1e-4);
    // The sketch's marker follows the field, the initial point also the bank.
    EXPECT_EQ(SketchMarker(kIpField, false).x, 229);
    EXPECT_EQ(SketchMarker(kRightDistanceField, true).hint, wizard_texts::kEnterRightDistance);
}

TEST_F(WizardPages, AdcpLimitsAndTheLowNoiseOffer) {
    S_WIZARD_DATA data;
    // The limits are held in metres, while the metric page takes the cell size in centimetres:
    // 0.20f appears as 20 cm in the hint, and an entry of 10 means 0.1 m.
    data.MaxCells = 30, data.MaxCellSize = 0.20f, data.MaxProfileRange = 7.0f;
    data.TransducerDepth = 0.1f, data.MaxStreamDepth = 3.0f, data.MaxStreamVelocity = 1.0f;
    data.NumberOfCells = 30, data.CellSize = 0.1f, data.LowNoise = 0;
    struct Case {
        double cellSize, transducer, depth;
        int32_t cells;
        const char16_t* message;
    };
    // Zero entries are listed together before the ranges are tested. After that the depth below
    // the transducer counts: 8.0 - 0.1 = 7.9 m is more than the 7.0 m range. Thirty cells of 10 cm
    // reach 3.0 m and cover the 2.9 m of the good row, while 20 cells of 5 cm reach only 1.0 m and
    // bring the question.
    const Case cases[] = {
        {25, 0.1, 3.0, 30, u"Please, enter a valid value. (Hint: The cellsize cannot be less than 2 cm or greater than 20 cm)"},
        {1, 0.1, 3.0, 30, u"Please, enter a valid value. (Hint: The cellsize cannot be less than 2 cm or greater than 20 cm)"},
        {10, 0.1, 3.0, 35, u"Please, enter a valid value. (Hint: The number of cells cannot be zero or greater than 30)"},
        {10, 0.6, 0.5, 30, u"Please, check the following data fields: Max. Stream Depth"},
        {0, 0.0, 3.0, 0, u"Please, check the following data fields: Cell Size, TransDucer Depth, Nmb. Depth Cells"},
        {10, 0.1, 8.0, 30, u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer "
                           u"immersion depth must not be negative nor greater than 7.0m )"},
        {10, 0.1, 3.0, 30, u"<none>"},
        {5, 0.1, 3.0, 20, u"The selected depth cell size and # of cells will not profile all the way to the bottom.\nDo "
                          u"you wish to continue?"},
    };
    for (const Case& c : cases) {
        CWizardAdcpModel model(resources_);
        model.Load(data, si_);
        // TakeFields wants the transducer depth, stream depth, velocity, cell size and cell count,
        // which is a different order from the columns of the table.
        model.TakeFields({c.transducer, c.depth, 1.0, c.cellSize, c.cells});
        EXPECT_EQ(Text(model.Check()), c.message) << c.cellSize << " " << c.cells;
    }
    // English: the limit in feet; the stored size in metres.
    CWizardAdcpModel english(resources_);
    english.Load(data, english_);
    EXPECT_EQ(english.CellSizeText(english.Fields().cellSize), u"0.328");
    // The English page takes the cell size in feet and not in hundredths: 0.9 is over the 0.656 ft
    // that 0.20 m makes, and the lower limit of 2 cm is shown as 0.07 ft.
    english.TakeFields({0.328, 9.843, 3.3, 0.9, 30});
    EXPECT_EQ(Text(english.Check()), u"Please, enter a valid value. (Hint: The cellsize cannot be less than 0.07 ft or "
                                     u"greater than 0.656 ft)");
    // The depth to cover is 9.843 - 0.328 = 9.515 ft. Thirty cells of 0.3 ft reach 9.0 and fall
    // short; the 0.33 ft tried next reach 9.9 and pass.
    english.TakeFields({0.328, 9.843, 3.3, 0.3, 30});  // 30 cells of 0.3 ft stop short of the bottom
    ASSERT_TRUE(english.Check());
    // The question flag marks a message that the operator can answer to go on, unlike a refusal.
    EXPECT_TRUE(english.Check()->question);
    english.TakeFields({0.328, 9.843, 3.3, 0.33, 30});
    EXPECT_FALSE(english.Check());
    S_WIZARD_DATA stored = data;
    english.Store(stored);
    // Storing converts back to metres: 0.33 ft times 0.3048 is 0.1006 m, and the depth of 9.843 ft
    // is 3.0 m again.
    EXPECT_NEAR(stored.CellSize, 0.1006f, 1e-4);
    EXPECT_NEAR(stored.MaxStreamDepth, 3.0f, 1e-3);

    // Low noise is offered only for a shallow, slow stream; a faster one hides it and clears it.
    data.TransducerDepth = 0.1f, data.MaxStreamDepth = 0.9f, data.MaxStreamVelocity = 0.2f;
    CWizardAdcpModel shallow(resources_);
    shallow.Load(data, si_);
    EXPECT_TRUE(shallow.ModeShown());
    EXPECT_FALSE(shallow.LowNoise());
    shallow.OnLowNoise(true);
    EXPECT_TRUE(shallow.LowNoise());
    SAdcpFields f = shallow.Fields();
    f.maxVelocity = 0.25;
    // The model first takes the entries and is then told which one was edited; the index follows
    // the order of the fields, 2 for the velocity and 0 for the transducer depth. Going from 0.2
    // to 0.25 is enough to withdraw the offer.
    shallow.TakeFields(f);
    shallow.OnDepthChange(2);
    EXPECT_FALSE(shallow.ModeShown());
    EXPECT_FALSE(shallow.LowNoise());
    // Out of range marks the edited field and changes nothing else.
    f = shallow.Fields();
    // A transducer at 1.0 m would lie below the stream depth of 0.9 m, so the edit is out of
    // range.
    f.transducerDepth = 1.0;
    shallow.TakeFields(f);
    shallow.OnDepthChange(0);
    EXPECT_TRUE(shallow.TransducerDepthMarked());
    // Default proposes the count and the size for the depths.
    data.MaxStreamDepth = 3.0f, data.MaxStreamVelocity = 1.0f;
    CWizardAdcpModel deep(resources_);
    deep.Load(data, si_);
    EXPECT_FALSE(deep.OnDefault(true));
    // The proposal uses the full 30 cells that the record allows. To cover the 2.9 m below the
    // transducer, the suggested size has to be at least about 9.7 cm, which is within the 20 cm
    // limit, so the check at the end passes.
    EXPECT_EQ(deep.Fields().cells, 30);
    EXPECT_DOUBLE_EQ(deep.Fields().cellSize, deep.Suggested());
    // While the default is switched on, the cell size and count cannot be edited, so the proposed
    // pair stays together.
    EXPECT_FALSE(deep.CellEditsEnabled());
    EXPECT_FALSE(deep.Check());
}

TEST_F(WizardPages, FilePageAsksBeforeRootFoldersAndReplacing) {
    const auto put = [](std::u16string_view devicePath) {
        const auto file = fs::MapDevicePath(devicePath).path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    put(u"\\Data\\Old.xml");
    struct Case {
        const char16_t* chosen;
        std::initializer_list<int> answers;
        const char16_t* path;
        size_t questions;
    };
    // A missing ".xml" is added, and an ending in capitals is kept as it is. A file right inside
    // "\Storage Card" brings a question, while "\Data", which exists already, and the deeper
    // "\New\Deeper" do not. After a No, or with nothing chosen, the earlier path "\Keep.xml" comes
    // back.
    const Case cases[] = {
        {u"\\Data\\meas1", {}, u"\\Data\\meas1.xml", 0},
        {u"\\Data\\MEAS1.XML", {}, u"\\Data\\MEAS1.XML", 0},
        {u"\\Storage Card\\meas1", {ui::IDNO}, u"\\Keep.xml", 1},
        {u"\\Storage Card\\meas1", {ui::IDYES}, u"\\Storage Card\\meas1.xml", 1},
        {u"\\Data\\Old.xml", {ui::IDNO}, u"\\Keep.xml", 1},
        {u"\\Data\\Old.xml", {ui::IDYES}, u"\\Data\\Old.xml", 1},
        {u"\\New\\Deeper\\m.xml", {}, u"\\New\\Deeper\\m.xml", 0},
        {u"", {}, u"\\Keep.xml", 0},
    };
    for (const Case& c : cases) {
        ui::ScriptedMessageBoxes boxes(c.answers);
        EXPECT_EQ(AcceptBrowsedPath(resources_, 0, c.chosen, u"\\Keep.xml"), c.path) << text::ToUtf8(c.chosen);
        // The count of boxes also shows that a path is not asked about needlessly, which the
        // returned path alone would not tell.
        EXPECT_EQ(boxes.Seen().size(), c.questions) << text::ToUtf8(c.chosen);
    }
    // Only accepting the path can have made this folder, since the test writes nothing there
    // itself.
    EXPECT_TRUE(std::filesystem::is_directory(fs::MapDevicePath(u"\\New\\Deeper").path));
    S_WIZARD_DATA data;
    EXPECT_EQ(Text(SaveFile(u"", data, resources_)), u"Please, enter the following data fields: File Name");
    EXPECT_FALSE(SaveFile(u"\\Data\\a.xml", data, resources_));
    EXPECT_EQ(data.ConfigFile, u"\\Data\\a.xml");
}

// A name whose measurement files could not be made where it is chosen is refused with the reason,
// when browsed to and when kept from before: the summary's "Sum_000.xml" is the longest ending, so
// a name that a transect's files would still take (13 + 1 + 230 + 8 characters) is too long here.
TEST_F(WizardPages, FilePageRefusesANameWhoseFilesCannotBeMadeThere) {
    const std::u16string tooLong = u"\\Data\\New\\" + std::u16string(240, u'm') + u".xml";
    // With the summary's ending of 11 characters the whole path has 13 + 1 + 230 + 11 = 255
    // characters, one too many: with 229 letters, as tried at the end of the test, it comes to 254
    // and is accepted.
    const std::u16string forSummaries = u"\\My Documents\\" + std::u16string(230, u'n') + u".xml";
    for (const std::u16string& chosen : {tooLong, forSummaries}) {
        SCOPED_TRACE(text::ToUtf8(chosen.substr(0, 20)));
        ui::ScriptedMessageBoxes boxes;
        EXPECT_EQ(AcceptBrowsedPath(resources_, 0, chosen, u"\\Keep.xml"), u"\\Keep.xml");
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_NE(boxes.Seen()[0].text.find(u"is too long for the files of its measurements"), std::u16string::npos);
        EXPECT_EQ(boxes.Seen()[0].icon, ui::MessageBoxIcon::Stop);
        S_WIZARD_DATA data;
        // SaveFile makes the same check again, because a name kept from before reaches it without
        // being browsed to. The record's file name stays empty when it refuses.
        const auto refused = SaveFile(chosen, data, resources_);
        ASSERT_TRUE(refused);
        EXPECT_NE(refused->text.find(u"is too long"), std::u16string::npos);
        EXPECT_TRUE(data.ConfigFile.empty());
    }
    // The length is checked before folders are made, so a refused name leaves no empty "\Data\New"
    // behind.
    EXPECT_FALSE(std::filesystem::exists(fs::MapDevicePath(u"\\Data\\New").path));
    // Shorter by one, the summaries fit.
    ui::ScriptedMessageBoxes none;
    const std::u16string fits = u"\\My Documents\\" + std::u16string(229, u'n') + u".xml";
    EXPECT_EQ(AcceptBrowsedPath(resources_, 0, fits, u"\\Keep.xml"), fits);
    EXPECT_TRUE(none.Seen().empty());
}

}  // namespace
}  // namespace velmora::pages::station
