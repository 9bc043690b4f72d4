// The measurement settings the discharge behaviours read from the configuration document: the
// section-and-key reader, and the moving-boat engine's processing parameters made from it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "discharge/engine/discharge_proto.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/xml/xml.h"

namespace velmora::discharge {

// Values of measurement settings: section and key of the configuration document. A missing key,
// or a document without sections, gives nothing. The reader holds the document's lock for its
// lifetime, so the settings it reads are of one state of the document that the pages share.
class SettingsReader {
public:
    explicit SettingsReader(std::shared_ptr<xml::Document> doc) : config_(std::move(doc)), lock_(config_.Lock()) {}
    std::optional<std::u16string> Text(std::u16string_view section, std::u16string_view key) const {
        return config_.Text(section, key);
    }
    // Leading blanks, an optional sign, digits (0 when there are none).
    std::optional<int32_t> Integer(std::u16string_view section, std::u16string_view key) const {
        return config_.Integer(section, key);
    }
    std::optional<double> Number(std::u16string_view section, std::u16string_view key) const {
        return config_.Number(section, key);
    }
    // Whether the key's text is exactly "YES"; nothing when the key is missing.
    std::optional<bool> Yes(std::u16string_view section, std::u16string_view key) const;
    const std::shared_ptr<xml::Document>& Document() const { return config_.Document(); }

private:
    pages::ConfigXml config_;
    std::unique_lock<std::recursive_mutex> lock_;
};

// The engine's processing parameters from the settings: sections "Discharge", "Edge_Estimates"
// and "Processing"; a missing key leaves its field 0 (a text that is not a number reads as 0).
// The left bank's and the right bank's edge shape and coefficient become those of the begin and
// the end edge as "Begin_Left_Bank" places the banks.
DischargeProcessingParamsType ProcessingParamsOf(const SettingsReader& settings);

}  // namespace velmora::discharge
