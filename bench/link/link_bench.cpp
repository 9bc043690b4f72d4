// The instrument link as the program runs it (application manager, shipped setup file, a serial
// port task) on a pseudo-terminal: how long an ensemble written by the instrument's side takes to
// reach the store as a verified ensemble (median and 99th percentile), and how much CPU the link
// costs while the line is idle. A plain timer: the figures are printed.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/store/memory_manager.h"
#include "link/codec/ensemble_builder.h"
#include "platform/com/com.h"
#include "platform/serial/ports.h"
#include "platform/serial/pty.h"
#include "platform/text/text.h"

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
    const fsys::path root = fsys::temp_directory_path() / ("velmora-link-bench-" + std::to_string(::getpid()));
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
           "<Publication Id=\"Ensembles\" Type=\"List\" Size=\"1000\"/>\n<Subscription Id=\"RawData\"/>\n</Method>\n"
           "</Task>\n</Tasks></Project></UserConfiguration></TAVO>\n";
    return root;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

}  // namespace

int main() {
    const fsys::path root = MakeRoot();
    ::setenv("VELMORA_ROOT", root.c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 0;
    {
        auto line = velmora::serial::PseudoTerminal::Create();
        if (!line || !velmora::serial::MapPort(kPortNumber, line->SlavePath())) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return 1;
        }
        ComPtr<IAppManager> hub;
        std::u16string project = u"Velmora";
        if (FAILED(velmora::com::CreateInstance(kAppManagerProgId, &hub)) || FAILED(hub->Create(nullptr, 0, 0)) ||
            FAILED(hub->InitManagers(0, nullptr)) || FAILED(hub->LoadProject(project.data()))) {
            std::fprintf(stderr, "the application manager did not start\n");
            return 1;
        }
        IUnknown* manager = nullptr;
        hub->GetManager(eDeviceManager, &manager);
        std::u16string method = u"SetPortConfiguration", port = u"Serial Port COM 9";
        static_cast<IBehavior*>(manager)->Execute(method.data(), nullptr, nullptr, reinterpret_cast<BYTE*>(port.data()),
                                                  nullptr, nullptr, 0, 2);

        CMemoryManager store;
        std::vector<double> latencies;
        velmora::EnsembleSpec spec;
        for (int i = 0; i < kEnsembles; ++i) {
            spec.number = static_cast<uint32_t>(i + 1);
            const auto ensemble = velmora::BuildEnsemble(spec);
            const ULONG before = store.GetLastMsgIdentifier(u"Ensembles");
            const auto start = Clock::now();
            line->Write(std::as_bytes(std::span(ensemble)));
            while (store.GetLastMsgIdentifier(u"Ensembles") == before) {
                if (Clock::now() - start > std::chrono::seconds(5)) break;
                std::this_thread::yield();
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const size_t bytes = velmora::BuildEnsemble(spec).size();
        std::printf("ensemble of %zu bytes, simulator write -> store, %d ensembles: median %.3f ms, p99 %.3f ms\n",
                    bytes, kEnsembles, Percentile(latencies, 0.5), Percentile(latencies, 0.99));
        if (store.GetLastMsgIdentifier(u"Ensembles") < static_cast<ULONG>(kEnsembles)) status = 1;

        // The line stays open and quiet: what the link costs meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpuBefore = CpuSeconds();
        const auto wallBefore = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double cpu = CpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        std::printf("idle link: %.3f%% of one core (%.1f ms CPU in %.1f s)\n", 100.0 * cpu / wall, cpu * 1000.0, wall);

        hub->SaveProject(nullptr, TRUE);
    }
    CoUninitialize();
    std::error_code ec;
    fsys::remove_all(root, ec);
    return status;
}
