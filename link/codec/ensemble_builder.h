// Builds ensembles with chosen values: fixtures for the tests, seeds for the fuzz targets and the
// data of the benchmarks. Every field has a plain default so a test names only what it checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/codec/codec_types.h"

namespace velmora {

struct EnsembleSpec {
    // fixed leader
    uint8_t firmwareVersion = 51;
    uint8_t firmwareRevision = 38;
    uint8_t frequencyCode = 3;   // 600 kHz
    bool upLooking = false;
    bool convex = true;          // beams leaning outwards
    uint8_t beamAngleCode = 1;   // 20 degrees
    uint8_t beams = 4;
    uint8_t cells = 4;
    uint16_t pings = 10;
    uint16_t cellLength = 50;    // cm
    uint16_t blank = 25;         // cm
    uint8_t profilingMode = 1;
    uint8_t coordinate = 0x1F;   // earth coordinates (byte / 8 == 3)
    int16_t headingBias = 29;    // 0.01 degree
    uint8_t sensorSource = 0x7F;
    uint8_t sensorsAvailable = 0x3D;
    uint16_t distCell1 = 100;    // cm
    uint16_t pulseLength = 55;   // cm
    uint16_t lag = 60;           // cm
    std::array<uint8_t, 8> serial = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    uint16_t bandwidth = 1;
    uint16_t fixedLeaderSize = 59;   // 42 at least
    // variable leader
    uint32_t number = 1;             // 24 bits
    SEnsembleTime time = {24, 3, 15, 12, 0, 0, 0};
    int16_t soundSpeed = 1500;
    int16_t depthDm = 12;
    uint16_t heading = 28637;
    int16_t pitch = 69;
    int16_t roll = -191;
    uint16_t salinity = 30;
    int16_t temperature = 753;
    int32_t pressure = 1200;         // decapascal
    uint16_t variableLeaderSize = 65;  // 28 at least; the pressure needs 52
    // profile blocks; empty vectors mean generated values, absent blocks are left out
    bool withVelocity = true;
    std::vector<std::array<int16_t, 4>> velocity;
    bool withCorrelation = true;
    bool withIntensity = true;
    // bottom track: 85 bytes (long form) by default
    bool withBottomTrack = true;
    uint16_t bottomTrackSize = 85;
    uint16_t btPings = 7;
    uint8_t btMode = 5;
    std::array<uint32_t, 4> btRangeCm = {1000, 1100, 1200, 0};
    std::array<int16_t, 4> btVelocity = {120, -250, 30, -32768};
    std::array<uint8_t, 4> btCorrelation = {200, 201, 202, 203};
    std::array<uint8_t, 4> btEvalAmplitude = {80, 81, 82, 83};
    std::array<uint8_t, 4> btSignal = {60, 61, 62, 63};
    std::optional<uint16_t> aux;
    std::vector<std::vector<uint8_t>> extraBlocks;  // each opens with its id
    bool intact = true;                              // a stamp that checks
};

// Values of the generated profiles.
int16_t GeneratedVelocity(unsigned cell, unsigned beam);
uint8_t GeneratedCorrelation(unsigned cell, unsigned beam);
uint8_t GeneratedIntensity(unsigned cell, unsigned beam);

// A whole frame (L + 2 bytes) with a right checksum.
std::vector<uint8_t> BuildEnsemble(const EnsembleSpec& spec);

// Recomputes stamp and checksum of a frame after its bytes were changed (intact stamp).
void ResealFrame(std::vector<uint8_t>& frame);

// Gives a whole frame another ensemble number (24 bits) and reseals it; false, with the frame
// unchanged, when it has no variable leader that holds the number.
bool SetEnsembleNumber(std::vector<uint8_t>& frame, uint32_t number);
// Water standing still at the instrument: every velocity of a whole frame's velocity block that is
// not "bad" (-32768) made 0, and the frame resealed; false, with the frame unchanged, without a
// fixed leader and a velocity block that holds its cells.
bool SetStillWater(std::vector<uint8_t>& frame);
// The clock of a whole frame's variable leader; nothing without one.
std::optional<SEnsembleTime> EnsembleTimeOf(const std::vector<uint8_t>& frame);
// Gives a whole frame another clock (and its clock with the four-digit year, where the variable
// leader holds one that is set) and reseals it; false, with the frame unchanged, without a variable
// leader.
bool SetEnsembleTime(std::vector<uint8_t>& frame, const SEnsembleTime& time);

}  // namespace velmora
