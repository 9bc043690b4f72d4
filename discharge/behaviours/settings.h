// The measurement settings the discharge behaviours read from the configuration document: the
// section-and-key reader, and the moving-boat engine's processing parameters made from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "discharge/engine/discharge_proto.h"
#include "platform/xml/xml.h"

namespace velmora::discharge {

// Values of measurement settings: section and key of the configuration document. A missing key,
// or a document without sections, gives nothing.
class SettingsReader {
public:
    explicit SettingsReader(std::shared_ptr<xml::Document> doc) : doc_(std::move(doc)) {}
    std::optional<std::u16string> Text(std::u16string_view section, std::u16string_view key) const;
    // Leading blanks, an optional sign, digits (0 when there are none).
    std::optional<int32_t> Integer(std::u16string_view section, std::u16string_view key) const;
    std::optional<double> Number(std::u16string_view section, std::u16string_view key) const;
    // Whether the key's text is exactly "YES"; nothing when the key is missing.
    std::optional<bool> Yes(std::u16string_view section, std::u16string_view key) const;
    const std::shared_ptr<xml::Document>& Document() const { return doc_; }

private:
    std::shared_ptr<xml::Document> doc_;
};

// The engine's processing parameters from the settings: sections "Discharge", "Edge_Estimates"
// and "Processing"; a missing key leaves its field 0 (a text that is not a number reads as 0).
DischargeProcessingParamsType ProcessingParamsOf(const SettingsReader& settings);

}  // namespace velmora::discharge
