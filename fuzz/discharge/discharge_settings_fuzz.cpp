// Fuzzes the numbers the discharge computations take from the measurement settings: each line of
// the input is the text of one setting. The moving-boat parameters are read as the behaviour reads
// them and given to the engine, the section-by-section ones to the station's estimate method;
// then a few ensembles of a plain river go through both. Whatever the numbers, nothing is read or
// written outside its place and no undefined arithmetic happens.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discharge/behaviours/section_method.h"
#include "discharge/behaviours/settings.h"
#include "discharge/common/discharge_common.h"
#include "discharge/engine/discharge_engine.h"
#include "fuzz/support/fuzz_support.h"
#include "pages/toolkit/xml/xml_helpers.h"
#include "platform/text/text.h"

namespace dq = velmora::discharge;

namespace {

struct Key {
    const char16_t* section;
    const char16_t* key;
};
// Every numeric setting the two behaviours read.
constexpr Key kKeys[] = {
    {u"Discharge", u"Cut_Top_Bins"}, {u"Discharge", u"Cut_Bins_Above_Sidelobe"}, {u"Discharge", u"Shore_Pings_Avg"},
    {u"Discharge", u"Power_Curve_Coef"}, {u"Discharge", u"Top_Discharge_Estimate"},
    {u"Discharge", u"Bottom_Discharge_Estimate"}, {u"Discharge", u"Left_Edge_Slope_Coeff"},
    {u"Discharge", u"Right_Edge_Slope_Coeff"}, {u"Discharge", u"River_Left_Edge_Type"},
    {u"Discharge", u"River_Right_Edge_Type"}, {u"Edge_Estimates", u"Begin_Shore_Distance"},
    {u"Edge_Estimates", u"End_Shore_Distance"}, {u"Edge_Estimates", u"Begin_Left_Bank"},
    {u"Processing", u"Cross_Area_Type"}, {u"Processing", u"Projection_Angle_Q4HdegH4Q"},
    {u"Discharge", u"Prev_Section_Distance"}, {u"Discharge", u"Next_Section_Distance"},
    {u"Discharge", u"Section_Distance"}, {u"Offsets", u"ADCP_Transducer_Depth_Q4HmH4Q"},
};
constexpr int kBins = 24;

void MovingBoat(const dq::SettingsReader& settings) {
    dq::DischargeEngine engine;
    engine.SetParams(dq::ProcessingParamsOf(settings));
    std::vector<double> depths(kBins), east(kBins, 0.2), north(kBins, 0.6);
    for (int i = 0; i < kBins; ++i) depths[static_cast<size_t>(i)] = 0.5 + 0.25 * i;
    for (uint32_t n = 1; n <= 12; ++n) {
        dq::DischargeEngine::Ensemble e;
        e.time = {2024, 3, 0, 15, 12, 0, static_cast<uint16_t>(n), 0};
        e.number = n;
        e.bins = kBins;
        e.riverDepth = n == 6 ? 0.0 : 5.0 + 0.1 * n;  // one ensemble without a bottom
        e.eastShip = n == 7 ? dq::kBadValue : -1.0;
        e.northShip = 0.05;
        e.sideLobe = 4.6;
        e.binLength = 0.25;
        e.binDepths = depths.data();
        e.eastWater = east.data();
        e.northWater = north.data();
        engine.Process(e);
        for (int bin = 0; bin < dq::DischargeEngine::kMaxBins; ++bin) (void)engine.BinDischarge(bin);
        (void)engine.ValidRange();
        (void)engine.TotalDischarge();
        (void)engine.MeanRiverVel();
    }
}

void Station(const dq::SettingsReader& settings) {
    // As the section-by-section behaviour hands them on: its selector, exponent, cuts (never below
    // 0) and the width between the neighbouring stations.
    const int32_t top = settings.Integer(u"Discharge", u"Top_Discharge_Estimate").value_or(0);
    auto method = dq::CreateSectionMethod(top == 3 || top == 2 ? top : 0);
    if (!method) return;
    const double distance = settings.Number(u"Discharge", u"Section_Distance").value_or(0.0);
    const double width = std::fabs(settings.Number(u"Discharge", u"Prev_Section_Distance").value_or(0.0) - distance) / 2.0 +
                         std::fabs(settings.Number(u"Discharge", u"Next_Section_Distance").value_or(0.0) - distance) / 2.0;
    const int32_t cutTop = std::max(settings.Integer(u"Discharge", u"Cut_Top_Bins").value_or(0), 0);
    const int32_t cutSideLobe = std::max(settings.Integer(u"Discharge", u"Cut_Bins_Above_Sidelobe").value_or(0), 0);
    method->Initialize(width, settings.Number(u"Discharge", u"Power_Curve_Coef").value_or(1.0 / 6.0),
                       static_cast<int16_t>(cutTop), static_cast<int16_t>(cutSideLobe));
    const double transducer = settings.Number(u"Offsets", u"ADCP_Transducer_Depth_Q4HmH4Q").value_or(0.0);
    for (int n = 0; n < 6; ++n) {
        std::vector<dq::S_BIN_SAMPLE> samples;
        for (int i = cutTop; i < kBins - cutSideLobe; ++i)
            samples.push_back({0.1 * n, 0.5, transducer + 0.5 + 0.25 * i, static_cast<uint8_t>(i % 5 != 0), 0});
        method->AddEnsemble(0.25, 6.0 + transducer, 6.2 + transducer, samples);
        (void)method->StationDischarge();
        (void)method->MeanVelocity();
        (void)method->FlowDirectionSpread();
        (void)method->PowerCoefficient();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = velmora::xml::Document::Create();
    if (!doc->Load(u"<Configuration/>")) std::abort();
    std::string_view rest = velmora::fuzz::Bytes(data, size);
    for (const auto& [section, key] : kKeys) {
        if (rest.empty()) break;
        const size_t end = rest.find('\n');
        const std::string_view value = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (value == "-") continue;  // a setting that is not there
        velmora::pages::SetXMLValue(section, key, velmora::text::FromUtf8(value), doc);
    }
    const dq::SettingsReader settings(doc);
    MovingBoat(settings);
    Station(settings);
    return 0;
}
