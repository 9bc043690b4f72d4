// The RecordFiles component created by ProgID: opening, summaries through the codec component,
// reading and the averaged-data file check.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/codec/ensemble_builder.h"
#include "link/recordfiles/recordfiles_interfaces.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "tests/support/test_support.h"

namespace velmora::test {
namespace {

using com::ComPtr;
using Bytes = std::vector<uint8_t>;

// Writes the bytes unchanged (binary mode) into the test's root folder. The stream closes on
// return, so the file is complete before a reader opens it as "\\name", a path that leads to this
// same folder.
void WriteFile(const TestRoot& root, const char* name, const Bytes& bytes) {
    std::ofstream out(root.path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two ensembles back to back, numbered 100 and 101. Only the second sets Sec100, to 50 hundredths,
// which puts it half a second after the first; the summary test relies on that for its ping
// interval of 0.5.
Bytes TwoEnsembles() {
    EnsembleSpec a, b;
    a.number = 100;
    b.number = 101;
    b.time.Sec100 = 50;
    Bytes all = BuildEnsemble(a);
    const Bytes second = BuildEnsemble(b);
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

TEST(RecordFiles, SummarisesAndReadsAFile) {
    TestRoot root;
    const Bytes file = TwoEnsembles();
    WriteFile(root, "001r.000", file);
    ComPtr<IADCPFile> reader;
    ASSERT_EQ(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader), S_OK);
    // The name without the version number must create the component as well.
    ComPtr<IADCPFile> byIndependent;
    ASSERT_EQ(com::CreateInstance(u"RecordFiles.ADCPFile", &byIndependent), S_OK);

    // S_FALSE is the answer for a file that exists, and the missing-file test gets the same one,
    // so callers cannot use it to tell the two cases apart.
    EXPECT_EQ(reader->Open(u"\\001r.000"), S_FALSE);
    S_RAW_ENS_FILE_INFO info{};
    ASSERT_EQ(reader->GetFileInfo(&info), S_OK);
    EXPECT_EQ(info.m_dwFileSize, file.size());
    EXPECT_EQ(info.m_dwStartEnsNum, 100u);
    EXPECT_EQ(info.m_dwEndEnsNum, 101u);
    EXPECT_FLOAT_EQ(info.m_fPingInterval, 0.5f);

    int32_t count = -1;
    uint8_t* block = nullptr;
    ASSERT_EQ(reader->Read(&count, &block), S_OK);
    ASSERT_GT(count, 0);
    // Read chooses its own block size, so the block is compared with as much of the file as it
    // covers.
    EXPECT_EQ(Bytes(block, block + count), Bytes(file.begin(), file.begin() + count));
    CoTaskMemFree(block);
    // The count of this second read is left open: the first block may have held the whole file or
    // part of it. What is fixed is that the third read succeeds with a count of 0, which marks the
    // end.
    ASSERT_EQ(reader->Read(&count, &block), S_OK);
    CoTaskMemFree(block);
    ASSERT_EQ(reader->Read(&count, &block), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reader->Close(), S_OK);
}

// The one who waits on a summary sees how far it has got and can end it: the summary then answers
// E_ABORT with the record untouched, until the file is closed.
TEST(RecordFiles, ASummaryTellsItsProgressAndCanBeAborted) {
    TestRoot root;
    const Bytes file = TwoEnsembles();
    WriteFile(root, "001r.000", file);
    ComPtr<IADCPFile> reader;
    ASSERT_EQ(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader), S_OK);
    const auto progress = reader.As<IADCPFileProgress>();
    ASSERT_TRUE(progress);
    uint64_t examined = 9, size = 9;
    EXPECT_EQ(progress->GetProgress(nullptr, &size), E_POINTER);

    reader->Open(u"\\001r.000");
    S_RAW_ENS_FILE_INFO info{};
    ASSERT_EQ(reader->GetFileInfo(&info), S_OK);
    // After a finished summary both values equal the file size, which replaces the 9s set above.
    ASSERT_EQ(progress->GetProgress(&examined, &size), S_OK);
    EXPECT_EQ(examined, file.size());
    EXPECT_EQ(size, file.size());

    // No summary is running here, yet the abort is kept and ends the next one.
    ASSERT_EQ(progress->Abort(), S_OK);
    info = {};
    // The 7 is a marker: if the aborted summary wrote to the record, it would be lost.
    info.m_dwStartEnsNum = 7;
    EXPECT_EQ(reader->GetFileInfo(&info), E_ABORT);
    EXPECT_EQ(info.m_dwStartEnsNum, 7u);
    reader->Close();
    reader->Open(u"\\001r.000");
    EXPECT_EQ(reader->GetFileInfo(&info), S_OK);
    EXPECT_EQ(info.m_dwStartEnsNum, 100u);
}

TEST(RecordFiles, MissingFileOpensAsEmpty) {
    TestRoot root;
    ComPtr<IADCPFile> reader;
    ASSERT_EQ(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader), S_OK);
    EXPECT_EQ(reader->Open(u"\\nothere.000"), S_FALSE);
    S_RAW_ENS_FILE_INFO info{};
    EXPECT_EQ(reader->GetFileInfo(&info), ADCPFILE_S_NO_ENSEMBLE);
    int32_t count = -1;
    uint8_t* block = nullptr;
    // Reading a missing file is no error either: it looks like the end of the data, S_OK with a
    // count of 0.
    EXPECT_EQ(reader->Read(&count, &block), S_OK);
    EXPECT_EQ(count, 0);
}

TEST(RecordFiles, GetFileDataRecognisesAveragedDataFiles) {
    TestRoot root;
    const std::string text = "$ADCPH,SITE,0001\r\n$HADCP,000001\r\n";
    WriteFile(root, "avg.txt", Bytes(text.begin(), text.end()));
    WriteFile(root, "raw.000", TwoEnsembles());
    ComPtr<IADCPFile> reader;
    ASSERT_EQ(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader), S_OK);

    uint32_t size = 0;
    int32_t count = -5;
    uint8_t* block = nullptr;
    ASSERT_EQ(reader->GetFileData(u"\\avg.txt", &size, &count, &block), S_OK);
    EXPECT_EQ(size, text.size());
    // The count is the size of the block, not of the text: the file has 33 bytes, the block 512.
    // Asserting it first keeps the comparison below inside the block.
    ASSERT_EQ(count, 512);
    // The first line up to its "\r" is 17 characters. The 18th byte compared is the zero, which
    // stands where the file has its "\n".
    EXPECT_EQ(std::memcmp(block, "$ADCPH,SITE,0001\r", 18), 0);  // with its terminating zero
    CoTaskMemFree(block);

    // For a file that is not averaged data the call still succeeds and gives the size, but count
    // and block keep what the caller put there. A null block is therefore the sign that there is
    // no text.
    count = -5;
    block = nullptr;
    ASSERT_EQ(reader->GetFileData(u"\\raw.000", &size, &count, &block), S_OK);
    EXPECT_EQ(size, TwoEnsembles().size());
    EXPECT_EQ(count, -5);
    EXPECT_EQ(block, nullptr);

    size = 9;
    // The result for a missing file is a positive number, which SUCCEEDED would accept, so callers
    // must compare with S_OK. The size is reset to 0.
    EXPECT_EQ(reader->GetFileData(u"\\none.txt", &size, &count, &block), 2);
    EXPECT_EQ(size, 0u);
}

// A 5 GiB file (sparse) with an ensemble at its start: its size does not fit the 32-bit fields,
// so both the summary and the file data refuse it with the system's "file too large" error.
TEST(RecordFiles, FilesOf4GiBOrMoreAreRefusedNotCut) {
    TestRoot root;
    WriteFile(root, "big.000", TwoEnsembles());
    // The shift needs a 64-bit operand, since 5 << 30 overflows an int. Cut to 32 bits, 5 GiB
    // would read as 1 GiB, a believable but wrong size.
    std::filesystem::resize_file(root.path() / "big.000", uint64_t{5} << 30);
    ComPtr<IADCPFile> reader;
    ASSERT_EQ(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader), S_OK);
    reader->Open(u"\\big.000");
    S_RAW_ENS_FILE_INFO info{};
    info.m_dwFileSize = 7;
    EXPECT_EQ(reader->GetFileInfo(&info), ADCPFILE_E_FILE_TOO_LARGE);
    EXPECT_EQ(static_cast<uint32_t>(ADCPFILE_E_FILE_TOO_LARGE), 0x800700DFu);
    // The two calls differ on refusal: the summary leaves the caller's record alone, while
    // GetFileData sets the size to 0.
    EXPECT_EQ(info.m_dwFileSize, 7u);
    uint32_t size = 9;
    int32_t count = -5;
    uint8_t* block = nullptr;
    EXPECT_EQ(reader->GetFileData(u"\\big.000", &size, &count, &block), ADCPFILE_E_FILE_TOO_LARGE);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(block, nullptr);
}

TEST(RecordFiles, SummaryFailsWithoutTheCodecComponent) {
    TestRoot root;
    WriteFile(root, "001r.000", TwoEnsembles());
    ComPtr<IADCPFile> reader;
    ASSERT_EQ(com::CreateInstance(u"RecordFiles.ADCPFile.1", &reader), S_OK);
    // The key goes only after the reader exists, so creation succeeds and the failure shows up in
    // the summary, which needs the codec.
    ASSERT_TRUE(registry::DeleteKey(registry::Hive::ClassesRoot, u"Dodar.ADCP_V1.2"));
    reader->Open(u"\\001r.000");
    S_RAW_ENS_FILE_INFO info{};
    EXPECT_EQ(reader->GetFileInfo(&info), E_FAIL);
    int32_t count = 0;
    uint8_t* block = nullptr;
    ASSERT_EQ(reader->Read(&count, &block), S_OK);  // the position was left at the start
    EXPECT_GT(count, 0);
    CoTaskMemFree(block);
}

}  // namespace
}  // namespace velmora::test
