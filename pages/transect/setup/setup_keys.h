// Names of the measurement configuration's sections and keys that the Setup page reads and writes.
#pragma once

#include <string_view>

namespace velmora::pages::setup_keys {

// These names are matched against text in the configuration, so changing a spelling here would
// lose the entries that existing configurations hold under the old one. The views point to string
// literals and stay valid for the whole run.
inline constexpr std::u16string_view kRecording = u"Recording";
inline constexpr std::u16string_view kOutputDirectory = u"Output_Directory";
inline constexpr std::u16string_view kFilenamePrefix = u"Filename_Prefix";
inline constexpr std::u16string_view kNextTransectNumber = u"Next_Transect_Number";
inline constexpr std::u16string_view kOffsets = u"Offsets";
// The "Q4H" and "H4Q" parts belong to the key's text, here and in the keys below that have them,
// and must be kept as they stand.
inline constexpr std::u16string_view kTransducerDepth = u"ADCP_Transducer_Depth_Q4HmH4Q";
inline constexpr std::u16string_view kMaxStreamDepth = u"Max_Stream_Depth_Q4HmH4Q";
inline constexpr std::u16string_view kMaxStreamVelocity = u"Max_Stream_Velocity";
inline constexpr std::u16string_view kMagneticVariation = u"Magnetic_Variation_Q4HdegH4Q";
inline constexpr std::u16string_view kDischarge = u"Discharge";
inline constexpr std::u16string_view kShorePingsAvg = u"Shore_Pings_Avg";
inline constexpr std::u16string_view kVelmora = u"Velmora";
inline constexpr std::u16string_view kVersion = u"Version";
inline constexpr std::u16string_view kCommands = u"Commands";

}  // namespace velmora::pages::setup_keys
