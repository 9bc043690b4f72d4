// Programming the instrument from command lists as a measurement configuration holds them (each
// entry an instrument command: "WS25", "WM12", "TS", "CS"), and its sensor source with the compass.
// Runs on its caller's thread over a CInstrumentLine and blocks for seconds.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "link/commandline/instrument_line.h"

namespace velmora::link {

// A command from a list is sent with at most this many characters.
inline constexpr size_t kMaxCommandLength = 25;

// Sends a list's entries in order, each cut to kMaxCommandLength characters (one byte a character,
// '?' for one beyond ASCII) and ended by a carriage return. Some entries are not sent as they stand:
// - the clock ("TS...") is set to the line clock's local time (CInstrumentLine::SetInstrumentClock);
// - pinging ("CS...", "CB...") is left out: it starts later (CInstrumentLine::StartPinging);
// - with fallBackToOnePing, a refused water mode that has a fallback (FallsBackToOnePing) is followed
//   by the fallback pings, whose acknowledgement counts for it.
// With waitPrompt the list stops at its first entry the instrument does not acknowledge (false);
// without, every entry goes out and nothing is waited for (true).
bool SendCommandSet(CInstrumentLine& line, std::span<const std::u16string> entries, bool waitPrompt,
                    bool fallBackToOnePing);

// The sensor source with the compass: "EZ" and the instrument's sensor source (GetSensorSource)
// with its 5th to 7th characters '1' when the compass is used, else '0', sent without a wait for
// the prompt. The command as a command list keeps it, when it went out; nothing when the source was
// too short or the write failed.
std::optional<std::u16string> SendSensorSource(CInstrumentLine& line, bool useCompass);

}  // namespace velmora::link
