// The simulated instrument with its compass sensor on a pseudo-terminal, reached through the serial
// port driver as the owner control hands it to the compass page.
#pragma once

#include <memory>
#include <string>

#include "link/serial/serial_port.h"
#include "platform/clock/clock.h"
#include "tools/simulator/pty_simulator.h"

namespace velmora::pages::fakes {

struct SimulatedLine {
    std::unique_ptr<simulator::PtySimulator> sim;
    com::ComPtr<link::CSerialPort> port;

    // Starts the simulator, which answers "SZ?" on the third try only and moves on `clock`, and
    // opens port `portNumber` on it. False with the reason in `error`.
    bool Open(int portNumber, clock::Clock& clock, std::string& error);
    // The instrument nods through four pitch rows at every heading, three readings at each attitude.
    void Nod();
    double SensorError();
};

}  // namespace velmora::pages::fakes
