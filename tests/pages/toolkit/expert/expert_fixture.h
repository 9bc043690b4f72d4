// What the Expert page's tests share: ensembles of the real recordings and built ones, and whole
// result messages.
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "link/codec/codec_types.h"
#include "link/codec/ensemble_builder.h"
#include "tests/support/test_support.h"
#include "tools/simulator/ensemble_source.h"

namespace velmora::pages::test {

// The intact ensembles of a recording of ../shared/data; nothing when it is absent.
inline std::optional<std::vector<std::vector<uint8_t>>> RecordedEnsembles(const std::string& name) {
    const auto path = velmora::test::Recording(name);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return simulator::IntactEnsembles(bytes);
}

// What the framer sends in place of an ensemble it could not take: a status record.
inline std::vector<uint8_t> StatusRecord(uint32_t status = eChecksumError) {
    sENSEMBLESTATUS record{};
    record.ucID = ENSEMBLE_STATUS_ID;
    record.eStatus = status;
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// A whole result message with per-cell discharges (-32.768: none for that cell).
inline std::vector<uint8_t> DischargeResult(uint32_t number, std::vector<double> perCell, int16_t cellSize = 25,
                                            int16_t firstCell = 44) {
    S_DISCHARGE_RESULT r{};
    r.m_ulEnsembleNumber = number;
    r.m_sQCount = static_cast<int16_t>(perCell.size());
    r.m_sCellSize = cellSize;
    r.m_sBin1Top = firstCell;
    std::vector<uint8_t> bytes(discharge::ResultMessageSize(r.m_sQCount));
    std::memcpy(bytes.data(), &r, sizeof r);
    if (!perCell.empty()) std::memcpy(bytes.data() + sizeof r, perCell.data(), perCell.size() * sizeof(double));
    return bytes;
}

}  // namespace velmora::pages::test
