// The instrument's command line as the simulator speaks it, without any input or output of its
// own: bytes from the control go in, the instrument's answer comes out.
//
//   "==="            wake-up (anywhere in the input, also while pinging): pinging stops, the
//                    banner and the prompt '>' follow
//   command + CR     echoed with CR LF; acknowledged with the prompt '>' unless it is refused
//                    (then an error line and no prompt)
//   "TS?"            "TS yy/mm/dd,hh:mm:ss.hh" and the prompt
//   "TSyymmddhhmmss" sets the instrument's clock
//   "EZ?"            "EZ <sensor source> --- ..." and the prompt
//   "SZ?"            "SZ 2 ..." with a compass, "SZ 1 ..." without, and the prompt; with
//                    compassQueryTry n only every n-th "SZ?" is answered (the others get nothing)
//   "SA1"            echoed; the line then belongs to the compass sensor (CompassSensor) until
//                    "===" outside its frames. Refused without a compass
//   "PS0"            the system description with "Instrument S/N:" and "Frequency:" lines
//   "PA"             the self-test report
//   "CS"             echoed; pinging starts (no prompt)
// While pinging, everything but the wake-up is ignored. Commands compare without regard to case.
// A silent instrument (switched off, or a line that leads nowhere) takes nothing and says nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "tools/simulator/compass_sensor.h"

namespace velmora::simulator {

struct InstrumentOptions {
    std::string banner = "Velmora ADCP simulator\r\nFirmware 51.38\r\n";
    std::string sensorSource = "1111101";
    bool compass = true;
    CompassOptions compassSensor;   // the sensor behind "SA1" when there is a compass
    uint32_t compassQueryTry = 1;   // "SZ?" is answered on every n-th try only
    uint32_t serialNumber = 12345;
    uint32_t frequencyHz = 614400;
    // Commands refused (matched at the start of a command, without regard to case).
    std::vector<std::string> refused;
    // How far the instrument's clock is from the time "TS" set (a clock that does not keep time).
    int64_t clockSkewMs = 0;
    // The pause between the wake-up's banner and its prompt, as a real instrument makes one (a
    // reader sees an empty read before the prompt).
    uint32_t wakeUpPromptGapMs = 30;
};

class InstrumentModel {
public:
    explicit InstrumentModel(InstrumentOptions options, clock::Clock& clock = clock::Default());

    // Takes bytes from the control and returns what the instrument sends back.
    std::string Receive(std::string_view bytes);

    bool Pinging() const { return pinging_; }
    void StartPinging() { pinging_ = true; }
    void StopPinging() { pinging_ = false; }
    // Refuses `command` from now on.
    void Refuse(std::string command);
    // Takes nothing and answers nothing while silent.
    void SetSilent(bool silent) { silent_ = silent; }
    // Whether the last Receive ended with the wake-up's prompt (asked once).
    bool TakeWakeUpPrompt() { return std::exchange(wakeUpPrompt_, false); }
    const InstrumentOptions& Options() const { return options_; }
    // The instrument's clock: the local time moved by what "TS" set.
    SYSTEMTIME InstrumentTime();
    // The commands taken so far, as they came (without CR).
    const std::vector<std::string>& Commands() const { return commands_; }
    // The wake-ups ("===") it has answered.
    uint32_t WakeUps() const { return wakeUps_; }
    // The compass sensor (null without a compass), and whether the line is switched to it.
    CompassSensor* Compass() { return compass_.get(); }
    bool OnSensorLine() const { return sensorLine_; }

private:
    std::string Command(const std::string& line);
    bool IsRefused(const std::string& upper) const;
    bool SetClock(std::string_view digits);
    std::string WakeUp();

    InstrumentOptions options_;
    clock::Clock& clock_;
    std::string line_;
    size_t wakeMatch_ = 0;  // how many '=' of the wake-up have come in a row
    bool pinging_ = false;
    bool silent_ = false;
    bool wakeUpPrompt_ = false;
    int64_t clockOffsetMs_ = 0;
    std::vector<std::string> commands_;
    uint32_t wakeUps_ = 0;
    std::unique_ptr<CompassSensor> compass_;
    bool sensorLine_ = false;
    uint32_t compassQueries_ = 0;  // "SZ?" since the last one answered
};

}  // namespace velmora::simulator
