// The raw-file reader on an arbitrary file: the summary, the count of its intact ensembles and
// reading it through to its end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "link/recordfiles/raw_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora;
    fuzz::WriteScratchFile("fuzz.000", fuzz::Bytes(data, size));
    CRawFileReader reader;
    if (!reader.Open(u"\\fuzz.000")) return 0;
    S_RAW_ENS_FILE_INFO info{};
    const bool summarised = reader.GetFileInfo(info, MakeCodecIdentifier) == FileInfoResult::Ok;
    // the count of intact ensembles, which the summary takes when the numbers restart
    const auto scan = reader.ScanEnsembles(0);
    if (scan.ensembles > size / (kMinFrameLength + 2)) std::abort();
    if (summarised && scan.numbersRestart && info.m_dwEndEnsNum != info.m_dwStartEnsNum + scan.ensembles - 1) std::abort();
    // The summary searches backwards only within the pass's last intact ensemble: it finds what the
    // search from the very end of the file finds.
    const bool fromEnd = reader.FindLast();
    const std::vector<uint8_t> lastFromEnd(reader.Buffer().Bytes().begin(), reader.Buffer().Bytes().end());
    const bool bounded = scan.lastStart >= 0 && reader.FindLast(scan.lastEnd, scan.lastStart);
    if (fromEnd != bounded) std::abort();
    if (bounded && !std::equal(lastFromEnd.begin(), lastFromEnd.end(), reader.Buffer().Bytes().begin(),
                               reader.Buffer().Bytes().end()))
        std::abort();
    // every attempt moves on or ends; a file of n bytes needs at most n + 1 of them
    for (size_t attempts = 0; attempts <= size + 1; ++attempts) {
        const int64_t before = reader.Position();
        const auto ensemble = reader.Read();
        if (!ensemble.empty() && !IsWellFormedFrame(ensemble)) std::abort();
        if (ensemble.empty() && reader.Position() == before) break;
    }
    uint64_t fileSize = 0;
    ReadFirstLine(u"\\fuzz.000", &fileSize);
    return 0;
}
