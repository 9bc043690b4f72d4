// velmora-simulator: a simulated instrument on a pseudo-terminal, to try the program or the link
// without an instrument.
//
//   velmora-simulator [--file RAW] [--once] [--rate MS] [--noise N] [--drop-every N]
//                     [--refuse CMD]... [--no-compass] [--map-port N]
//
// It prints the device file to open. With --map-port N, "COMN:" is mapped to it in the registry of
// the device root ($VELMORA_ROOT) so the program finds it. Commands on standard input while it
// runs: "ping", "pause MS", "noise N", "drop N", "rate MS", "hangup", "status", "quit"; it stops
// at "quit", at the end of its input (run it as `sleep infinity | velmora-simulator` to keep it
// going in the background), or at SIGINT or SIGTERM. However it stops, the mapping it made goes.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/serial/ports.h"
#include "platform/sync/stop_signals.h"
#include "tools/simulator/pty_simulator.h"

namespace sim = velmora::simulator;

namespace {

int Usage() {
    std::cerr << "usage: velmora-simulator [--file RAW] [--once] [--rate MS] [--noise N] [--drop-every N]\n"
                 "                         [--refuse CMD]... [--no-compass] [--map-port N]\n";
    return 2;
}

bool Number(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!text[0] || *end || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Reads standard input line by line and gives each line to `onLine` until the input ends, `onLine`
// answers false, or a stop signal comes; false when a signal ended it.
template <typename OnLine>
bool ReadLinesUntilStopped(int stopRequests, OnLine&& onLine) {
    std::string pending;
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {stopRequests, POLLIN, 0}};
        const int ready = poll(waits, stopRequests >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        if (stopRequests >= 0 && (waits[1].revents & POLLIN)) return false;
        if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[512];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (!pending.empty()) onLine(pending);
            return true;
        }
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!onLine(line)) return true;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // From here on Ctrl+C and SIGTERM only wake the loop below, which ends the run as "quit" does.
    const int stopRequests = velmora::sync::InstallStopSignals();
    sim::InstrumentOptions instrument;
    sim::StreamOptions stream;
    std::string file;
    bool loop = true;
    uint32_t mapPort = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        uint32_t value = 0;
        if (arg == "--file" && hasValue) file = argv[++i];
        else if (arg == "--once") loop = false;
        else if (arg == "--rate" && hasValue && Number(argv[++i], value)) stream.pingIntervalMs = value;
        else if (arg == "--noise" && hasValue && Number(argv[++i], value)) stream.noiseBytes = value;
        else if (arg == "--drop-every" && hasValue && Number(argv[++i], value)) stream.dropEvery = value;
        else if (arg == "--refuse" && hasValue) instrument.refused.emplace_back(argv[++i]);
        else if (arg == "--no-compass") instrument.compass = false;
        else if (arg == "--map-port" && hasValue && Number(argv[++i], value) && value >= 1 && value <= 255) mapPort = value;
        else return Usage();
    }

    std::string error;
    std::unique_ptr<sim::EnsembleSource> source;
    if (!file.empty()) {
        source = sim::RecordedEnsembles::Load(file, loop, &error);
        if (!source) {
            std::cerr << error << "\n";
            return 1;
        }
    } else {
        source = std::make_unique<sim::SyntheticEnsembles>();
    }
    auto simulator = sim::PtySimulator::Start(instrument, stream, std::move(source), &error);
    if (!simulator) {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << simulator->DevicePath().string() << std::endl;
    if (mapPort && !velmora::serial::MapPort(static_cast<int>(mapPort), simulator->DevicePath(), &error)) {
        std::cerr << "cannot map COM" << mapPort << ": " << error << "\n";
        return 1;
    }

    // Each line is one command; false ends the run.
    auto command = [&](const std::string& line) {
        std::istringstream words(line);
        std::string command;
        uint32_t value = 0;
        words >> command;
        if (command == "quit") return false;
        if (command == "hangup") simulator->HangUp();
        else if (command == "ping") simulator->StartPinging();
        else if (command == "pause" && words >> value) simulator->Pause(value);
        else if (command == "noise" && words >> value) simulator->SetNoise(value);
        else if (command == "drop" && words >> value) simulator->DropNext(value);
        else if (command == "rate" && words >> value) simulator->SetPingInterval(value);
        else if (command == "status")
            std::cout << (simulator->Pinging() ? "pinging" : "idle") << ", " << simulator->EnsemblesSent()
                      << " ensembles sent, " << simulator->EnsemblesDropped() << " dropped"
                      << (simulator->HungUp() ? ", hung up" : "") << std::endl;
        else if (!command.empty()) std::cerr << "unknown command: " << line << "\n";
        return true;
    };
    if (!ReadLinesUntilStopped(stopRequests, command)) std::cerr << "velmora-simulator: stopped by signal\n";
    if (mapPort) velmora::serial::MapPort(static_cast<int>(mapPort), {});
    return 0;
}
