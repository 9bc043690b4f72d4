// The program's sounds: one short sound file per kind of alarm, so that on a boat "communication
// lost" never sounds like "ensemble received". tools/sounds makes the files at build time (into the
// program's folder, under sounds/); the player (feedback.h) chooses among them.
#pragma once

#include <array>
#include <string_view>

namespace velmora::ui {

inline constexpr std::string_view kSoundFolder = "sounds";

// What each sound tells, as its file is named.
inline constexpr std::string_view kSoundCommunicationLost = "communication-lost.wav";  // "Laser"
inline constexpr std::string_view kSoundStationLost = "station-link-lost.wav";         // "Alarm1"
inline constexpr std::string_view kSoundEnsemblesMissing = "ensembles-missing.wav";    // "Online"
inline constexpr std::string_view kSoundShortGap = "short-gap.wav";                    // "Quietest"
inline constexpr std::string_view kSoundEnsembleReceived = "ensemble-received.wav";    // "Voicbeep"
inline constexpr std::string_view kSoundEdgeEnsemble = "edge-ensemble.wav";            // the hand beep
inline constexpr std::string_view kSoundBeep = "beep.wav";                             // other beeps

inline constexpr std::array<std::string_view, 7> kSoundFiles{kSoundCommunicationLost, kSoundStationLost,
                                                             kSoundEnsemblesMissing, kSoundShortGap,
                                                             kSoundEnsembleReceived, kSoundEdgeEnsemble, kSoundBeep};

}  // namespace velmora::ui
