// The table of instrument settings: every row written into "Commands" and read back as it was,
// over stale commands in every list; a malformed or out-of-range command read and written as it
// always has been (the pages' dialogs are what refuse a value out of range).
#include "framework/configxml/instrument_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/text.h"
#include "platform/xml/xml.h"

namespace velmora::config {
namespace {

// A configuration of the given sections.
ConfigXml Load(std::u16string_view sections) {
    ConfigXml config(xml::Document::Create());
    EXPECT_TRUE(config.Document()->Load(u"<Configuration>" + std::u16string(sections) + u"</Configuration>"));
    return config;
}

// The names of a list's commands that hold `letters`.
std::vector<std::u16string> Holding(const ConfigXml& config, std::u16string_view list, std::u16string_view letters) {
    std::vector<std::u16string> found;
    for (auto& name : config.KeyNames(list))
        if (name.find(letters) != std::u16string::npos) found.push_back(std::move(name));
    return found;
}

template <class T>
bool Same(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) return std::fabs(a - b) < 1e-9;
    return a == b;
}

// Stale commands for every row of the table in every list (lower case in "Commands": the replace
// rule upper-cases the stored name), between two commands of no row.
std::u16string StaleCommands() {
    std::u16string fixed, wizard, commands;
    ForEachInstrumentSetting([&](const auto& row) {
        const std::u16string letters(row.letters);
        fixed += u"<" + letters + u"50/>";
        wizard += u"<" + letters + u"13/>";
        commands += u"<" + text::ToLower(letters) + u"8/>";
    });
    return u"<Fixed_Commands>" + fixed + u"</Fixed_Commands><Wizard_Commands>" + wizard +
           u"</Wizard_Commands><Commands><BP1/>" + commands + u"<XT5/></Commands>";
}

TEST(InstrumentSettings, EveryRowRoundTripsThroughTheCommandsOverStaleOnes) {
    // What is written must replace the stale commands and win when read back.
    const std::u16string stale = StaleCommands();
    const size_t fixedCount = Load(stale).KeyNames(keys::kFixedCommands).size();
    ForEachInstrumentSetting([&](const auto& row) {
        using T = std::remove_cvref_t<decltype(row.low)>;
        for (const T value : {row.low, row.high}) {
            SInstrumentSettings settings;
            settings.*row.field = value;
            const std::string what = text::ToUtf8(row.letters) + " " + std::to_string(static_cast<double>(value));
            ConfigXml config = Load(stale);
            ASSERT_TRUE(WriteInstrumentSettings(config, settings)) << what;
            // One command of the row in "Commands", in the place of the stale one; the other lists untouched.
            EXPECT_EQ(Holding(config, keys::kCommands, row.letters), std::vector{row.Command(settings)}) << what;
            EXPECT_EQ(config.KeyNames(keys::kCommands).front(), u"BP1") << what;
            EXPECT_EQ(config.KeyNames(keys::kCommands).back(), u"XT5") << what;
            EXPECT_EQ(config.KeyNames(keys::kFixedCommands).size(), fixedCount) << what;
            if (row.readFrom == ReadFrom::kNever) continue;
            const SInstrumentSettings read = ReadInstrumentSettings(config);
            EXPECT_TRUE(Same<T>(read.*row.field, value)) << what;
            // And written again from what was read, the same command.
            EXPECT_EQ(row.Command(read), row.Command(settings)) << what;
        }
    });
}

TEST(InstrumentSettings, CellSizesRoundTripInWholeCentimetres) {
    for (int32_t centimetres = 0; centimetres <= 1000; ++centimetres) {
        ConfigXml config = Load(u"<Commands><WS" + text::Format(u"%d", centimetres) + u"/></Commands>");
        const SInstrumentSettings read = ReadInstrumentSettings(config);
        EXPECT_EQ(kCellSize.Command(read), u"WS" + text::Format(u"%d", centimetres));
    }
}

TEST(InstrumentSettings, MalformedOrOutOfRangeCommandsReadAndWriteAsTheyAlwaysHave) {
    struct Case {
        std::u16string_view lists;
        SInstrumentSettings read;
        std::vector<std::u16string> written;  // the commands of these rows the settings read give back
    };
    const Case cases[] = {
        // No number, or none a number can start: 0.
        {u"<Commands><WS/><WNx/><WM/></Commands>", {0.0, 0, false}, {u"WS0", u"WN0", u"WM12", u"WP6"}},
        {u"<Commands><WSabc/><WN12.7/></Commands>", {0.0, 12, false}, {u"WS0", u"WN12", u"WM12", u"WP6"}},
        // Out of the pages' range: read as they are (the Change Settings dialog refuses them at Accept).
        {u"<Commands><WS95/><WN99/></Commands>", {0.95, 99, false}, {u"WS95", u"WN99", u"WM12", u"WP6"}},
        // A negative size loses a centimetre on its way back (the cut goes towards 0).
        {u"<Commands><WS-5/><WN-3/></Commands>", {-0.05, -3, false}, {u"WS-4", u"WN-3", u"WM12", u"WP6"}},
        // A number beyond 32 bits stops at the largest.
        {u"<Commands><WN99999999999/></Commands>",
         {0.0, 2147483647, false},
         {u"WS0", u"WN2147483647", u"WM12", u"WP6"}},
        // Any water mode but 13 is normal; the pings are never read.
        {u"<Commands><WM7/><WP1/></Commands>", {0.0, 0, false}, {u"WS0", u"WN0", u"WM12", u"WP6"}},
        {u"<Commands><WM13/><WP6/></Commands>", {0.0, 0, true}, {u"WS0", u"WN0", u"WM13", u"WP1"}},
    };
    for (const Case& c : cases) {
        const SInstrumentSettings read = ReadInstrumentSettings(Load(c.lists));
        EXPECT_NEAR(read.cellSize, c.read.cellSize, 1e-9) << text::ToUtf8(c.lists);
        EXPECT_EQ(read.cells, c.read.cells) << text::ToUtf8(c.lists);
        EXPECT_EQ(read.lowNoise, c.read.lowNoise) << text::ToUtf8(c.lists);
        const std::vector<std::u16string> written = {kCellSize.Command(read), kCellCount.Command(read),
                                                     kWaterMode.Command(read), kWaterModePings.Command(read)};
        EXPECT_EQ(written, c.written) << text::ToUtf8(c.lists);
    }
}

TEST(InstrumentSettings, WhatNoListHoldsKeepsTheValueTheCallerGives) {
    const SInstrumentSettings missing{0.5, 9, true};
    const SInstrumentSettings none = ReadInstrumentSettings(Load(u""), missing);
    EXPECT_EQ(none, missing);
    // The water mode is read from "Commands" only: one in another list keeps the caller's.
    const SInstrumentSettings other =
        ReadInstrumentSettings(Load(u"<Fixed_Commands><WM12/><WN4/></Fixed_Commands>"), missing);
    EXPECT_EQ(other, (SInstrumentSettings{0.5, 4, true}));
}

}  // namespace
}  // namespace velmora::config
