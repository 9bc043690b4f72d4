// The moving-boat summary file ("Summary File.xml"): an empty block of site fields for the
// operator to fill in later and one block per transect of the history, with its discharges,
// distances, ensemble counts, the instrument settings of the newest raw ensemble and the
// processing settings of the current measurement configuration, in the display units.
//
//     <Summary><Q_Measurements_Wizard_Info>...</Q_Measurements_Wizard_Info>
//              <Transect_003><Name>River_003r.000</Name>...</Transect_003>...</Summary>
//
// Element names carry units as the configuration's keys do ("_Q4H" for "(", "H4Q" for ")", "K8Z"
// for "/") and "J9R" for "%".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "link/codec/codec_interfaces.h"
#include "link/codec/codec_types.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/history/history_model.h"
#include "platform/handles/handle_table.h"
#include "platform/xml/xml.h"

namespace velmora::pages {

// The default name, below the project folder of the personal documents.
inline constexpr std::u16string_view kSummaryFileName = u"Summary File.xml";
std::u16string DefaultSummaryPath();

// What one raw ensemble tells the summary, decoded once per save. Cleared records when there is
// no ensemble or the codec refuses it: the instrument elements then read "0", "0.00" and an
// empty firmware text.
struct SSummaryInstrument {
    sDEPLOYMENTINFO deployment{};
    sCONFIGINFO configuration{};
    std::array<uint8_t, 65> variableLeader{};
    std::array<uint8_t, 53> fixedLeader{};
    sBOTTOMTRACK bottomTrack{};
    // The variable leader's temperature (signed, hundredths of a degree at byte 26), degrees.
    double Temperature() const;
};
// Decodes one raw ensemble (a whole frame) with the codec.
SSummaryInstrument DecodeSummaryEnsemble(std::span<const uint8_t> ensemble, IADCP_V1& codec);
// The owner's newest raw ensemble: message n - 1 of its raw-ensemble array (1), n being the count
// of its result array. Cleared records without an owner's message or a codec.
SSummaryInstrument NewestSummaryEnsemble(IPageCommand& owner, IADCP_V1* codec);

// The configuration values the transect blocks copy, read once from the measurement
// configuration (a missing key: nothing, and its element is not written).
struct SSummarySettings {
    std::u16string prefix;  // "Recording"/"Filename_Prefix", empty when missing
    std::optional<std::u16string> depthSounder, transducerDepth, btErrorThreshold, wtErrorThreshold, btUpThreshold,
        wtUpThreshold, shorePings, crossAreaType, topMethod, bottomMethod, powerCoefficient, threeBeamBT,
        threeBeamWT;
};
SSummarySettings ReadSummarySettings(const ConfigXml& config);

// The whole summary document: every record of the history in list order, used or not.
std::shared_ptr<xml::Document> BuildSummaryDocument(HistoryRecords records, const S_UNITS& units,
                                                    const SSummarySettings& settings,
                                                    const SSummaryInstrument& instrument);

// Saves the document at a device path, replacing an existing file only once the new one is
// written whole. On failure the message to show the operator.
struct SSummarySave {
    bool ok = true;
    std::u16string message;
    explicit operator bool() const { return ok; }
};
SSummarySave SaveSummaryDocument(const xml::Document& document, std::u16string_view devicePath);

// Whether the summary may be written at a path (CHistoryPage::CheckSummaryPath): not an empty
// path; in a store's root only when the operator says Yes; its folder made (a failure told);
// an existing file replaced only when the operator says Yes. Asks over the owner window, with the
// caption given (the save's by default).
bool CheckSummaryPath(const PageResources& resources, Handle32 window, std::u16string_view path,
                      std::u16string_view caption = u"Save Summary XML File");

// Everything "Save Summary..." does once the operator chose a name: ".xml" added when missing, the
// checks, the newest raw ensemble, the document from the history and the owner's configuration,
// and the save; a failed save is told. True when the file was written.
bool WriteSummaryTo(std::u16string_view chosen, const PageResources& resources, Handle32 window,
                    IPageCommand& owner, HistoryRecords records, const S_UNITS& units, IADCP_V1* codec);

}  // namespace velmora::pages
