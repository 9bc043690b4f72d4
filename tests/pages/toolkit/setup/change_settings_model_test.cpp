// The Change Settings dialog's decisions without its window: the proposed cell layout, the
// low-noise offer, the red marks, the checks of Accept in metric and English units, and what goes
// into the configuration.
#include "pages/toolkit/setup/change_settings_model.h"

#include <gtest/gtest.h>

#include "pages/toolkit/setup/setup_resources.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/xml/xml.h"

namespace velmora::pages {
namespace {

namespace cs = change_settings;
using namespace setup_strings;

// Checks the dialog's logic by calling the model as the window would: fields go in with each
// event, and the update, the marks and the model's own fields come out. Inputs are mostly given in
// metres and converted to the display units first, so that one table can cover metric and English.
// W in the notes is the water column, the maximum depth less the transducer depth, on which the
// proposals, the low-noise offer and the marks depend. The last tests cover the way back, from
// fields to settings and into the configuration document.
constexpr float kFeet = 3.280839895013123f;

// The default units are the metric ones, so an empty initialiser is enough.
SChangeSettingsUnits Metric() { return {}; }
// Length and speed share one factor, since metres per second turn into feet per second just as
// metres turn into feet.
SChangeSettingsUnits English() { return {kFeet, kFeet, u"ft", u"ft/s"}; }

// In order: the largest count, the largest cell in metres and the greatest column in metres. The
// last two stay metric even when the fields are in feet.
SSetupLimits Limits() { return {kDefaultMaxCells, 0.20f, 7.0f}; }

// Fields given in metres and metres per second, shown in the units.
SChangeSettingsFields Fields(const SChangeSettingsUnits& units, float transducer, float depth, int32_t cells,
                             float cellSize, float velocity = 1.0f, float magVar = 0.0f, int32_t edge = 10) {
    // Goes through the page's settings so that the product's own conversion fills the fields: a
    // depth of 2.5 m reaches an English model as about 8.2.
    SSetupSettings s;
    s.transducerDepth = transducer;
    s.maxDepth = depth;
    s.cells = cells;
    s.cellSize = cellSize;
    s.maxVelocity = velocity;
    s.magneticVariation = magVar;
    s.shorePings = edge;
    return ChangeSettingsFieldsOf(s, units);
}

class ChangeSettings : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ui::ResourceModule::Register(u"ChangeSettingsTest");
        AddSetupPageResources(*module_);
    }
    // Unregistered after each test, since every SetUp registers a module under the same name.
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }

    CChangeSettingsModel Model(const SChangeSettingsUnits& units, const SChangeSettingsFields& fields,
                               bool lowNoise = false) {
        CChangeSettingsModel model(PageResources(module_), fields, units, Limits(), lowNoise);
        // The tick of Default and the low-noise offer are settled here, so a model is not ready to
        // be asked about them before this call.
        model.OnInitDialog();
        return model;
    }

    std::shared_ptr<ui::ResourceModule> module_;
};

// Normal mode computes x = (W - 0.05) / (cells + 0.5) and low noise x = W / cells. The result is
// cut to whole centimetres, raised by one and kept within 0.02 to 0.20 m, or 0.01 to 0.10 m in low
// noise. For W 1.9 and 10 cells, x = 1.85 / 10.5 = 0.1762, cut to 0.17, which gives 0.18.
TEST(CellSizeSuggestion, OneCentimetreAboveTheCutSizeWithinTheModesBounds) {
    struct Case {
        float w;
        int32_t cells;
        bool lowNoise;
        float expected;
    };
    const Case cases[] = {
        {1.9f, 20, false, 0.10f},   // x = 1.85 / 20.5 = 0.0902
        {1.9f, 10, false, 0.18f},   // x = 0.1762
        {2.4f, 30, false, 0.08f},   // x = 0.0770
        {7.0f, 20, false, 0.20f},   // x = 0.339: the largest cell
        {0.3f, 20, false, 0.02f},   // x = 0.0122
        {0.1f, 30, false, 0.02f},   // x = 0.0016: the smallest cell of normal mode
        {1.9f, 0, false, 0.20f},    // no cells: (W - 0.05) / 0.5
        {0.75f, 20, true, 0.04f},   // x = 0.0375
        {3.0f, 20, true, 0.10f},    // x = 0.15: the largest low-noise cell
        {0.1f, 20, true, 0.01f},    // x = 0.005
        {0.0f, 0, true, 0.01f},     // nothing to divide: the smallest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.w << " cells " << c.cells << " low noise " << c.lowNoise);
        // The results are floats and 0.10 has no exact binary form, so they are compared within a
        // small tolerance.
        EXPECT_NEAR(SuggestCellSize(c.w, c.cells, c.lowNoise, 0.20f), c.expected, 1e-6f);
    }
}

// Both conditions have to hold. The column limit of 1 m has a small tolerance, so 1.0009 passes
// and 1.002 does not, while the velocity must lie strictly below 0.25. A column of 2.0 m is
// refused however slow the water is.
TEST(LowNoiseOffer, ShallowAndSlowWaterOnly) {
    struct Case {
        float w, velocity;
        bool offered;
    };
    const Case cases[] = {
        {0.75f, 0.2f, true},  {1.0f, 0.2f, true},     {1.0009f, 0.2f, true}, {1.002f, 0.2f, false},
        {0.75f, 0.25f, false}, {0.75f, 0.249f, true}, {2.0f, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "W " << c.w << " velocity " << c.velocity);
        EXPECT_EQ(LowNoiseOffered(c.w, c.velocity), c.offered);
    }
}

// The count must match as well as the size. At a depth of 2.5 m with 20 cells, 0.12 m is the right
// size for that count (2.35 / 20.5 = 0.1146), yet the box stays clear because the depth calls for
// 30.
TEST_F(ChangeSettings, DefaultIsTickedWhenTheCountAndSizeAreWhatItWouldPropose) {
    struct Case {
        const char* what;
        SChangeSettingsUnits units;
        float transducer, depth;
        int32_t cells;
        float cellSize;
        bool ticked;
    };
    // In the first English row 0.08 m is 0.2625 ft and shows as 0.26. Comparing the shown values
    // keeps the tick, where the unrounded ones could differ in digits that the user does not see.
    const Case cases[] = {
        {"shallow, 20 cells of the proposed size", Metric(), 0.1f, 2.0f, 20, 0.10f, true},
        {"shallow, 30 cells", Metric(), 0.1f, 2.0f, 30, 0.08f, false},
        {"shallow, another size", Metric(), 0.1f, 2.0f, 20, 0.12f, false},
        {"deeper than 2.1 m takes the largest count", Metric(), 0.1f, 2.5f, 30, 0.08f, true},
        {"deeper than 2.1 m with 20 cells", Metric(), 0.1f, 2.5f, 20, 0.12f, false},
        {"English: the sizes compare as they show", English(), 0.1f, 2.5f, 30, 0.08f, true},
        {"English shallow", English(), 0.1f, 2.0f, 20, 0.10f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto model = Model(c.units, Fields(c.units, c.transducer, c.depth, c.cells, c.cellSize));
        EXPECT_EQ(model.DefaultChecked(), c.ticked);
        // With possible depths the edits are open exactly when Default is clear; an impossible
        // depth breaks this pairing, as a later test shows.
        EXPECT_EQ(model.CellEditsEnabled(), !c.ticked);
    }
}

TEST_F(ChangeSettings, DefaultSetsTheCountByTheDepthAndProposesTheSize) {
    struct Case {
        SChangeSettingsUnits units;
        float depth;
        int32_t cells;
        const char16_t* cellSize;
    };
    // A depth above 2.1 m takes 30 cells and a shallower one 20. The size then follows from the
    // new count: 2.35 / 30.5 = 0.0770 gives 0.08, and 1.85 / 20.5 = 0.0902 gives 0.10.
    const Case cases[] = {
        {Metric(), 2.5f, 30, u"0.08"},
        {English(), 2.5f, 30, u"0.26"},  // 0.08 m
        {Metric(), 2.0f, 20, u"0.10"},
        {English(), 2.0f, 20, u"0.33"},  // 0.10 m
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " factor " << c.units.lengthFactor);
        // 12 cells is neither of the two default counts, so the model opens unticked and the click
        // has something to change.
        const SChangeSettingsFields start = Fields(c.units, 0.1f, c.depth, 12, 0.15f);
        auto model = Model(c.units, start);
        ASSERT_FALSE(model.DefaultChecked());
        const SChangeSettingsUpdate update = model.OnDefault(true, start);
        // The flags tell the window which edits to refill; the values themselves are read from the
        // model.
        EXPECT_TRUE(update.cells);
        EXPECT_TRUE(update.cellSize);
        EXPECT_FALSE(update.message);
        EXPECT_EQ(model.Fields().cells, c.cells);
        EXPECT_EQ(model.CellSizeText(), c.cellSize);
        EXPECT_FALSE(model.CellEditsEnabled());
        // Clearing the tick gets the model's current fields, as the edits would hold them after
        // the refill.
        model.OnDefault(false, model.Fields());
        EXPECT_TRUE(model.CellEditsEnabled());
    }
}

TEST_F(ChangeSettings, DefaultOnImpossibleDepthsSaysWhyAndLeavesTheEditsOpen) {
    // W is 8.0 - 0.2 = 7.8 m, over the limit of 7.0, so no size can be proposed.
    const SChangeSettingsFields start = Fields(Metric(), 0.2f, 8.0f, 12, 0.15f);
    auto model = Model(Metric(), start);
    const SChangeSettingsUpdate update = model.OnDefault(true, start);
    ASSERT_TRUE(update.message);
    EXPECT_EQ(update.message->id, kIdsColumnMetric);
    EXPECT_FALSE(update.cellSize);
    EXPECT_NEAR(model.Fields().cellSize, 0.15f, 1e-6f);
    // The tick stays as the user set it, but the edits open all the same, so here the two are true
    // together.
    EXPECT_TRUE(model.DefaultChecked());
    EXPECT_TRUE(model.CellEditsEnabled());
}

TEST_F(ChangeSettings, ImpossibleDepthsAreMarkedUntilALaterChangeClearsTheMarks) {
    // The order of the steps matters: whether a mark is already set decides what the next change
    // does, so each step builds on the one before.
    SChangeSettingsFields f = Fields(Metric(), 0.2f, 2.0f, 20, 0.10f);
    auto model = Model(Metric(), f);
    // W = 7.8 > 7.0: the edited field is marked and nothing else happens.
    f.maxDepth = 8.0f;
    auto update = model.OnDepthChange(cs::kIdcMaxDepth, f);
    EXPECT_TRUE(model.MaxDepthMarked());
    EXPECT_FALSE(model.TransducerDepthMarked());
    // The first impossible value stops at the mark, so the size in the edit remains the one for
    // the old depth.
    EXPECT_FALSE(update.cellSize);
    EXPECT_EQ(model.CellSizeText(), u"0.10");
    // Accept judges the column itself and sends the focus to the field that carries the mark.
    const auto refused = model.Validate(false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer "
                             u"immersion depth must not be negative nor greater than 7.0m )");
    EXPECT_EQ(refused->focus, cs::kIdcMaxDepth);
    // Still too deep while a mark is set: the change goes on, proposes and clears the marks.
    f.maxDepth = 9.0f;
    update = model.OnDepthChange(cs::kIdcMaxDepth, f);
    EXPECT_TRUE(update.cellSize);
    // W is now 8.8 m. With 30 cells x = 8.75 / 30.5 = 0.287, and a smaller count gives still more,
    // so the proposal ends at the largest cell.
    EXPECT_EQ(model.CellSizeText(), u"0.20");
    EXPECT_FALSE(model.MaxDepthMarked());
    // The transducer below the bottom marks the transducer depth, twice over.
    f.maxDepth = 2.0f;
    f.transducerDepth = 3.0f;
    model.OnDepthChange(cs::kIdcTransducerDepth, f);
    EXPECT_TRUE(model.TransducerDepthMarked());
    f.transducerDepth = 4.0f;
    update = model.OnDepthChange(cs::kIdcTransducerDepth, f);
    // W goes from -1 to -2 m. Unlike a column that is too deep, a negative one is stopped on every
    // change, so the mark stays and nothing is proposed.
    EXPECT_TRUE(model.TransducerDepthMarked());
    EXPECT_FALSE(update.cellSize);
    // A possible column clears them and proposes again.
    f.transducerDepth = 0.1f;
    update = model.OnDepthChange(cs::kIdcTransducerDepth, f);
    EXPECT_FALSE(model.TransducerDepthMarked());
    EXPECT_TRUE(update.cellSize);
    // W is back at 1.9 m with 20 cells: 1.85 / 20.5 = 0.0902, which gives 0.10.
    EXPECT_EQ(model.CellSizeText(), u"0.10");
}

TEST_F(ChangeSettings, AVelocityChangeProposesOnlyWhenItEndsLowNoise) {
    // 0.85 m deep, slow: low noise offered and chosen.
    SChangeSettingsFields f = Fields(Metric(), 0.1f, 0.85f, 20, 0.05f, 0.2f);
    auto model = Model(Metric(), f);
    EXPECT_TRUE(model.LowNoiseShown());
    // An offer alone does not switch the mode on; that takes the user's tick.
    EXPECT_FALSE(model.LowNoise());
    auto update = model.OnLowNoise(true);
    EXPECT_TRUE(update.cellSize);
    EXPECT_EQ(model.CellSizeText(), u"0.04");  // x = 0.75 / 20 = 0.0375
    // Takes over the proposed size, as the window does after an update. Passing the old fields
    // would hand 0.05 back to the model with the next event.
    f = model.Fields();
    // Still slow: the velocity edit changes nothing else.
    f.maxVelocity = 0.21f;
    // The velocity edit shares the handler of the depth edits and is told apart by its control id.
    update = model.OnDepthChange(cs::kIdcMaxVelocity, f);
    EXPECT_FALSE(update.cellSize);
    EXPECT_TRUE(model.LowNoise());
    // Too fast for low noise: the mode ends and the normal proposal is shown.
    f.maxVelocity = 0.5f;
    update = model.OnDepthChange(cs::kIdcMaxVelocity, f);
    EXPECT_FALSE(model.LowNoise());
    EXPECT_FALSE(model.LowNoiseShown());
    // Both modes arrive at 0.04 here, so the text alone could not show that a new proposal was
    // made; this flag does.
    EXPECT_TRUE(update.cellSize);
    EXPECT_EQ(model.CellSizeText(), u"0.04");  // (0.75 - 0.05) / 20.5 = 0.0341
}

TEST_F(ChangeSettings, ADeeperColumnWithDefaultTickedTakesTheCountOfTheColumn) {
    SChangeSettingsFields f = Fields(Metric(), 0.1f, 2.0f, 20, 0.10f);
    auto model = Model(Metric(), f);
    ASSERT_TRUE(model.DefaultChecked());
    // At 2.0 m the column was 1.9 m and 20 cells were right. Default is still ticked, so the count
    // follows the edit without another click.
    f.maxDepth = 2.3f;  // W = 2.2 > 2.1001
    auto update = model.OnDepthChange(cs::kIdcMaxDepth, f);
    EXPECT_TRUE(update.cells);
    EXPECT_EQ(model.Fields().cells, 30);
    // Continues from the model's 30 cells, so the 20 expected below has to come from the change
    // and not from old fields.
    f = model.Fields();
    f.maxDepth = 2.2f;  // W = 2.1: the column rule, not the depth rule, decides here
    model.OnDepthChange(cs::kIdcMaxDepth, f);
    // The depth of 2.2 m is over 2.1 and would give 30 when Default is clicked. While a depth is
    // edited the column counts, and 2.2 - 0.1 = 2.1 m is not over 2.1001.
    EXPECT_EQ(model.Fields().cells, 20);
}

TEST_F(ChangeSettings, AcceptChecksInOrderWithTheMessagesOfTheUnits) {
    struct Case {
        const char* what;
        SChangeSettingsUnits units;
        bool lowNoise;
        float transducer, depth;  // m
        int32_t cells;
        float cellSize;  // display units
        float magVar;
        int32_t edge;
        uint32_t id;  // 0: accepted
        const char16_t* text;
    };
    // The limits are rounded for display: 2 cm is 0.0656 ft and shows as 0.07, and 20 cm is 0.656
    // ft and shows as 0.66.
    const char16_t* const cellMetric =
        u"Please, enter a valid value. (Hint: The cellsize cannot be less than 2 cm or greater than 20 cm)";
    const char16_t* const cellEnglish =
        u"Please, enter a valid value. (Hint: The cellsize cannot be less than 0.07 ft or greater than 0.66 ft)";
    // The size is judged in display units: 0.66 ft is 0.2012 m and passes, while 0.068 ft is
    // 0.0207 m and is refused. The row with 0.0195 m passes the size check and is stopped only by
    // the coverage question. Coverage follows the suggestion's formula, so 10 cells of 0.18 m are
    // enough for 1.9 m (10.5 x 0.18 + 0.05 = 1.94), whereas 10 of 0.10 m reach only 1.10.
    const Case cases[] = {
        {"proposed layout reaches the bottom", Metric(), false, 0.1f, 2.0f, 20, 0.10f, 0, 10, 0, nullptr},
        {"0.0195 m is within the tolerance", Metric(), false, 0.1f, 2.0f, 20, 0.0195f, 0, 10, 6688, nullptr},
        {"0.018 m", Metric(), false, 0.1f, 2.0f, 20, 0.018f, 0, 10, 6533, cellMetric},
        {"0.21 m", Metric(), false, 0.1f, 2.0f, 20, 0.21f, 0, 10, 6533, cellMetric},
        {"0.66 ft is the English upper bound", English(), false, 0.1f, 2.0f, 20, 0.66f, 0, 10, 0, nullptr},
        {"0.67 ft", English(), false, 0.1f, 2.0f, 20, 0.67f, 0, 10, 6687, cellEnglish},
        {"0.068 ft", English(), false, 0.1f, 2.0f, 20, 0.068f, 0, 10, 6687, cellEnglish},
        {"low noise 0.11 m", Metric(), true, 0.1f, 0.85f, 20, 0.11f, 0, 10, 6769,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 1 cm or greater than 10 cm)"},
        {"low noise 0.34 ft", English(), true, 0.1f, 0.85f, 20, 0.34f, 0, 10, 6770,
         u"Please, enter a valid value. (Hint: The cellsize cannot be less than 0.03 ft or greater than 0.33 ft)"},
        {"low noise 0.04 m", Metric(), true, 0.1f, 0.85f, 20, 0.04f, 0, 10, 0, nullptr},
        {"no cells", Metric(), false, 0.1f, 2.0f, 0, 0.10f, 0, 10, 6534,
         u"Please, enter a valid value. (Hint: The number of cells cannot be zero or greater than 30)"},
        {"31 cells", Metric(), false, 0.1f, 2.0f, 31, 0.10f, 0, 10, 6534, nullptr},
        {"W 7.8 m", Metric(), false, 0.2f, 8.0f, 20, 0.10f, 0, 10, 6516, nullptr},
        {"W 7.8 m in feet", English(), false, 0.2f, 8.0f, 20, 0.33f, 0, 10, 6531,
         u"Please, enter a valid value. (Hint: The maximum stream depth minus the transducer immersion depth must "
         u"not be negative nor greater than 22.966ft. )"},
        {"transducer below the bottom", Metric(), false, 2.0f, 1.0f, 20, 0.10f, 0, 10, 6516, nullptr},
        {"10 cells of 0.10 m do not reach 1.9 m", Metric(), false, 0.1f, 2.0f, 10, 0.10f, 0, 10, 6688, nullptr},
        {"10 cells of the proposed 0.18 m", Metric(), false, 0.1f, 2.0f, 10, 0.18f, 0, 10, 0, nullptr},
        {"magnetic variation 180.5", Metric(), false, 0.1f, 2.0f, 20, 0.10f, 180.5f, 10, 6887,
         u"Your magnetic variation is an invalid entry. The magnetic variation should be set between -180 and "
         u"+180 degrees."},
        {"magnetic variation -180", Metric(), false, 0.1f, 2.0f, 20, 0.10f, -180.0f, 10, 0, nullptr},
        {"no edge ensembles", Metric(), false, 0.1f, 2.0f, 20, 0.10f, 0, 0, 6732, nullptr},
        {"201 edge ensembles", Metric(), false, 0.1f, 2.0f, 20, 0.10f, 0, 201, 6732, nullptr},
        {"200 edge ensembles", Metric(), false, 0.1f, 2.0f, 20, 0.10f, 0, 200, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The velocity of 0.2 keeps low noise on offer in the rows with a column of 0.75 m; at the
        // usual 1.0 the mode could not apply.
        SChangeSettingsFields f = Fields(c.units, c.transducer, c.depth, c.cells, 0.0f, 0.2f, c.magVar, c.edge);
        // Set after the conversion because the table gives sizes in display units; passed through
        // Fields, 0.66 would be taken as metres.
        f.cellSize = c.cellSize;
        const auto model = Model(c.units, f, c.lowNoise);
        // False means that the coverage question has not been answered yet, so it can come back as
        // a result.
        const auto first = model.Validate(false);
        if (c.id == 0) {
            // The streamed text is evaluated only if the expectation fails, that is, when first
            // holds a message.
            EXPECT_FALSE(first) << text::ToUtf8(first->text);
            continue;
        }
        ASSERT_TRUE(first);
        EXPECT_EQ(first->id, c.id);
        // A null text means that the row checks the id alone, mostly where another row already
        // compares the wording.
        if (c.text) {
            EXPECT_EQ(first->text, c.text);
        }
        // This refusal has a caption of its own and names the field that gets the focus.
        if (c.id == kIdsMagneticVariation) {
            EXPECT_EQ(first->caption, u"Error");
            EXPECT_EQ(first->focus, cs::kIdcMagneticVariation);
        }
        if (c.id == kIdsCoverage) {
            EXPECT_TRUE(first->question);
            EXPECT_EQ(first->caption, u"Warning");
            EXPECT_EQ(first->type & ui::MB_TYPEMASK, ui::MB_YESNO);
            EXPECT_EQ(first->type & ui::MB_DEFMASK, ui::MB_DEFBUTTON2);  // No
            // True stands for a Yes already given: the same fields then pass, which shows that
            // nothing else was wrong with them.
            EXPECT_FALSE(model.Validate(true)) << "Yes to the coverage question accepts";
        } else {
            EXPECT_FALSE(first->question);
            // A plain refusal offers no choice, so repeating Accept with the same fields gives the
            // same message.
            EXPECT_EQ(first->type & ui::MB_ICONMASK, ui::MB_ICONEXCLAMATION);
        }
    }
}

// A configuration document from text.
std::shared_ptr<xml::Document> Document(std::u16string_view text) {
    auto doc = xml::Document::Create();
    // EXPECT_TRUE and not ASSERT_TRUE, because the fatal form cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(doc->Load(text));
    return doc;
}

// The page's own limits (the dialog opened with the largest count it starts with) take exactly
// the range of the instrument settings' table: its ends pass, one step beyond is refused.
TEST_F(ChangeSettings, ThePagesLimitsAcceptTheRangeOfTheSettingsTable) {
    // Only the count is set; the largest cell and the greatest column keep the defaults of the
    // struct, which are part of what is tested.
    SSetupLimits limits;
    limits.maxCells = kDefaultMaxCells;
    struct Case {
        const char* what;
        bool lowNoise;
        int32_t cells;
        double cellSize;  // m
        uint32_t id;      // 0: accepted
    };
    // The ends come from the configuration table, so if either side changes its range alone, a row
    // fails. The last row takes the smallest cell of the table, which only low noise allows.
    const Case cases[] = {
        {"the largest count and cell", false, config::kCellCount.high, config::kCellSize.high, 0},
        {"the smallest count, the smallest low-noise cell", true, config::kCellCount.low, config::kCellSize.low, 0},
        {"a count beyond", false, config::kCellCount.high + 1, 0.10, kIdsCellCountMessage},
        {"no count", false, config::kCellCount.low - 1, 0.10, kIdsCellCountMessage},
        {"a cell beyond", false, 20, config::kCellSize.high + 0.01, kIdsCellSizeMetric},
        {"the smallest cell in normal mode", false, 20, config::kCellSize.low, kIdsCellSizeMetric},
    };
    for (const Case& c : cases) {
        CChangeSettingsModel model(PageResources(module_),
                                   Fields(Metric(), 0.1f, 2.0f, c.cells, static_cast<float>(c.cellSize)), Metric(),
                                   limits, c.lowNoise);
        model.OnInitDialog();
        // Coverage counts as confirmed, because the smallest count and cell come nowhere near the
        // bottom of a 1.9 m column and the question would hide the range check.
        const auto refused = model.Validate(true);
        EXPECT_EQ(refused ? refused->id : 0u, c.id) << c.what;
    }
}

TEST(ChangeSettingsResults, OnlyWhatChangedIsWrittenAndTheWaterModeAlways) {
    // The commands mix upper and lower case and stand in a fixed order, to show that a command is
    // found in either case and replaced where it stands.
    auto doc = Document(
        u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.100</ADCP_Transducer_Depth_Q4HmH4Q>"
        u"</Offsets><Commands><WS10/><wn20/><wm12/><WP6/><WT5/></Commands></Configuration>");
    // Writes go into the same document, so doc shows the changes without a save step.
    ConfigXml config(doc);
    SSetupSettings before;
    before.transducerDepth = 0.1f;
    before.maxDepth = 2.0f;
    before.maxVelocity = 1.0f;
    before.cellSize = 0.10f;
    before.cells = 20;
    before.shorePings = 10;

    // Nothing changed: only the water mode is put in again (in place of wm12 and WP6).
    ASSERT_TRUE(WriteChangedSettings(config, before, before, false));
    EXPECT_EQ(doc->Xml(),
              u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.100</ADCP_Transducer_Depth_Q4HmH4Q>"
              u"</Offsets><Commands><WS10/><wn20/><WM12/><WP6/><WT5/></Commands></Configuration>");

    // Low noise with a smaller cell, a deeper section and more edge ensembles.
    SSetupSettings after = before;
    // The cell size is written in centimetres, so 0.04 m replaces WS10 with WS4. Low noise changes
    // the mode pair to WM13 and WP1.
    after.cellSize = 0.04f;
    after.maxDepth = 0.85f;
    // The variation is written with one decimal, so -12.34 becomes -12.3, while the depth gets
    // three. Elements that the document lacks are created, including the Discharge group for the
    // edge ensembles.
    after.magneticVariation = -12.34f;
    after.shorePings = 15;
    ASSERT_TRUE(WriteChangedSettings(config, before, after, true));
    EXPECT_EQ(doc->Xml(),
              u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.100</ADCP_Transducer_Depth_Q4HmH4Q>"
              u"<Max_Stream_Depth_Q4HmH4Q>0.850</Max_Stream_Depth_Q4HmH4Q>"
              u"<Magnetic_Variation_Q4HdegH4Q>-12.3</Magnetic_Variation_Q4HdegH4Q>"
              u"</Offsets><Commands><WS4/><wn20/><WM13/><WP1/><WT5/></Commands>"
              u"<Discharge><Shore_Pings_Avg>15</Shore_Pings_Avg></Discharge></Configuration>");
}

// A setting of the table that the dialog has no field for goes through it as it was read, metric in
// any units, so that Accept never writes it over with something else.
TEST(ChangeSettingsResults, InstrumentSettingsWithoutAFieldGoThroughTheDialogAsTheyWere) {
    SSetupSettings s;
    s.cellSize = 0.25f;
    s.cells = 12;
    // Deliberately different from the page's own 0.25 and 12, so that a mix-up of the two sets
    // would show.
    s.instrument = {.cellSize = 0.3, .cells = 7, .lowNoise = true};
    for (const SChangeSettingsUnits& units : {Metric(), English()}) {
        const SSetupSettings back = SetupSettingsOf(ChangeSettingsFieldsOf(s, units), units);
        // Compared exactly: a trip through feet and back could change the last digits, so equality
        // shows that these values were not converted.
        EXPECT_EQ(back.instrument, s.instrument);
        // The page's own fields decide the rows it shows.
        EXPECT_EQ(InstrumentSettingsOf(back, false),
                  (config::SInstrumentSettings{
                      .cellSize = static_cast<double>(back.cellSize), .cells = 12, .lowNoise = false}));
    }
}

TEST(ChangeSettingsResults, TheDialogWorksInDisplayUnitsAndThePageInMetres) {
    SSetupSettings s;
    s.cellSize = 0.25f;
    s.transducerDepth = 0.5f;
    s.maxDepth = 3.0f;
    s.maxVelocity = 2.0f;
    s.magneticVariation = 4.5f;
    s.cells = 25;
    s.shorePings = 12;
    // English units make the factor visible; with metric ones a missing conversion would go
    // unnoticed.
    const SChangeSettingsFields f = ChangeSettingsFieldsOf(s, English());
    EXPECT_NEAR(f.cellSize, 0.8202f, 1e-4f);
    EXPECT_NEAR(f.maxDepth, 9.8425f, 1e-4f);
    EXPECT_NEAR(f.maxVelocity, 6.5617f, 1e-4f);
    // Degrees are the same in both unit systems, so the value passes unchanged and can be compared
    // exactly.
    EXPECT_EQ(f.magneticVariation, 4.5f);
    EXPECT_EQ(f.edgeEnsembles, 12);
    const SSetupSettings back = SetupSettingsOf(f, English());
    // Multiplying and dividing floats by the factor can cost the last digit, hence the tolerance
    // for lengths and speed. The count below is an integer without a factor and must match
    // exactly.
    EXPECT_NEAR(back.cellSize, s.cellSize, 1e-6f);
    EXPECT_NEAR(back.maxDepth, s.maxDepth, 1e-6f);
    EXPECT_NEAR(back.maxVelocity, s.maxVelocity, 1e-6f);
    EXPECT_EQ(back.cells, 25);
}

}  // namespace
}  // namespace velmora::pages
