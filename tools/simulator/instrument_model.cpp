#include "tools/simulator/instrument_model.h"

#include <algorithm>
#include <cctype>

#include "platform/text/text.h"

namespace velmora::simulator {

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

constexpr std::string_view kWakeUp = "===";

}  // namespace

InstrumentModel::InstrumentModel(InstrumentOptions options, clock::Clock& clock)
    : options_(std::move(options)), clock_(clock) {
    if (options_.compass) compass_ = std::make_unique<CompassSensor>(options_.compassSensor, clock_);
}

void InstrumentModel::Refuse(std::string command) {
    options_.refused.push_back(std::move(command));
}

SYSTEMTIME InstrumentModel::InstrumentTime() {
    return clock::CalendarTime(clock::CalendarMilliseconds(clock_.LocalTime()) + clockOffsetMs_ + options_.clockSkewMs);
}

std::string InstrumentModel::WakeUp() {
    ++wakeUps_;
    wakeMatch_ = 0;
    pinging_ = false;
    line_.clear();
    return "\r\n" + options_.banner + ">";
}

std::string InstrumentModel::Receive(std::string_view bytes) {
    std::string out;
    wakeUpPrompt_ = false;
    if (silent_) return out;
    for (char c : bytes) {
        if (sensorLine_) {
            bool wokeUp = false;
            compass_->Receive({&c, 1}, out, wokeUp);
            if (wokeUp) {
                sensorLine_ = false;
                out += WakeUp();
            }
            continue;
        }
        // The wake-up is watched for in every state, also in the middle of a line.
        wakeMatch_ = c == '=' ? wakeMatch_ + 1 : 0;
        if (wakeMatch_ == kWakeUp.size()) {
            out += WakeUp();
            wakeUpPrompt_ = true;
            continue;
        }
        wakeUpPrompt_ = false;
        if (pinging_ || c == '=' || c == '\n') continue;
        if (c != '\r') {
            if (line_.size() < 256) line_ += c;
            continue;
        }
        std::string line;
        line.swap(line_);
        out += Command(line);
    }
    return out;
}

bool InstrumentModel::IsRefused(const std::string& upper) const {
    return std::any_of(options_.refused.begin(), options_.refused.end(), [&](const std::string& r) {
        return !r.empty() && upper.starts_with(Upper(r));
    });
}

bool InstrumentModel::SetClock(std::string_view digits) {
    if (digits.size() != 12 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto two = [&](size_t at) { return static_cast<uint16_t>((digits[at] - '0') * 10 + (digits[at + 1] - '0')); };
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(2000 + two(0));
    t.wMonth = two(2);
    t.wDay = two(4);
    t.wHour = two(6);
    t.wMinute = two(8);
    t.wSecond = two(10);
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31 || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59)
        return false;
    clockOffsetMs_ = clock::CalendarMilliseconds(t) - clock::CalendarMilliseconds(clock_.LocalTime());
    return true;
}

std::string InstrumentModel::Command(const std::string& line) {
    const std::string upper = Upper(line);
    std::string out = line + "\r\n";
    if (!line.empty()) commands_.push_back(line);
    if (upper.empty()) return out + ">";
    if (IsRefused(upper)) return out + "ERR 010:  UNKNOWN COMMAND\r\n";

    if (upper == "TS?") {
        const auto t = InstrumentTime();
        return out + text::Format8("TS %02d/%02d/%02d,%02d:%02d:%02d.%02d\r\n>", t.wYear % 100, t.wMonth, t.wDay,
                                   t.wHour, t.wMinute, t.wSecond, t.wMilliseconds / 10);
    }
    if (upper.starts_with("TS")) {
        if (!SetClock(std::string_view(upper).substr(2))) return out + "ERR 021:  BAD TIME\r\n";
        return out + ">";
    }
    if (upper == "EZ?")
        return out + "EZ " + options_.sensorSource + " --- Sensor Source (C;D;H;P;R;S;T)\r\n>";
    if (upper == "SZ?") {
        if (++compassQueries_ < options_.compassQueryTry) return {};
        compassQueries_ = 0;
        return out + (options_.compass ? "SZ 2 --- Compass fitted\r\n>" : "SZ 1 --- No compass\r\n>");
    }
    if (upper == "SA1") {
        if (!compass_) return out + "ERR 010:  UNKNOWN COMMAND\r\n";
        compass_->Reset();
        sensorLine_ = true;
        return out;
    }
    if (upper == "PS0") {
        return out + text::Format8("    Instrument S/N:  %u\r\n       Frequency:  %u HZ\r\n   Configuration:  4 BEAM, JANUS\r\n"
                                   "     Beam Angle:  20 DEGREES\r\n    CPU Firmware:  51.38\r\n>",
                                   options_.serialNumber, options_.frequencyHz);
    }
    if (upper == "PA") {
        return out + "PRE-DEPLOYMENT TESTS\r\n"
                     "CPU TESTS ............................PASS\r\n"
                     "RECEIVE PATH TESTS ...................PASS\r\n"
                     "TRANSMIT PATH TESTS ..................PASS\r\n"
                     "SENSOR TESTS .........................PASS\r\n>";
    }
    if (upper == "CS") {
        pinging_ = true;
        return out;
    }
    return out + ">";
}

}  // namespace velmora::simulator
