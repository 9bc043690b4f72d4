// velmora-simulator: a simulated instrument on a pseudo-terminal, to try the program or the link
// without an instrument.
//
//   velmora-simulator [--file RAW] [--once] [--renumber] [--rate MS] [--noise N] [--drop-every N]
//                     [--refuse CMD]... [--no-compass] [--map-port N] [compass options]
//
// It prints the device file to open. With --map-port N, "COMN:" is mapped to it in the registry of
// the device root ($VELMORA_ROOT) so the program finds it. Commands on standard input while it
// runs: "ping", "pause MS", "noise N", "drop N", "corrupt N", "still N", "rate MS", "hangup", "status", "quit",
// and for the compass sensor "nak-store", "nak-set", "attitude H P R", "turn DEG/S [PITCH ROLL SECONDS]";
// it stops at "quit", at the end of its input (run it as `sleep infinity | velmora-simulator`
// to keep it going in the background), or at SIGINT or SIGTERM. However it stops, the mapping it
// made goes. --help describes everything.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/serial/ports.h"
#include "platform/sync/stop_signals.h"
#include "tools/simulator/pty_simulator.h"

namespace sim = velmora::simulator;

namespace {

constexpr const char* kUsage =
    "usage: velmora-simulator [--file RAW] [--once] [--renumber] [--rate MS] [--noise N] [--drop-every N]\n"
    "                         [--refuse CMD]... [--no-compass] [--map-port N] [compass options]\n";

constexpr const char* kHelp =
    "Plays the instrument on a pseudo-terminal and prints the device file to open.\n"
    "\n"
    "  --file RAW         stream the intact ensembles of a raw file (default: synthetic ones)\n"
    "  --once             play the file once (in a loop, each pass goes on with the numbers and the\n"
    "                     clock of the pass before, as an instrument that kept pinging)\n"
    "  --renumber         number the ensembles from 1 again each time pinging starts (\"CS\")\n"
    "  --rate MS          ping interval (0: as fast as the line takes them)\n"
    "  --noise N          N random bytes before each ensemble\n"
    "  --drop-every N     leave out every N-th ensemble\n"
    "  --refuse CMD       refuse commands starting with CMD (repeatable)\n"
    "  --map-port N       map COMN: to the device file in $VELMORA_ROOT's registry while running\n"
    "\n"
    "Compass sensor: \"SZ?\" answers \"SZ 2\" (\"SZ 1\" with --no-compass); \"SA1\" switches the line\n"
    "to the sensor's binary frames until \"===\". The sensor answers requests 1, 3, 4, 9, 23 and\n"
    "102; a store (102, then 9, both acknowledged) puts the new field calibration in force.\n"
    "  --no-compass             no compass fitted\n"
    "  --sz-try N               answer \"SZ?\" on every N-th try only (the others get nothing)\n"
    "  --compass-hard-iron X,Y,Z        hard iron in the sensor's frame, microtesla\n"
    "                                   (default %g,%g,%g)\n"
    "  --compass-soft-iron M11,...,M33  soft-iron matrix, row by row (default a few percent)\n"
    "  --compass-attitude H,P,R         hold the instrument at heading, pitch, roll (degrees)\n"
    "  --compass-script FILE            attitudes \"heading pitch roll\", one a line, taken one\n"
    "                                   per reading (see --compass-step-readings), in a loop\n"
    "  --compass-tour nods|turns        the script a calibration needs: every heading column\n"
    "                                   at pitches -33.75, -11.25, 11.25, 33.75, leaning every\n"
    "                                   way; tilted through the pitches at each heading (nods)\n"
    "                                   or a turn at each pitch (turns)\n"
    "  --compass-step-readings N        readings per scripted attitude (default 3)\n"
    "  --compass-turn DEG/S[,PITCH,ROLL,SECONDS]\n"
    "                                   turn at DEG/S, pitch and roll swinging by up to PITCH and\n"
    "                                   ROLL degrees over SECONDS\n"
    "  --compass-ack-data               send an ACK frame before every data reply\n"
    "\n"
    "Commands on standard input: ping, pause MS, noise N, drop N, corrupt N (a line error: one byte\n"
    "changed in each of the next N ensembles), still N (the next N ensembles with the water standing\n"
    "still), rate MS, hangup, status, quit;\n"
    "for the compass: nak-store (the next store, request 9, is refused and what was set before\n"
    "it dropped), nak-set (the next request 102 is refused), attitude H P R, turn DEG/S\n"
    "[PITCH ROLL SECONDS]. status also shows the sensor's largest level heading error.\n";

int Usage() {
    std::cerr << kUsage << "(--help for more)\n";
    return 2;
}

bool Number(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!text[0] || *end || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Numbers separated by commas; false unless there are `min` to `max` of them.
bool Numbers(const std::string& text, size_t min, size_t max, std::vector<double>& out) {
    out.clear();
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const double v = std::strtod(item.c_str(), &end);
        if (item.empty() || *end) return false;
        out.push_back(v);
    }
    return out.size() >= min && out.size() <= max;
}

sim::CompassRotation Turn(const std::vector<double>& v) {
    return sim::CompassRotation::Timed(v[0], {}, v.size() > 1 ? v[1] : 0.0, v.size() > 2 ? v[2] : 0.0,
                                       v.size() > 3 ? v[3] : 60.0);
}

bool LoadScript(const std::string& path, std::vector<sim::Attitude>& steps) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        sim::Attitude a;
        if (words >> a.heading >> a.pitch >> a.roll) steps.push_back(a);
    }
    return !steps.empty();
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

// What the command line asks for.
struct Options {
    sim::InstrumentOptions instrument;
    sim::StreamOptions stream;
    std::string file;
    std::string script;
    std::string tour;
    uint32_t stepReadings = 3;
    bool loop = true;
    uint32_t mapPort = 0;
};

// Reads the command line into `o`; an exit code when the program ends here (help, or a bad
// argument), nothing when it goes on.
std::optional<int> ReadArguments(int argc, char** argv, Options& o) {
    sim::InstrumentOptions& instrument = o.instrument;
    sim::StreamOptions& stream = o.stream;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        uint32_t value = 0;
        std::vector<double> v;
        auto& compass = instrument.compassSensor;
        if (arg == "--help") {
            const auto& hard = sim::MagneticOptions{}.hardIron;
            std::printf("%s\n", kUsage);
            std::printf(kHelp, hard[0], hard[1], hard[2]);
            return 0;
        }
        if (arg == "--file" && hasValue) o.file = argv[++i];
        else if (arg == "--once") o.loop = false;
        else if (arg == "--renumber") stream.renumber = true;
        else if (arg == "--rate" && hasValue && Number(argv[++i], value)) stream.pingIntervalMs = value;
        else if (arg == "--noise" && hasValue && Number(argv[++i], value)) stream.noiseBytes = value;
        else if (arg == "--drop-every" && hasValue && Number(argv[++i], value)) stream.dropEvery = value;
        else if (arg == "--refuse" && hasValue) instrument.refused.emplace_back(argv[++i]);
        else if (arg == "--no-compass") instrument.compass = false;
        else if (arg == "--map-port" && hasValue && Number(argv[++i], value) && value >= 1 && value <= 255) o.mapPort = value;
        else if (arg == "--sz-try" && hasValue && Number(argv[++i], value) && value >= 1) instrument.compassQueryTry = value;
        else if (arg == "--compass-hard-iron" && hasValue && Numbers(argv[++i], 3, 3, v))
            std::copy(v.begin(), v.end(), compass.magnetic.hardIron.begin());
        else if (arg == "--compass-soft-iron" && hasValue && Numbers(argv[++i], 9, 9, v))
            std::copy(v.begin(), v.end(), compass.magnetic.softIron.begin());
        else if (arg == "--compass-attitude" && hasValue && Numbers(argv[++i], 3, 3, v))
            compass.rotation = sim::CompassRotation::Fixed({v[0], v[1], v[2]});
        else if (arg == "--compass-script" && hasValue) o.script = argv[++i];
        else if (arg == "--compass-tour" && hasValue && (argv[i + 1] == std::string("nods") || argv[i + 1] == std::string("turns")))
            o.tour = argv[++i];
        else if (arg == "--compass-step-readings" && hasValue && Number(argv[++i], value) && value >= 1) o.stepReadings = value;
        else if (arg == "--compass-turn" && hasValue && Numbers(argv[++i], 1, 4, v)) compass.rotation = Turn(v);
        else if (arg == "--compass-ack-data") compass.ackBeforeData = true;
        else return Usage();
    }
    return std::nullopt;
}

// One command line of the input; false ends the run.
bool RunCommand(sim::PtySimulator& simulator, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    uint32_t value = 0;
    sim::Attitude a;
    std::vector<double> turn(1);
    words >> command;
    if (command == "quit") return false;
    if (command == "hangup") simulator.HangUp();
    else if (command == "ping") simulator.StartPinging();
    else if (command == "pause" && words >> value) simulator.Pause(value);
    else if (command == "noise" && words >> value) simulator.SetNoise(value);
    else if (command == "drop" && words >> value) simulator.DropNext(value);
    else if (command == "corrupt" && words >> value) simulator.CorruptNext(value);
    else if (command == "still" && words >> value) simulator.StillNext(value);
    else if (command == "rate" && words >> value) simulator.SetPingInterval(value);
    else if (command == "nak-store") simulator.NakNextStore();
    else if (command == "nak-set") simulator.NakNext(velmora::compass::KCM_FRM_SET_CAL_DATA);
    else if (command == "attitude" && words >> a.heading >> a.pitch >> a.roll)
        simulator.SetCompassRotation(sim::CompassRotation::Fixed(a));
    else if (command == "turn" && words >> turn[0]) {
        for (double extra = 0; words >> extra;) turn.push_back(extra);
        simulator.SetCompassRotation(Turn(turn));
    } else if (command == "status") {
        std::cout << (simulator.Pinging() ? "pinging" : "idle") << ", " << simulator.EnsemblesSent()
                  << " ensembles sent, " << simulator.EnsemblesDropped() << " dropped"
                  << (simulator.HungUp() ? ", hung up" : "") << (simulator.OnSensorLine() ? ", on the compass" : "");
        simulator.WithCompass([](sim::CompassSensor& sensor) {
            std::cout << ", compass heading error up to " << sensor.MaxHeadingError() << " degrees, "
                      << sensor.StoresAcknowledged() << " stores";
        });
        std::cout << std::endl;
    } else if (!command.empty()) std::cerr << "unknown command: " << line << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // From here on Ctrl+C and SIGTERM only wake the loop below, which ends the run as "quit" does.
    const int stopRequests = velmora::sync::InstallStopSignals();
    Options options;
    if (const std::optional<int> ended = ReadArguments(argc, argv, options)) return *ended;
    sim::InstrumentOptions& instrument = options.instrument;
    const std::string& script = options.script;
    const std::string& tour = options.tour;
    const uint32_t stepReadings = options.stepReadings;
    const uint32_t mapPort = options.mapPort;
    if (!script.empty()) {
        std::vector<sim::Attitude> steps;
        if (!LoadScript(script, steps)) {
            std::cerr << "no attitudes in " << script << "\n";
            return 1;
        }
        instrument.compassSensor.rotation = sim::CompassRotation::Scripted(std::move(steps), stepReadings);
    } else if (!tour.empty()) {
        const double pitches[] = {-33.75, -11.25, 11.25, 33.75};
        auto steps = tour == "nods" ? sim::CompassRotation::Nods(pitches, 30.0, 20.0)
                                    : sim::CompassRotation::Turns(pitches, 30.0, 20.0);
        instrument.compassSensor.rotation = sim::CompassRotation::Scripted(std::move(steps), stepReadings);
    }

    std::string error;
    std::unique_ptr<sim::EnsembleSource> source;
    if (!options.file.empty()) {
        source = sim::RecordedEnsembles::Load(options.file, options.loop, &error);
        if (!source) {
            std::cerr << error << "\n";
            return 1;
        }
    } else {
        source = std::make_unique<sim::SyntheticEnsembles>();
    }
    auto simulator = sim::PtySimulator::Start(instrument, options.stream, std::move(source), &error);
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
    auto command = [&](const std::string& line) { return RunCommand(*simulator, line); };
    if (!ReadLinesUntilStopped(stopRequests, command)) std::cerr << "velmora-simulator: stopped by signal\n";
    if (mapPort) velmora::serial::MapPort(static_cast<int>(mapPort), {});
    return 0;
}
