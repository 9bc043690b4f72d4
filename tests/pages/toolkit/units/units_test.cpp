// Display units: the three tables with their exact factors, the Setup page's choice and what a
// receiving page copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pages/toolkit/units/units.h"
#include "platform/text/text.h"

namespace velmora::pages {
namespace {

// The static local runs its initialiser once per process, so UnitsTest is registered a single time
// and the tests here share that module. Registering inside a test instead would repeat the
// registration for every caller.
std::shared_ptr<ui::ResourceModule> Module() {
    static const auto module = [] {
        auto m = ui::ResourceModule::Register(u"UnitsTest");
        AddUnitsResources(*m);
        return m;
    }();
    return module;
}

struct Entry {
    std::u16string_view name, abbreviation;
    double factor;
};

// Compares just as many units as the list holds, starting at index 0, so a table entry left out of
// the list goes unchecked. That is why the callers spell out blank entries as {u"", u"", 0.0}.
void ExpectEntries(const S_UNITS& units, std::initializer_list<Entry> entries, const char* table) {
    uint32_t i = 0;
    for (const Entry& e : entries) {
        const S_UNIT& unit = units.Units[i];
        // EXPECT_EQ takes its arguments by reference. The local copies keep it from binding to the
        // record's own fields, as double{...} does further down.
        const double factor = unit.Factor;
        const uint32_t reserved = unit.Reserved;
        EXPECT_EQ(RecordText(unit.Name), e.name) << table << " " << i;
        EXPECT_EQ(RecordText(unit.Abbreviation), e.abbreviation) << table << " " << i;
        EXPECT_EQ(factor, e.factor) << table << " " << i;  // exactly
        EXPECT_EQ(reserved, 0u) << table << " " << i;
        ++i;
    }
}

TEST(Units, TheThreeTablesWithTheirExactFactors) {
    S_UNITS units;
    InitDefaultUnits(&units);
    ExpectEntries(units,
                  {{u"Meter", u"m", 1.0}, {u"Meter per Second", u"m/s", 1.0}, {u"Meter\u00B3 per Second", u"m\u00B3/s", 1.0},
                   {u"Celcius", u"\u00B0C", 1.0}, {u"Seconds", u"s", 1.0}, {u"Degrees", u"\u00B0", 1.0}},
                  "built-in");

    const PageResources resources(Module());
    S_UNITS english{};  // as the Setup page's record starts: all zero
    SetEnglishTable(english, resources);
    // The last two rows are blank because SetEnglishTable leaves time and angle as it found them,
    // here zero. Volume flow uses the length factor cubed: 3.2808 feet to a metre gives 35.3147
    // cubic feet to a cubic metre.
    ExpectEntries(english,
                  {{u"Feet", u"ft", 1 / 0.3048}, {u"Feet per Second", u"ft/s", 1 / 0.3048},
                   {u"Feet\u00B3 per Second", u"ft\u00B3/s", (1 / 0.3048) * (1 / 0.3048) * (1 / 0.3048)},
                   {u"Fahrenheit", u"\u00B0F", 1.8}, {u"", u"", 0.0}, {u"", u"", 0.0}},
                  "English");
    EXPECT_EQ(kFeetPerMetre, 3.280839895013123);
    EXPECT_EQ(kCubicFeetPerCubicMetre, 35.31466672148858);

    SetMetricTable(english, resources);  // the same record back to metric: time and angle stay empty
    ExpectEntries(english,
                  {{u"Meter", u"m", 1.0}, {u"Meter per Second", u"m/s", 1.0}, {u"Meter\u00B3 per Second", u"m\u00B3/s", 1.0},
                   {u"Celcius", u"\u00B0C", 1.0}, {u"", u"", 0.0}, {u"", u"", 0.0}},
                  "metric");
}

// With the English factor 1.8, 10 degrees become 10 * 1.8 + 32 = 50. With the metric factor 1 the
// offset is left out and 10 stays 10.
TEST(Units, TemperatureTakesItsOffsetOnlyWithAFactorOtherThanOne) {
    const PageResources resources(Module());
    S_UNITS units{};
    SetEnglishTable(units, resources);
    EXPECT_DOUBLE_EQ(DisplayTemperature(10.0, units), 50.0);
    SetMetricTable(units, resources);
    EXPECT_DOUBLE_EQ(DisplayTemperature(10.0, units), 10.0);
}

// An owner that keeps what it was asked to broadcast.
class Owner : public IPageCommand {
public:
    // The bytes are copied out during the call, so the test can still read them after the choice
    // has changed its record. The sender is kept as a bare pointer, for comparing addresses.
    struct Broadcasted {
        std::u16string name;
        uint32_t size;
        std::vector<uint8_t> bytes;
        const void* sender;
    };
    // Reads size bytes from the pointer carried in data, so the two have to agree.
    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) override {
        const auto* from = PagePointer<const uint8_t>(data);
        seen.push_back({std::u16string(name), size, std::vector<uint8_t>(from, from + size), sender});
        return S_OK;
    }
    // The rest of the interface is there to make the class concrete: Execute accepts and drops its
    // call, the queries report failure.
    HRESULT Execute(std::u16string_view, uint32_t, PageValue, uint32_t, PageValue, const void*) override { return S_OK; }
    HRESULT GetSetupXMLDoc(IUnknown**) override { return E_FAIL; }
    HRESULT GetMessageCount(uint32_t*) override { return E_FAIL; }
    HRESULT GetLastMessage(uint32_t*) override { return E_FAIL; }
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t*, BYTE**) override { return E_FAIL; }
    std::vector<Broadcasted> seen;
};

TEST(Units, TheChoiceBroadcastsTheWholeRecordAndAReceiverCopiesExactlyIt) {
    CUnitsChoice choice{PageResources(Module())};
    EXPECT_EQ(choice.SIUnits(), 1u);
    // SIUnits() already reports 1 while the record is still zero, so that flag does not show that
    // a table has been filled in.
    EXPECT_EQ(double{choice.Units().Units[eUNIT_LENGTH].Factor}, 0.0);  // nothing chosen yet
    Owner owner;
    int page = 0;
    choice.SetEnglishUnits(&owner, &page);
    choice.SetEnglishUnits(&owner, &page);  // twice: broadcast twice
    ASSERT_EQ(owner.seen.size(), 2u);
    EXPECT_EQ(owner.seen[0].name, kChangeUnits.name);
    // The size is written as a number rather than as sizeof, so a change to the record's layout
    // fails here.
    EXPECT_EQ(owner.seen[0].size, 672u);
    EXPECT_EQ(owner.seen[0].sender, &page);
    EXPECT_EQ(choice.SIUnits(), 0u);
    EXPECT_EQ(choice.Caption(), u"English");
    // TakeRefresh() reports the pending refresh and clears it, so the order of these two checks
    // matters. One take settles both choices made above.
    EXPECT_TRUE(choice.TakeRefresh());
    EXPECT_FALSE(choice.NeedsRefresh());

    // Starting from the metric defaults makes a refused copy visible: the length factor stays 1.0
    // instead of turning into 3.2808.
    S_UNITS received;
    InitDefaultUnits(&received);
    const std::span<const uint8_t> bytes(owner.seen[0].bytes.data(), owner.seen[0].bytes.size());
    ASSERT_EQ(bytes.size(), 672u);
    // One byte short of the record, or no bytes, is refused before the length entry is touched.
    EXPECT_FALSE(CopyUnits(received, bytes.first(671)));
    EXPECT_FALSE(CopyUnits(received, {}));
    EXPECT_EQ(double{received.Units[eUNIT_LENGTH].Factor}, 1.0);  // untouched
    ASSERT_TRUE(CopyUnits(received, bytes));
    EXPECT_EQ(double{received.Units[eUNIT_LENGTH].Factor}, kFeetPerMetre);
    EXPECT_EQ(RecordText(received.Units[eUNIT_TIME].Abbreviation), u"");  // the broadcast's time entry is empty
    EXPECT_EQ(double{received.Units[eUNIT_ANGLE].Factor}, 0.0);

    choice.SetMetricUnits(nullptr, &page);  // without an owner nothing is sent, the choice is made
    EXPECT_EQ(choice.SIUnits(), 1u);
    EXPECT_EQ(choice.Caption(), u"SI");
}

}  // namespace
}  // namespace velmora::pages
