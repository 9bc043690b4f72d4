// Reads the station list of a measurement file from outside text. Whatever the file holds, the
// reader gives the entries Meas_1, Meas_2, ... in order, an entry written into the list reads back
// as it was written, and a new measurement begun on the document leaves nothing of the list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/support/fuzz_support.h"
#include "pages/station/measurement/station_list.h"
#include "platform/text/text.h"

using namespace velmora;
using fuzz::Require;
using namespace velmora::pages;
using namespace velmora::pages::station;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = xml::Document::Create();
    if (!document->Load(text::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))) return 0;
    const ConfigXml config(document);

    const auto list = ReadStationList(config);
    for (size_t i = 0; i < list.size(); ++i) Require(list[i].number == static_cast<int32_t>(i) + 1, "out of order");

    // The next entry, written into whatever list the file holds, reads back with its values.
    const int32_t next = static_cast<int32_t>(list.size()) + 1;
    if (WriteStationEntry(config, {next, StationDecision::kMadeUp, 100, 3'000'000'000, 4.25, 1.5, 0.9})) {
        const auto again = ReadStationList(config);
        Require(again.size() >= list.size(), "an entry was lost");
        for (const auto& entry : again) {
            if (entry.number != next) continue;
            Require(entry.validation == u"MadeUp", "validation");
            Require(entry.beginFilePtr == 100 && entry.endFilePtr == 3'000'000'000, "file range");
            Require(entry.distanceFromIP == 4.25 && entry.madeUpDepth == 1.5 && entry.velCorFactor == 0.9, "values");
        }
    }
    // A new measurement's starting edge: whatever the file held, nothing of its list or its copy's
    // number is left.
    ConfigXml begun(document);
    BeginMeasurementDocument(begun);
    Require(ReadStationList(config).empty(), "a new measurement still reads the list before");
    Require(!config.Text(u"Recording", u"Current_Transect_Number"), "the copy's number is left");
    return 0;
}
