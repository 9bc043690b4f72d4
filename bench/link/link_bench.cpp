// The instrument link as the program runs it (application manager, shipped setup file, a serial
// port task) with the instrument simulator on a pseudo-terminal: how long an ensemble takes from
// the moment the simulator has written its last byte to its arrival in the store as a verified
// ensemble (median and 99th percentile), and how much CPU the link costs while the line is idle.
// Each ensemble seen arriving is matched to its own writing by its ensemble number; what arrived
// unseen, what arrived before the write call returned and what never arrived are counted and shown.
// Every ensemble the simulator wrote is accounted for: once the stream stops, the link is given
// time to deliver what is still on its way, and an ensemble written that never arrived in the store
// gives no figure at all (exit status 1). So do fewer than 400 timed ensembles.
// A plain timer: the figures are printed.
//
//     link_bench [--line-errors N]
//
// --line-errors N plants N line errors, spread over the run (one byte of an ensemble changed on
// its way, as a noisy cable does): each is a written ensemble that never arrives.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/arguments.h"
#include "bench/support/process_usage.h"
#include "bench/support/scratch_folder.h"
#include "framework/include/app_manager.h"
#include "framework/store/memory_manager.h"
#include "link/codec/ensemble_framer.h"
#include "platform/com/com.h"
#include "platform/serial/ports.h"
#include "platform/text/text.h"
#include "tools/simulator/ensemble_source.h"
#include "tools/simulator/pty_simulator.h"

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;
using velmora::com::ComPtr;

namespace {

constexpr int kPortNumber = 9;
constexpr int kEnsembles = 400;

std::string ReadText(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private device root with the build's registrations, the shipped setup file without a
// user-interface manager, and a user configuration whose one task reads the serial port.
fsys::path MakeRoot() {
    const fsys::path root = fsys::temp_directory_path() / "root";
    fsys::create_directories(root / "Windows");
    fsys::copy_file(fsys::path(VELMORA_BUILD_ROOT) / "registry.txt", root / "registry.txt");
    for (const auto& entry : fsys::directory_iterator(fsys::path(VELMORA_SOURCE_DIR) / "config"))
        if (entry.path().extension() == ".xml") fsys::copy_file(entry.path(), root / "Windows" / entry.path().filename());
    std::string setup = ReadText(root / "Windows" / "TAVO_CE_Setup.xml");
    const std::string ui = "TAVO_Screens.UIManager.1";
    if (auto at = setup.find(ui); at != std::string::npos) setup.replace(at, ui.size(), "None.UIManager.1");
    std::ofstream(root / "Windows" / "TAVO_CE_Setup.xml", std::ios::binary) << setup;
    std::ofstream(root / "Windows" / "CE_Configuration.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TAVO><UserConfiguration><Project Name=\"Velmora\"><Tasks>\n"
           "<Task Name=\"ReceiveData\" Manager=\"DeviceManager\" Type=\"Receive\">\n"
           "<Method Id=\"SerialPort\" Execute=\"ProcessRxData\" Name=\"Serial Port COM 9\">\n"
           "<Publication Id=\"RawData\" Type=\"List\" Size=\"100\"/>\n"
           "<Configuration Port=\"9\" BaudRate=\"115200\" Parity=\"0\" DataBits=\"8\" StopBits=\"0\" "
           "FlowControl=\"0\" Overlapped=\"0\"/>\n</Method>\n"
           "<Method Id=\"ADCP\" Execute=\"ProcessRxData\" Name=\"ADCP Device\">\n"
           "<Publication Id=\"Ensembles\" Type=\"List\" Size=\"10000\"/>\n<Subscription Id=\"RawData\"/>\n</Method>\n"
           "</Task>\n</Tasks></Project></UserConfiguration></TAVO>\n";
    return root;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = velmora::bench::ParseArguments(argc, argv, 0, "link_bench [--line-errors N]");
    if (!arguments) return 2;
    const uint32_t lineErrors = arguments->lineErrors;
    velmora::bench::ScratchFolder scratch;
    const fsys::path root = MakeRoot();
    ::setenv("VELMORA_ROOT", root.c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 0;
    {
        // Real ensembles when the recordings are there, synthetic ones otherwise.
        const fsys::path recording = fsys::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "data" / "ship-1200k-bt-gps.pd0";
        std::unique_ptr<velmora::simulator::EnsembleSource> source = velmora::simulator::RecordedEnsembles::Load(recording, true);
        const char* what = "ship-1200k-bt-gps.pd0";
        if (!source) {
            source = std::make_unique<velmora::simulator::SyntheticEnsembles>();
            what = "synthetic";
        }
        // When the simulator had written the last byte of each ensemble, by its number: filled on
        // the simulator's thread, so it outlives the simulator.
        std::mutex sentLock;
        std::map<uint32_t, Clock::time_point> sent;
        velmora::simulator::StreamOptions stream;
        stream.pingIntervalMs = 10;
        stream.noiseBytes = 16;
        auto simulator = velmora::simulator::PtySimulator::Start({}, stream, std::move(source));
        if (!simulator || !velmora::serial::MapPort(kPortNumber, simulator->DevicePath())) {
            std::fprintf(stderr, "no simulator\n");
            return 1;
        }
        simulator->OnEnsembleNumberSent([&](uint64_t, uint32_t number) {
            const auto now = Clock::now();
            std::lock_guard lock(sentLock);
            sent[number] = now;
        });
        ComPtr<IAppManager> hub;
        std::u16string project = u"Velmora";
        if (FAILED(velmora::com::CreateInstance(kAppManagerProgId, &hub)) || FAILED(hub->Create(nullptr, 0, 0)) ||
            FAILED(hub->InitManagers(0, nullptr)) || FAILED(hub->LoadProject(project.data()))) {
            std::fprintf(stderr, "the application manager did not start\n");
            return 1;
        }
        // Reception starts as a control starts it: the port, found by its name, takes "ConfigurePort" 2.
        IUnknown* manager = nullptr;
        hub->GetManager(eDeviceManagerBase, &manager);
        auto devices = ComPtr<IManagerBehavior>::Adopt(static_cast<IManagerBehavior*>(manager));
        std::u16string none, port = u"Serial Port COM 9", method = u"ConfigurePort";
        int count = 0;
        SBehavior* list = nullptr;
        if (!devices || FAILED(devices->GetBehaviors(none.data(), port.data(), none.data(), &count, &list)) ||
            count < 1) {
            std::fprintf(stderr, "no port %s\n", velmora::text::ToUtf8(port).c_str());
            return 1;
        }
        LONG zero = 0;
        list[0].m_pIBeh->Execute(method.data(), nullptr, &zero, nullptr, &zero, nullptr, 0, 2);
        CoTaskMemFree(list);

        // The store is watched for its newest message; each ensemble seen as it arrives is timed
        // against its own writing, found by its number. Ensembles that arrive together are seen
        // as one: the older ones are counted, not timed.
        CMemoryManager store;
        const ULONG firstId = store.GetLastMsgIdentifier(u"Ensembles");
        std::vector<std::pair<uint32_t, Clock::time_point>> seenArriving;  // number, when seen
        simulator->StartPinging();
        ULONG seen = firstId;
        size_t bytes = 0;
        uint32_t planted = 0;
        const auto limit = Clock::now() + std::chrono::seconds(60);
        const auto timedSoFar = [&] {
            std::lock_guard lock(sentLock);
            return static_cast<size_t>(std::count_if(seenArriving.begin(), seenArriving.end(), [&](const auto& s) {
                const auto it = sent.find(s.first);
                return it != sent.end() && it->second <= s.second;
            }));
        };
        while (Clock::now() < limit) {
            const ULONG id = store.GetLastMsgIdentifier(u"Ensembles");
            if (id == seen) {
                std::this_thread::yield();
                continue;
            }
            const auto now = Clock::now();
            seen = id;
            auto newest = store.CopyMessageById(u"Ensembles", id);
            if (!newest || newest->m_ulSize < 2 || newest->m_pData[0] != 0x7F) continue;  // a status record
            bytes = newest->m_ulSize;
            const auto number = velmora::EnsembleNumberOf({newest->m_pData, newest->m_ulSize});
            if (number) seenArriving.emplace_back(*number, now);
            // Planted line errors fall evenly over the run.
            while (planted < lineErrors && seenArriving.size() * (lineErrors + 1) >= (planted + 1) * size_t{kEnsembles}) {
                simulator->CorruptNext(1);
                ++planted;
            }
            if (seenArriving.size() >= static_cast<size_t>(kEnsembles) &&
                timedSoFar() >= static_cast<size_t>(kEnsembles))
                break;
        }
        simulator->SetPingInterval(1000000);

        // Every message the store took, by its number, until each ensemble written has arrived or
        // the link has had ample time to deliver what was on its way: what arrived unseen between
        // two looks, and what the simulator wrote that never arrived.
        std::set<uint32_t> arrived;
        ULONG collected = firstId;
        const auto collect = [&] {
            for (const ULONG last = store.GetLastMsgIdentifier(u"Ensembles"); collected < last;) {
                auto message = store.CopyMessageById(u"Ensembles", ++collected);
                if (!message || message->m_ulSize < 2 || message->m_pData[0] != 0x7F) continue;
                if (const auto number = velmora::EnsembleNumberOf({message->m_pData, message->m_ulSize}))
                    arrived.insert(*number);
            }
        };
        const auto allArrived = [&] {
            collect();
            std::lock_guard lock(sentLock);
            return std::all_of(sent.begin(), sent.end(), [&](const auto& s) { return arrived.count(s.first) != 0; });
        };
        for (const auto settle = Clock::now() + std::chrono::seconds(5); !allArrived() && Clock::now() < settle;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<double> latencies;
        size_t beforeWrite = 0, lost = 0, sentCount = 0;
        {
            std::lock_guard lock(sentLock);
            for (const auto& [number, when] : seenArriving) {
                const auto it = sent.find(number);
                if (it == sent.end() || it->second > when) {
                    ++beforeWrite;  // seen before the simulator's write call had returned
                    continue;
                }
                latencies.push_back(std::chrono::duration<double, std::milli>(when - it->second).count());
            }
            sentCount = sent.size();
            for (const auto& entry : sent) lost += arrived.count(entry.first) == 0;
        }
        std::printf(
            "%s ensembles (last %zu bytes) on a pseudo-terminal, simulator's last byte -> store, matched by "
            "ensemble number: %zu written (%u line errors planted), %zu arrived, %zu seen arriving, %zu of them "
            "timed (%zu seen before the write call returned), %zu arrived unseen between two looks, %zu lost\n",
            what, bytes, sentCount, planted, arrived.size(), seenArriving.size(), latencies.size(), beforeWrite,
            arrived.size() - std::min(arrived.size(), seenArriving.size()), lost);
        if (lost != 0) {
            std::fprintf(stderr, "link_bench: %zu of the %zu ensembles written never arrived: no figure\n", lost,
                         sentCount);
            status = 1;
        } else if (latencies.size() < static_cast<size_t>(kEnsembles)) {
            std::fprintf(stderr, "link_bench: only %zu ensembles timed, fewer than the %d a figure needs: no figure\n",
                         latencies.size(), kEnsembles);
            status = 1;
        } else {
            std::printf("latency over %zu ensembles: median %.3f ms, p99 %.3f ms\n", latencies.size(),
                        Percentile(latencies, 0.5), Percentile(latencies, 0.99));

            // The line stays open and quiet: what the link costs meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double cpuBefore = velmora::bench::ProcessCpuSeconds();
            const auto wallBefore = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const double cpu = velmora::bench::ProcessCpuSeconds() - cpuBefore;
            const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
            std::printf("idle link: %.3f%% of one core (%.1f ms CPU in %.1f s)\n", 100.0 * cpu / wall, cpu * 1000.0,
                        wall);
        }

        hub->SaveProject(nullptr, TRUE);
    }
    CoUninitialize();
    return status;
}
