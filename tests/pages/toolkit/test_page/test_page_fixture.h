// What the Test page's tests share: result messages as the discharge behaviour publishes them, the
// English units record, and a resource module holding the page's texts.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/test_page/test_resources.h"

namespace velmora::pages::test {

struct ResultValues {
    double meanSpeed = 0.5;
    double depth = 2.0;
    double boatSpeed = 1.25;
    int16_t goodBins = 10;
    int16_t perCell = 3;  // per-cell discharge values after the record
};

// A whole result message: the 224-byte record and its per-cell values.
inline std::vector<uint8_t> ResultMessage(const ResultValues& v) {
    S_DISCHARGE_RESULT r{};
    r.m_dMeanWaterSpeed = v.meanSpeed;
    r.m_dDepth = v.depth;
    r.m_dBoatSpeed = v.boatSpeed;
    r.m_sGoodBins = v.goodBins;
    r.m_sQCount = v.perCell;
    std::vector<uint8_t> bytes(discharge::ResultMessageSize(v.perCell));
    std::memcpy(bytes.data(), &r, sizeof r);
    for (int16_t i = 0; i < v.perCell; ++i) {
        const double q = 0.01 * (i + 1);
        std::memcpy(bytes.data() + sizeof r + i * sizeof(double), &q, sizeof q);
    }
    return bytes;
}

// The English table as the Setup page sends it: only the first four entries, the others empty.
inline S_UNITS EnglishUnits() {
    S_UNITS u{};
    auto set = [&](eUNIT_INDEX i, std::u16string_view name, std::u16string_view abbreviation, double factor) {
        SetRecordText(u.Units[i].Name, name);
        SetRecordText(u.Units[i].Abbreviation, abbreviation);
        u.Units[i].Factor = factor;
    };
    set(eUNIT_LENGTH, u"Feet", u"ft", 3.280839895013123);
    set(eUNIT_VELOCITY, u"Feet per Second", u"ft/s", 3.280839895013123);
    set(eUNIT_DISCHARGE, u"Feet\u00B3 per Second", u"ft\u00B3/s", 35.31466672148858);
    set(eUNIT_TEMPERATURE, u"Fahrenheit", u"\u00B0F", 1.8);
    return u;
}

inline std::span<const uint8_t> Bytes(const S_UNITS& units) {
    return {reinterpret_cast<const uint8_t*>(&units), sizeof units};
}

// The page's texts in a module of their own, unregistered with the fixture.
struct TestPageTexts {
    std::shared_ptr<ui::ResourceModule> module = ui::ResourceModule::Register(u"TestPageTexts");
    PageResources resources{module};
    TestPageTexts() { AddTestPageResources(*module); }
    ~TestPageTexts() { ui::ResourceModule::Unregister(module->Handle()); }
};

}  // namespace velmora::pages::test
