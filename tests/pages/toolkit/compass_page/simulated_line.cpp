/*
 * Joins a real serial port object to a simulated instrument behind a pseudo-terminal, so that
 * tests talk over an actual line. Open has to succeed first, since the other methods use the
 * simulator it starts.
 */
#include "tests/pages/toolkit/compass_page/simulated_line.h"

#include "platform/serial/ports.h"

namespace velmora::pages::fakes {

bool SimulatedLine::Open(int portNumber, clock::Clock& clock, std::string& error) {
    simulator::InstrumentOptions options;
    options.compassQueryTry = 3;
    sim = simulator::PtySimulator::Start(std::move(options), {}, nullptr, &error, clock);
    // The port is opened by number below, so the number must lead to the simulator's device before
    // that.
    if (!sim || !serial::MapPort(portNumber, sim->DevicePath(), &error)) return false;
    port = com::MakeObject<link::CSerialPort>();
    S_SERIAL_PORT_CONFIG config{};
    config.m_dwPort = static_cast<uint32_t>(portNumber);
    config.m_dwBaudRate = 115200;
    config.m_ucDataBits = 8;
    if (port->Open(sizeof config, reinterpret_cast<BYTE*>(&config), 0) != S_OK) {
        error = "the serial port does not open";
        return false;
    }
    return true;
}

void SimulatedLine::Nod() {
    const double pitches[] = {-33.75, -11.25, 11.25, 33.75};
    sim->SetCompassRotation(
        simulator::CompassRotation::Scripted(simulator::CompassRotation::Nods(pitches, 30.0, 20.0), 3));
}

double SimulatedLine::SensorError() {
    // The callback fills this in with the simulated sensor's own figure.
    double error = -1;
    sim->WithCompass([&](simulator::CompassSensor& sensor) { error = sensor.MaxHeadingError(); });
    return error;
}

}  // namespace velmora::pages::fakes
