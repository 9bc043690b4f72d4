/*
 * Turns command lists into writes on a CInstrumentLine, one entry at a time. SendCommandSet sorts
 * out the clock and pinging entries by prefix and passes the others through Acknowledged, which
 * converts and sends them; SendSensorSource uses the same path for the EZ command.
 */
#include "link/dialogues/command_set.h"

#include <algorithm>

#include "link/dialogues/water_mode.h"

namespace velmora::link {
namespace {

// A command as the instrument takes it: one byte a character, at most `limit`.
std::string Ascii(std::u16string_view text, size_t limit) {
    // The cut leaves out the carriage return, so a 25-character command goes out as 26 bytes.
    std::string out;
    for (char16_t c : text.substr(0, std::min(limit, text.size()))) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

bool Acknowledged(CInstrumentLine& line, std::u16string_view command, bool waitPrompt) {
    return SUCCEEDED(line.SendCommand(Ascii(command, kMaxCommandLength) + "\r", waitPrompt, kCommandTimeoutMs, false));
}

}  // namespace

bool SendCommandSet(CInstrumentLine& line, std::span<const std::u16string> entries, bool waitPrompt,
                    bool fallBackToOnePing) {
    for (const std::u16string& entry : entries) {
        bool acknowledged = true;
        if (entry.starts_with(u"TS")) {
            acknowledged = line.SetInstrumentClock(waitPrompt);
        } else if (entry.starts_with(u"CS") || entry.starts_with(u"CB")) {
            continue;  // pinging starts later (StartPinging)
        } else {
            acknowledged = Acknowledged(line, entry, waitPrompt);
            if (!acknowledged && fallBackToOnePing && FallsBackToOnePing(entry))
                acknowledged = Acknowledged(line, FallbackPingsCommand(), waitPrompt);
        }
        if (!acknowledged && waitPrompt) return false;
    }
    return true;
}

std::optional<std::u16string> SendSensorSource(CInstrumentLine& line, bool useCompass) {
    std::u16string source = u"EZ" + line.GetSensorSource();
    if (source.size() < 7) return std::nullopt;
    // The indexes count the "EZ" prefix, which is why 7 characters are the minimum: without the
    // compass "EZ1011101" becomes "EZ1000001".
    for (size_t at : {4, 5, 6}) source[at] = useCompass ? u'1' : u'0';
    if (!Acknowledged(line, source, false)) return std::nullopt;
    return source;
}

}  // namespace velmora::link
