// Reads a site record from an outside configuration file. Whatever the file holds, the record's
// file path stays inside the device root (empty, or an absolute device path without ".."), and
// the record written into a fresh document reads back with the same settings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/support/fuzz_support.h"
#include "pages/station/wizard/wizard_config.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/text/text.h"

using namespace velmora;
using fuzz::Require;
using namespace velmora::pages;
using namespace velmora::pages::station;

namespace {

auto Settings(const S_WIZARD_DATA& d) {
    return std::tie(d.MeasurementType, d.MaxNmbMeasurements, d.SectionSampleTime, d.PingPerSample, d.MinPingPercent,
                    d.ShorePingsAvg, d.CutTopBins, d.CutBinsAboveSidelobe, d.LeftEdgeType, d.RightEdgeType,
                    d.FlowType, d.SIUnits, d.IPOnLeftBank, d.NumberOfCells, d.LowNoise);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = xml::Document::Create();
    if (!document->Load(text::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))) return 0;
    ConfigXml config(document);
    S_WIZARD_DATA read;
    ReadConfiguration(config, read, true);
    Require(read.ConfigFile.empty() || read.ConfigFile.front() == u'\\', "a path outside the device root");
    Require(read.ConfigFile.find(u"\\..\\") == std::u16string::npos, "a path that climbs out");

    // Written without a file name nothing is saved; the document holds the record.
    static const PageResources resources(ui::ResourceModule::Register(u"SiteConfigurationFuzz"));
    S_WIZARD_DATA written = read;
    written.ConfigFile.clear();
    ConfigXml fresh(xml::Document::Create());
    fresh.Document()->Load(u"<Configuration/>");
    Require(!WriteConfiguration(fresh, written, resources, 0), "saved without a file name");
    S_WIZARD_DATA again;
    ReadConfiguration(fresh, again, false);
    Require(Settings(again) == Settings(written), "a setting did not read back");
    return 0;
}
