#include "pages/toolkit/units/units.h"

#include <cstring>

namespace velmora::pages {
namespace {

struct SUnitText {
    uint32_t nameId, abbreviationId;
    std::u16string_view name, abbreviation;
};
struct STable {
    SUnitText texts[4];  // length, velocity, discharge, temperature
    double factors[4];
};

constexpr STable kMetric = {{{kIdsMeter, kIdsMeterAbbreviation, u"Meter", u"m"},
                             {kIdsMeterPerSecond, kIdsMeterPerSecondAbbreviation, u"Meter per Second", u"m/s"},
                             {kIdsCubicMeterPerSecond, kIdsCubicMeterPerSecondAbbreviation, u"Meter\u00B3 per Second",
                              u"m\u00B3/s"},
                             {kIdsCelsius, kIdsCelsiusAbbreviation, u"Celcius", u"\u00B0C"}},
                            {1.0, 1.0, 1.0, 1.0}};
constexpr STable kEnglish = {{{kIdsFeet, kIdsFeetAbbreviation, u"Feet", u"ft"},
                              {kIdsFeetPerSecond, kIdsFeetPerSecondAbbreviation, u"Feet per Second", u"ft/s"},
                              {kIdsCubicFeetPerSecond, kIdsCubicFeetPerSecondAbbreviation, u"Feet\u00B3 per Second",
                               u"ft\u00B3/s"},
                              {kIdsFahrenheit, kIdsFahrenheitAbbreviation, u"Fahrenheit", u"\u00B0F"}},
                             {kFeetPerMetre, kFeetPerMetre, kCubicFeetPerCubicMetre, kFahrenheitPerCelsius}};

void SetTable(S_UNITS& units, const PageResources& resources, const STable& table) {
    for (uint32_t i = 0; i < 4; ++i) {
        S_UNIT& unit = units.Units[i];
        SetRecordText(unit.Name, resources.String(table.texts[i].nameId));
        SetRecordText(unit.Abbreviation, resources.String(table.texts[i].abbreviationId));
        unit.Factor = table.factors[i];
    }
}

}  // namespace

void AddUnitsResources(ui::ResourceModule& module) {
    for (const STable* table : {&kMetric, &kEnglish}) {
        for (const SUnitText& text : table->texts) {
            module.SetString(text.nameId, std::u16string(text.name));
            module.SetString(text.abbreviationId, std::u16string(text.abbreviation));
        }
    }
    module.SetStrings({{kIdsUnitsSI, u"SI"}, {kIdsUnitsEnglish, u"English"}});
}

void SetMetricTable(S_UNITS& units, const PageResources& resources) { SetTable(units, resources, kMetric); }
void SetEnglishTable(S_UNITS& units, const PageResources& resources) { SetTable(units, resources, kEnglish); }

bool CopyUnits(S_UNITS& units, std::span<const uint8_t> bytes) {
    if (bytes.size() != kUnitsRecordSize) return false;
    std::memcpy(&units, bytes.data(), kUnitsRecordSize);
    return true;
}

double DisplayTemperature(double celsius, const S_UNITS& units) {
    const double factor = units.Units[eUNIT_TEMPERATURE].Factor;
    return factor == 1.0 ? celsius : celsius * factor + 32.0;
}

CUnitsChoice::CUnitsChoice(PageResources resources) : m_resources(std::move(resources)) {}

void CUnitsChoice::SetMetricUnits(IPageCommand* owner, const void* sender) { Choose(true, owner, sender); }
void CUnitsChoice::SetEnglishUnits(IPageCommand* owner, const void* sender) { Choose(false, owner, sender); }

void CUnitsChoice::Choose(bool metric, IPageCommand* owner, const void* sender) {
    S_UNITS broadcast;
    {
        std::lock_guard lock(m_lock);
        m_refresh = true;
        m_caption = m_resources.String(metric ? kIdsUnitsSI : kIdsUnitsEnglish);
        m_siUnits = metric ? 1 : 0;
        if (metric) SetMetricTable(m_pUnits, m_resources);
        else SetEnglishTable(m_pUnits, m_resources);
        broadcast = m_pUnits;
    }
    if (owner) owner->Broadcast(kChangeUnits, kUnitsRecordSize, PageData(&broadcast), sender);
}

S_UNITS CUnitsChoice::Units() const {
    std::lock_guard lock(m_lock);
    return m_pUnits;
}

std::u16string CUnitsChoice::Caption() const {
    std::lock_guard lock(m_lock);
    return m_caption;
}

}  // namespace velmora::pages
