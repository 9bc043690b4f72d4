// Throughput of the ensemble codec and the raw-file reader: framing (MB/s, ensembles/s) in the
// serial port's 1024-byte chunks and in large chunks, decoding, reading a file and summarising it,
// on the real recordings (../shared/data) and on 100 MiB files made at run time in a temporary
// folder; the summary of the restart case is set against reading the same file as `cat` does.
// Framing and decoding are set against reading the same bytes from the page cache: each iteration
// reads the file into memory and then frames or decodes the bytes it read ("x_read": the speed as a
// share of the read's; a busy machine slows both alike), each comparison repeated 9 times with its
// median as the figure: all the recordings back to back (a size the caches hold) and a 100 MiB
// stream of them (the memory's speed). Without the recordings those benchmarks say so and are
// skipped. Every file goes into a scratch folder of the run's own, which goes with the run however it
// ends (bench/support).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/support/benchmark_main.h"
#include "link/codec/codec_interfaces.h"
#include "link/codec/ensemble_builder.h"
#include "link/codec/ensemble_codec.h"
#include "link/recordfiles/raw_file_reader.h"
#include "platform/com/com.h"

namespace {

using namespace velmora;
using Bytes = std::vector<uint8_t>;

const char* const kRecordings[] = {"beam-600k-cut.000",           "earth-600k-bt.000",
                                   "beam-600k-foreign-frames.000", "river-1200k-5beam-variable-cells.pd0",
                                   "beam-5beam-extra-blocks.pd0", "ship-1200k-bt-gps.pd0",
                                   "ship-300k-deep-river.pd0",    "beam-75k-vessel.pd0"};

Bytes Recording(const char* name) {
    const auto dir = std::filesystem::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "data";
    std::ifstream in(dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every recording back to back, as one stream.
const Bytes& Recordings() {
    static const Bytes all = [] {
        Bytes bytes;
        for (const char* name : kRecordings) {
            const Bytes one = Recording(name);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    }();
    return all;
}

std::vector<Bytes> FramesOf(const Bytes& stream) {
    CEnsembleCodec codec;
    std::vector<Bytes> frames;
    for (auto out = codec.VerifyData(stream); !out.empty(); out = codec.VerifyData({}))
        if (out[0] == ENSEMBLE_SYNC) frames.emplace_back(out.begin(), out.end());
    return frames;
}

// 100 MiB of ensembles taken in turn from the recordings (or built ones when they are absent),
// numbered 1, 2, 3, ... and stamped every half second from 2024-01-31 23:00, then sealed again.
const Bytes& Generated() {
    static const Bytes file = [] {
        constexpr size_t kTarget = 100u << 20;
        std::vector<Bytes> sources = FramesOf(Recordings());
        if (sources.empty()) {
            EnsembleSpec spec;
            spec.cells = 40;
            sources.push_back(BuildEnsemble(spec));
        }
        Bytes out;
        out.reserve(kTarget + 20000);
        using namespace std::chrono;
        const sys_seconds base = sys_days{year{2024} / January / 31} + hours{23};
        for (uint32_t number = 1; out.size() < kTarget; ++number) {
            Bytes e = sources[(number - 1) % sources.size()];
            CEnsembleBuffer probe;
            std::memcpy(probe.Allocate(static_cast<uint16_t>(e.size())), e.data(), e.size());
            probe.Load(static_cast<uint16_t>(e.size()));
            const auto leader = probe.FindDataType(eVariableLeaderID);
            const auto halfSeconds = milliseconds{500} * (number - 1);
            const auto t = base + duration_cast<seconds>(halfSeconds);
            const year_month_day ymd{floor<days>(t)};
            const hh_mm_ss hms{t - floor<days>(t)};
            uint8_t* vl = e.data() + leader.offset;
            vl[2] = static_cast<uint8_t>(number);
            vl[3] = static_cast<uint8_t>(number >> 8);
            vl[11] = static_cast<uint8_t>(number >> 16);
            vl[4] = static_cast<uint8_t>(static_cast<int>(ymd.year()) % 100);
            vl[5] = static_cast<uint8_t>(static_cast<unsigned>(ymd.month()));
            vl[6] = static_cast<uint8_t>(static_cast<unsigned>(ymd.day()));
            vl[7] = static_cast<uint8_t>(hms.hours().count());
            vl[8] = static_cast<uint8_t>(hms.minutes().count());
            vl[9] = static_cast<uint8_t>(hms.seconds().count());
            vl[10] = static_cast<uint8_t>((halfSeconds.count() % 1000) / 10);
            ResealFrame(e);
            out.insert(out.end(), e.begin(), e.end());
        }
        return out;
    }();
    return file;
}

// The generated file written once into a private device root (in the run's scratch folder).
const std::filesystem::path& GeneratedFileRoot() {
    static const std::filesystem::path root = [] {
        auto dir = std::filesystem::temp_directory_path() / "root";
        std::filesystem::create_directories(dir);
        ::setenv("VELMORA_ROOT", dir.c_str(), 1);
        const Bytes& bytes = Generated();
        std::ofstream(dir / "100mib.000", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir;
    }();
    return root;
}

// Frames a stream in chunks of the given size as the device behaviour does; the ensembles found.
int64_t FrameOnce(const Bytes& stream, size_t chunk) {
    int64_t ensembles = 0;
    CEnsembleCodec codec;
    for (size_t pos = 0; pos < stream.size(); pos += chunk) {
        const size_t n = std::min(chunk, stream.size() - pos);
        for (auto out = codec.VerifyData({stream.data() + pos, n}); !out.empty(); out = codec.VerifyData({})) {
            benchmark::DoNotOptimize(out.data());
            ensembles += out[0] == ENSEMBLE_SYNC;
        }
    }
    return ensembles;
}

void Frame(benchmark::State& state, const Bytes& stream, size_t chunk) {
    if (stream.empty()) {
        state.SkipWithError("recordings not available");
        return;
    }
    int64_t ensembles = 0;
    for (auto _ : state) ensembles += FrameOnce(stream, chunk);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(ensembles);
    state.counters["ensembles/s"] = benchmark::Counter(static_cast<double>(ensembles), benchmark::Counter::kIsRate);
}

void BM_FrameRecordings(benchmark::State& state) { Frame(state, Recordings(), static_cast<size_t>(state.range(0))); }
BENCHMARK(BM_FrameRecordings)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FrameGenerated100MiB(benchmark::State& state) { Frame(state, Generated(), static_cast<size_t>(state.range(0))); }
BENCHMARK(BM_FrameGenerated100MiB)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The device behaviour's path: chunks of 1024 bytes through ICodec::VerifyData of the component,
// each result a task-allocated copy that the caller frees.
void BM_FrameRecordingsThroughComponent(benchmark::State& state) {
    const Bytes& stream = Recordings();
    const char* previous = std::getenv("VELMORA_ROOT");
    const std::string saved = previous ? previous : "";
    ::setenv("VELMORA_ROOT", VELMORA_BUILD_ROOT, 1);
    com::ComPtr<ICodec> codec;
    const HRESULT created = com::CreateInstance(u"Dodar.ADCP_V1.2", &codec);
    if (previous) ::setenv("VELMORA_ROOT", saved.c_str(), 1);
    else ::unsetenv("VELMORA_ROOT");
    if (FAILED(created) || stream.empty()) {
        state.SkipWithError("codec component or recordings not available");
        return;
    }
    int64_t ensembles = 0;
    for (auto _ : state) {
        codec->Initialize();
        for (size_t pos = 0; pos < stream.size(); pos += 1024) {
            uint32_t size = static_cast<uint32_t>(std::min<size_t>(1024, stream.size() - pos));
            uint8_t* data = const_cast<uint8_t*>(stream.data() + pos);
            for (;;) {
                uint8_t* out = nullptr;
                codec->VerifyData(&size, data, &out);
                if (!out) break;
                ensembles += out[0] == ENSEMBLE_SYNC;
                CoTaskMemFree(out);
                size = 0;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(ensembles);
    state.counters["ensembles/s"] = benchmark::Counter(static_cast<double>(ensembles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameRecordingsThroughComponent)->Unit(benchmark::kMillisecond);

// SetData and the records a discharge behaviour and the pages take from every ensemble, once for
// every frame.
void DecodeOne(CEnsembleCodec& codec, std::span<const uint8_t> ensemble) {
    static const auto heap = HeapAllocator();
    codec.SetData(ensemble);
    for (uint32_t kind :
         {eEnsVelocities, eDeploymentInfo, eBottomTrack, eConfigInfo, eVariableLeader, eEnsVelV2DownLook}) {
        void* record = nullptr;
        uint32_t size = 0;
        if (codec.GetData(kind, heap, &record, &size) == CodecResult::Ok) FreeRecord(kind, record, heap);
    }
}

void DecodeOnce(CEnsembleCodec& codec, const std::vector<Bytes>& frames) {
    for (const Bytes& e : frames) DecodeOne(codec, e);
}

int64_t BytesOf(const std::vector<Bytes>& frames) {
    int64_t bytes = 0;
    for (const Bytes& e : frames) bytes += static_cast<int64_t>(e.size());
    return bytes;
}

void Decode(benchmark::State& state, const std::vector<Bytes>& frames) {
    if (frames.empty()) {
        state.SkipWithError("no ensembles");
        return;
    }
    CEnsembleCodec codec;
    for (auto _ : state) DecodeOnce(codec, frames);
    const auto ensembles = static_cast<int64_t>(state.iterations() * frames.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BytesOf(frames));
    state.SetItemsProcessed(ensembles);
    state.counters["ensembles/s"] = benchmark::Counter(static_cast<double>(ensembles), benchmark::Counter::kIsRate);
}

void BM_DecodeRecordings(benchmark::State& state) {
    static const auto frames = FramesOf(Recordings());
    Decode(state, frames);
}
BENCHMARK(BM_DecodeRecordings)->Unit(benchmark::kMillisecond);

void BM_DecodeGenerated100MiB(benchmark::State& state) {
    static const auto frames = FramesOf(Generated());
    Decode(state, frames);
}
BENCHMARK(BM_DecodeGenerated100MiB)->Unit(benchmark::kMillisecond);

// Reading the generated file ensemble by ensemble through the file reader.
void BM_ReadGenerated100MiB(benchmark::State& state) {
    GeneratedFileRoot();
    int64_t ensembles = 0;
    for (auto _ : state) {
        CRawFileReader reader;
        reader.Open(u"\\100mib.000");
        for (auto e = reader.Read(); !e.empty(); e = reader.Read()) ++ensembles;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Generated().size()));
    state.SetItemsProcessed(ensembles);
    state.counters["ensembles/s"] = benchmark::Counter(static_cast<double>(ensembles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadGenerated100MiB)->Unit(benchmark::kMillisecond);

// The file reader's summary of a file; the label shows what it found.
void Summarise(benchmark::State& state, const char16_t* name) {
    S_RAW_ENS_FILE_INFO info{};
    for (auto _ : state) {
        CRawFileReader reader;
        reader.Open(name);
        info = {};
        if (reader.GetFileInfo(info, MakeCodecIdentifier) != FileInfoResult::Ok) state.SkipWithError("no summary");
    }
    char label[160];
    std::snprintf(label, sizeof label, "size %u, ensembles %u to %u, %02u-%02u-%02u %02u:%02u to %02u-%02u-%02u %02u:%02u, ping %.2f s",
                  info.m_dwFileSize, info.m_dwStartEnsNum, info.m_dwEndEnsNum, info.m_sStartTime.Year,
                  info.m_sStartTime.Month, info.m_sStartTime.Day, info.m_sStartTime.Hour, info.m_sStartTime.Minute,
                  info.m_sEndTime.Year, info.m_sEndTime.Month, info.m_sEndTime.Day, info.m_sEndTime.Hour,
                  info.m_sEndTime.Minute, static_cast<double>(info.m_fPingInterval));
    state.SetLabel(label);
}

void BM_FileInfoGenerated100MiB(benchmark::State& state) {
    GeneratedFileRoot();
    Summarise(state, u"\\100mib.000");
}
BENCHMARK(BM_FileInfoGenerated100MiB)->Unit(benchmark::kMillisecond);

// The restart case: recordings of three deployments back to back, over and over, to 100 MiB (an
// instrument restarted within one recording). The numbers start again in every part, so the summary
// counts the whole file, and a cut-off tail in the middle of the file is a damaged frame to pass.
// The file ends with a whole last part, whose numbers lie below the first part's. Without the
// recordings: built parts of 3000 ensembles numbered from 3001 and from 1, each with a cut-off tail.
const Bytes& RestartCase() {
    static const Bytes file = [] {
        constexpr size_t kTarget = 100u << 20;
        Bytes parts;
        const auto dir = std::filesystem::path(VELMORA_SOURCE_DIR) / ".." / "shared" / "data";
        for (const char* name : {"ship-1200k-bt-gps.pd0", "earth-600k-bt.000", "ship-300k-deep-river.pd0"}) {
            std::ifstream in(dir / name, std::ios::binary);
            parts.insert(parts.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (parts.empty()) {
            EnsembleSpec spec;
            spec.cells = 40;
            for (uint32_t first : {3001u, 1u}) {
                for (uint32_t number = first; number < first + 3000; ++number) {
                    spec.number = number;
                    const Bytes e = BuildEnsemble(spec);
                    parts.insert(parts.end(), e.begin(), e.end() - (number + 1 == first + 3000 ? 100 : 0));
                }
            }
        }
        Bytes out;
        out.reserve(kTarget + parts.size());
        while (out.size() < kTarget) out.insert(out.end(), parts.begin(), parts.end());
        return out;
    }();
    return file;
}

const char16_t* RestartCaseFile() {
    static const bool written = [] {
        const Bytes& bytes = RestartCase();
        std::ofstream(GeneratedFileRoot() / "restart.000", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return true;
    }();
    (void)written;
    return u"\\restart.000";
}

// What `cat restart.000 >/dev/null` does, the yardstick of the summary: the file read in 128 KiB
// blocks and written to the null device.
void Cat(const std::filesystem::path& path) {
    static std::vector<char> block(128 * 1024);
    const int in = ::open(path.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;) {
        if (::write(out, block.data(), static_cast<size_t>(n)) != n) break;
    }
    ::close(out);
    ::close(in);
}

// The summary of the restart case, each run paired with a `cat` of the same file just before it,
// so that a busy machine slows both alike: the time is the summary's, "x_cat" the summary's time
// over cat's, and "cat_ms" cat's time per run.
void BM_FileInfoRestart100MiB(benchmark::State& state) {
    const char16_t* name = RestartCaseFile();
    const auto path = GeneratedFileRoot() / "restart.000";
    using Clock = std::chrono::steady_clock;
    Clock::duration cat{}, summary{};
    S_RAW_ENS_FILE_INFO info{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Cat(path);
        const auto t1 = Clock::now();
        CRawFileReader reader;
        reader.Open(name);
        info = {};
        if (reader.GetFileInfo(info, MakeCodecIdentifier) != FileInfoResult::Ok) state.SkipWithError("no summary");
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
        cat += t1 - t0;
        summary += t2 - t1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RestartCase().size()));
    state.counters["x_cat"] = std::chrono::duration<double>(summary) / std::chrono::duration<double>(cat);
    state.counters["cat_ms"] = benchmark::Counter(std::chrono::duration<double, std::milli>(cat).count(),
                                                  benchmark::Counter::kAvgIterations);
    char label[80];
    std::snprintf(label, sizeof label, "size %u, ensembles %u to %u", info.m_dwFileSize, info.m_dwStartEnsNum,
                  info.m_dwEndEnsNum);
    state.SetLabel(label);
}
BENCHMARK(BM_FileInfoRestart100MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Against a page-cache read of the same bytes ----------------------------------------------------

// A private folder for the files read back (in the run's scratch folder).
const std::filesystem::path& ReadBackFolder() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / "readback";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// The bytes written once to a file of their own. Each run reads them back whole from the page cache
// into memory, the way a program reads a file: read() in 128 KiB blocks, one after the other, into
// one buffer; the work then runs on those very bytes.
class PageCacheFile {
public:
    PageCacheFile(const Bytes& bytes, const std::string& name)
        : path_(ReadBackFolder() / name), size_(bytes.size()), into_(bytes.size()) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        fd_ = ::open(path_.c_str(), O_RDONLY);
        Read();  // into the page cache
    }
    ~PageCacheFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PageCacheFile(const PageCacheFile&) = delete;
    PageCacheFile& operator=(const PageCacheFile&) = delete;

    // Reads the file into Data(); the number of bytes read.
    size_t Read() {
        constexpr size_t kBlock = 128 * 1024;
        size_t total = 0;
        for (ssize_t n; total < size_ && (n = ::pread(fd_, into_.data() + total, std::min(kBlock, size_ - total),
                                                      static_cast<off_t>(total))) > 0;)
            total += static_cast<size_t>(n);
        benchmark::DoNotOptimize(into_.data());
        return total;
    }
    const Bytes& Data() const { return into_; }
    bool Ok() const { return fd_ >= 0 && size_ > 0; }

private:
    std::filesystem::path path_;
    size_t size_;
    std::vector<uint8_t> into_;
    int fd_ = -1;
};

// How many times each comparison runs: its figure is the median of the runs.
constexpr int kRepetitions = 9;

// Each iteration reads `file` and then runs `work` on the bytes read: the time is the work's,
// "x_read" the work's speed as a share of the read's (the read's time over the work's, summed over
// the run's iterations), "read_GBps" and "work_GBps" the two speeds. Read and work take turns on the
// same bytes in one run, so that a busy machine slows both alike; the run is repeated and the median
// of the repetitions is the figure.
template <typename Work>
void AgainstRead(benchmark::State& state, PageCacheFile& file, Work&& work) {
    using Clock = std::chrono::steady_clock;
    Clock::duration read{}, worked{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        file.Read();
        const auto t1 = Clock::now();
        work(file.Data());
        const auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
        read += t1 - t0;
        worked += t2 - t1;
    }
    const auto bytes = static_cast<double>(state.iterations()) * static_cast<double>(file.Data().size());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["x_read"] = std::chrono::duration<double>(read) / std::chrono::duration<double>(worked);
    state.counters["read_GBps"] = bytes / std::chrono::duration<double>(read).count() / 1e9;
    state.counters["work_GBps"] = bytes / std::chrono::duration<double>(worked).count() / 1e9;
}

struct ReadCase {
    std::string name;
    std::vector<std::pair<size_t, size_t>> frames;  // where the ensembles lie: offset and size
    std::unique_ptr<PageCacheFile> file;
};

// All the recordings back to back (about 5 MB, a size the processor's caches hold), and the 100 MiB
// stream made of their ensembles (read from memory); empty without the recordings.
std::vector<ReadCase>& ReadCases() {
    static std::vector<ReadCase> cases = [] {
        std::vector<ReadCase> out;
        if (Recordings().empty()) return out;
        for (const auto& [name, bytes] : {std::pair<std::string, const Bytes*>{"all", &Recordings()},
                                          std::pair<std::string, const Bytes*>{"100MiB", &Generated()}}) {
            ReadCase c{name, {}, std::make_unique<PageCacheFile>(*bytes, name)};
            CEnsembleCodec codec;
            size_t pos = 0;
            for (auto out = codec.VerifyData(*bytes); !out.empty(); out = codec.VerifyData({})) {
                if (out[0] != ENSEMBLE_SYNC) continue;
                // each frame of a stream read in one piece is found where it lies
                pos = static_cast<size_t>(
                    std::search(bytes->begin() + static_cast<ptrdiff_t>(pos), bytes->end(), out.begin(), out.end()) -
                    bytes->begin());
                c.frames.emplace_back(pos, out.size());
                pos += out.size();
            }
            out.push_back(std::move(c));
        }
        return out;
    }();
    return cases;
}

void FrameAgainstRead(benchmark::State& state, size_t index, size_t chunk) {
    auto& cases = ReadCases();
    if (index >= cases.size() || !cases[index].file->Ok()) {
        state.SkipWithError("recordings not available");
        return;
    }
    int64_t ensembles = 0;
    AgainstRead(state, *cases[index].file, [&](const Bytes& bytes) { ensembles += FrameOnce(bytes, chunk); });
    state.counters["ensembles/s"] = benchmark::Counter(static_cast<double>(ensembles), benchmark::Counter::kIsRate);
}

void DecodeAgainstRead(benchmark::State& state, size_t index) {
    auto& cases = ReadCases();
    if (index >= cases.size() || !cases[index].file->Ok() || cases[index].frames.empty()) {
        state.SkipWithError("recordings not available");
        return;
    }
    const ReadCase& c = cases[index];
    CEnsembleCodec codec;
    AgainstRead(state, *c.file, [&](const Bytes& bytes) {
        for (const auto& [offset, size] : c.frames) DecodeOne(codec, {bytes.data() + offset, size});
    });
    const auto ensembles = static_cast<double>(state.iterations() * c.frames.size());
    state.counters["ensembles/s"] = benchmark::Counter(ensembles, benchmark::Counter::kIsRate);
}

// BM_FrameVsRead/<case>/<chunk> and BM_DecodeVsRead/<case>, each repeated, registered by name at start.
const bool kAgainstReadRegistered = [] {
    const std::vector<std::string> names = {"all", "100MiB"};
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t chunk : {size_t{1024}, size_t{1} << 20}) {
            benchmark::RegisterBenchmark(("BM_FrameVsRead/" + names[i] + "/" + std::to_string(chunk)).c_str(),
                                         [i, chunk](benchmark::State& state) { FrameAgainstRead(state, i, chunk); })
                ->UseManualTime()
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("BM_DecodeVsRead/" + names[i]).c_str(),
                                     [i](benchmark::State& state) { DecodeAgainstRead(state, i); })
            ->UseManualTime()
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return velmora::bench::BenchmarkMain(argc, argv); }
