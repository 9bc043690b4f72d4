// The Expert page's view of one raw ensemble: the codec instance it creates for itself, and the
// records it reads from it as plain values (every record and array the codec hands out is freed
// here).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/codec/codec_interfaces.h"
#include "link/codec/codec_types.h"
#include "platform/com/com.h"

namespace velmora::pages {

// The ensemble clock and temperature (kind 5).
struct EnsembleReading {
    SEnsembleTime time{};
    double temperature = 0.0;  // degrees Celsius
};

// The bottom-track values the page shows and cuts with (kind 7).
struct BottomTrackReading {
    std::array<double, 4> velocity{};  // m/s, -32768.0 = bad
    std::array<uint8_t, 4> correlation{};
    std::array<uint8_t, 4> amplitude{};
    std::array<double, 4> range{};  // m
};

// Correlations or echo intensities per cell and beam (kinds 8 and 6).
struct BeamProfile {
    uint16_t cellLength = 0;    // cm
    uint16_t firstCellTop = 0;  // cm from the transducer
    std::array<std::vector<int16_t>, 4> beams;  // -32768: none
};

// Down-looking water velocities per cell (kind 44).
struct VelocityProfile {
    uint16_t cellLength = 0;  // cm
    std::array<std::vector<double>, 4> velocity;  // east, north, up, error (m/s; -32.768 bad)
    std::vector<double> cellDepth;                // cm
};

class EnsembleDecoder {
public:
    // Creates the codec ("Dodar.ADCP_V1.2"); Valid() is false when it cannot be made.
    EnsembleDecoder();
    ~EnsembleDecoder();
    EnsembleDecoder(const EnsembleDecoder&) = delete;
    EnsembleDecoder& operator=(const EnsembleDecoder&) = delete;

    bool Valid() const { return static_cast<bool>(m_codec); }
    // Loads a raw ensemble for the reads below; false for a status record or an ensemble that the
    // codec refuses (nothing is loaded then).
    bool Load(std::span<const uint8_t> raw);

    std::optional<EnsembleReading> Reading();
    std::optional<BottomTrackReading> BottomTrack();
    // kind eCorrelations or eSignalStrengths.
    std::optional<BeamProfile> Beams(uint32_t kind);
    std::optional<VelocityProfile> Velocities();

private:
    // A record of a kind with its arrays, freed when it goes.
    struct Record;
    std::optional<Record> Get(uint32_t kind);

    com::ComPtr<IADCP_V1> m_codec;
    bool m_loaded = false;
};

}  // namespace velmora::pages
