#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/codec/ensemble_builder.h"
#include "link/codec/ensemble_framer.h"
#include "link/fileport/file_port.h"
#include "link/include/port.h"
#include "link/recordfiles/raw_file_reader.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

namespace velmora::link {
namespace {

namespace fsys = std::filesystem;
using com::ComPtr;
using com::TaskMem;

S_FILE_PORT_CONFIG Record(std::u16string_view path, uint32_t disposition) {
    S_FILE_PORT_CONFIG c{};
    text::CopyTo(c.m_szFileName, path);
    c.m_dwCreationDisposition = disposition;
    c.m_dwValue1 = 2560;
    return c;
}
BYTE* Bytes(S_FILE_PORT_CONFIG& c) {
    return reinterpret_cast<BYTE*>(&c);
}

// How many descriptors of this process have `file` open.
int OpenCount(const fsys::path& file) {
    int n = 0;
    std::error_code ec;
    for (const auto& fd : fsys::directory_iterator("/proc/self/fd", ec)) {
        const auto target = fsys::read_symlink(fd.path(), ec);
        if (!ec && target == file) ++n;
    }
    return n;
}

class FilePortDriver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(com::CreateInstance(kFilePortProgId, &port_), S_OK); }

    fsys::path Host(const std::string& name) { return root_.path() / name; }
    void MakeFile(const std::string& name, size_t size) {
        std::ofstream out(Host(name), std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
    }
    HRESULT Open(std::u16string_view path, uint32_t disposition) {
        auto record = Record(path, disposition);
        return port_->Open(sizeof record, Bytes(record), 0);
    }
    HRESULT Configure(std::u16string_view path, uint32_t disposition) {
        auto record = Record(path, disposition);
        return port_->SetConfiguration(sizeof record, Bytes(record), 0);
    }
    LONG ReadCount(DWORD count) {
        LONG n = -99;
        TaskMem<BYTE> block;
        EXPECT_EQ(port_->Read(count, &n, block.Put()), S_OK);
        EXPECT_TRUE(block);
        return n;
    }
    HRESULT Write(std::string_view bytes) {
        return port_->Write(static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())));
    }
    std::u16string StoredPath() {
        LONG size = 0;
        TaskMem<BYTE> copy;
        EXPECT_EQ(port_->GetConfiguration(&size, copy.Put()), S_OK);
        EXPECT_EQ(size, 522);
        S_FILE_PORT_CONFIG record;
        std::memcpy(&record, copy.Get(), sizeof record);
        return std::u16string(text::View(record.m_szFileName));
    }

    test::TestRoot root_;
    ComPtr<IPort> port_;
};

TEST_F(FilePortDriver, NothingButConfigurationWorksBeforeIt) {
    LONG n = 5;
    TaskMem<BYTE> block;
    EXPECT_EQ(port_->Read(1024, &n, block.Put()), E_FAIL);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(port_->Close(), E_FAIL);
    EXPECT_EQ(Write("abc"), E_FAIL);
    LONG size = 0;
    EXPECT_EQ(port_->GetConfiguration(&size, block.Put()), E_FAIL);
    EXPECT_EQ(port_->ShowDialog(0), S_OK);
    EXPECT_EQ(port_->SendBreak(), S_OK);
    LPWSTR name = reinterpret_cast<LPWSTR>(0x1234);
    EXPECT_EQ(port_->GetName(&name), S_OK);
    EXPECT_EQ(name, reinterpret_cast<LPWSTR>(0x1234));
    EXPECT_TRUE(port_.As<IFilePort>());
}

TEST_F(FilePortDriver, PlaybackReadsWholeBlocksThenTheEndOfData) {
    MakeFile("001r.000", 3000);
    ASSERT_EQ(Open(u"\\001r.000", kOpenExisting), S_OK);
    EXPECT_EQ(ReadCount(1024), 1024);
    EXPECT_EQ(ReadCount(1024), 1024);
    EXPECT_EQ(ReadCount(1024), 952);
    EXPECT_EQ(ReadCount(1024), -1);
    EXPECT_EQ(ReadCount(1024), -1);
}

TEST_F(FilePortDriver, PlaybackGivesTheFileAsItIs) {
    const auto recording = test::Recording("beam-600k-cut.000");
    if (!recording) GTEST_SKIP() << "recordings absent";
    fsys::copy_file(*recording, Host("copy.000"));
    ASSERT_EQ(Open(u"\\copy.000", kOpenExisting), S_OK);
    std::string played;
    for (;;) {
        LONG n = 0;
        TaskMem<BYTE> block;
        ASSERT_EQ(port_->Read(1024, &n, block.Put()), S_OK);
        if (n < 0) break;
        played.append(reinterpret_cast<char*>(block.Get()), static_cast<size_t>(n));
    }
    EXPECT_EQ(played, fs::ReadFile(*recording));
}

TEST_F(FilePortDriver, RecordingAppendsEveryBlockAndClosesTheFile) {
    ASSERT_EQ(Configure(u"\\002r.000", kOpenAlways), S_OK);
    EXPECT_FALSE(fsys::exists(Host("002r.000")));  // configuring opens nothing
    EXPECT_EQ(Write("0123456789"), S_OK);
    EXPECT_EQ(OpenCount(Host("002r.000")), 0);
    EXPECT_EQ(Write("abcdefghij"), S_OK);
    EXPECT_EQ(OpenCount(Host("002r.000")), 0);
    EXPECT_EQ(fs::ReadFile(Host("002r.000")), "0123456789abcdefghij");
}

// A recording ends when the port is closed: the file is finished, and what is written afterwards
// (an ensemble still on its way, a test ping, a replay) reaches no file until the port is given a
// record again. Such a block is dropped, which is no failure: S_FALSE, and no error number.
TEST_F(FilePortDriver, ClosingEndsTheRecordingUntilARecordIsGivenAgain) {
    ASSERT_EQ(Configure(u"\\003r.000", kOpenAlways), S_OK);
    EXPECT_EQ(Write("transect"), S_OK);
    ASSERT_EQ(port_->Close(), S_OK);
    SetLastError(0);
    EXPECT_EQ(Write("test ping"), S_FALSE);
    EXPECT_EQ(Write("test ping"), S_FALSE);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(fs::ReadFile(Host("003r.000")), "transect");
    EXPECT_EQ(StoredPath(), u"\\003r.000");  // the record is kept

    // The next transect gives its record: recording goes on, into that file.
    ASSERT_EQ(Configure(u"\\004r.000", kOpenAlways), S_OK);
    EXPECT_EQ(Write("next"), S_OK);
    EXPECT_EQ(fs::ReadFile(Host("004r.000")), "next");
    EXPECT_EQ(fs::ReadFile(Host("003r.000")), "transect");
    // A close between blocks of the driver's own (after every block) ends nothing.
    EXPECT_EQ(Write(" more"), S_OK);
    EXPECT_EQ(fs::ReadFile(Host("004r.000")), "next more");
}

TEST_F(FilePortDriver, AMissingFileForPlaybackFailsAndKeepsTheRecord) {
    ASSERT_EQ(Configure(u"\\kept.000", kOpenAlways), S_OK);
    EXPECT_EQ(Open(u"\\missing.000", kOpenExisting), E_FAIL);
    EXPECT_EQ(StoredPath(), u"\\kept.000");
}

TEST_F(FilePortDriver, OpenWhileOpenSwitchesToTheNewFile) {
    MakeFile("a.000", 10);
    {
        std::ofstream(Host("b.000"), std::ios::binary) << "BBBB";
    }
    ASSERT_EQ(Open(u"\\a.000", kOpenExisting), S_OK);
    ASSERT_EQ(Open(u"\\b.000", kOpenExisting), S_OK);
    EXPECT_EQ(StoredPath(), u"\\b.000");
    EXPECT_EQ(OpenCount(Host("a.000")), 0);
    LONG n = 0;
    TaskMem<BYTE> block;
    ASSERT_EQ(port_->Read(1024, &n, block.Put()), S_OK);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Get()), 4), "BBBB");
}

TEST_F(FilePortDriver, RecordsOfTheWrongSizeOrWithoutTerminatorAreRefused) {
    ASSERT_EQ(Configure(u"\\kept.000", kOpenAlways), S_OK);
    MakeFile("x.000", 10);
    auto good = Record(u"\\x.000", kOpenExisting);
    EXPECT_EQ(port_->SetConfiguration(521, Bytes(good), 0), E_INVALIDARG);
    EXPECT_EQ(port_->SetConfiguration(522, nullptr, 0), E_FAIL);
    EXPECT_EQ(port_->Open(25, Bytes(good), 0), E_FAIL);
    EXPECT_EQ(port_->Open(0, nullptr, 0), E_FAIL);

    auto unterminated = good;
    std::fill(std::begin(unterminated.m_szFileName), std::end(unterminated.m_szFileName), u'a');
    EXPECT_EQ(port_->SetConfiguration(522, Bytes(unterminated), 0), E_INVALIDARG);
    EXPECT_EQ(port_->Open(522, Bytes(unterminated), 0), E_FAIL);
    EXPECT_EQ(StoredPath(), u"\\kept.000");
}

TEST_F(FilePortDriver, PathsThatLeaveTheDeviceRootAreRefused) {
    EXPECT_EQ(Open(u"\\..\\..\\..\\etc\\passwd", kOpenExisting), E_FAIL);
    ASSERT_EQ(Configure(u"\\..\\escape.000", kOpenAlways), S_OK);
    EXPECT_EQ(Write("x"), E_FAIL);
    EXPECT_FALSE(fsys::exists(root_.path().parent_path() / "escape.000"));
}

TEST_F(FilePortDriver, AWriteThatDoesNotReachTheFileFails) {
    // A target that cannot be opened for appending: a folder, or a file in a missing folder.
    fsys::create_directory(Host("folder.000"));
    ASSERT_EQ(Configure(u"\\folder.000", kOpenAlways), S_OK);
    EXPECT_EQ(Write("data"), E_FAIL);
    ASSERT_EQ(Configure(u"\\gone\\003r.000", kOpenAlways), S_OK);
    EXPECT_EQ(Write("data"), E_FAIL);
}

TEST_F(FilePortDriver, AWriteToAReadOnlyFileFails) {
    {
        std::ofstream(Host("ro.000")) << "old";
    }
    fsys::permissions(Host("ro.000"), fsys::perms::owner_read);
    // As the operator's user: the superuser running the tests gives up overriding permissions.
    ASSERT_TRUE(test::RunBoundByFilePermissions([&] {
        ASSERT_EQ(Configure(u"\\ro.000", kOpenAlways), S_OK);
        EXPECT_EQ(Write("new"), E_FAIL);
    }));
    EXPECT_EQ(fs::ReadFile(Host("ro.000")), "old");
}

// A file size limit stands in for a full disk: the block that does not fit fails visibly and
// the file keeps every whole block before it, and nothing of the failed one. A later block that
// would fit is refused too, so the file never has a gap; configured again, the port writes again.
TEST_F(FilePortDriver, AWriteBeyondTheSpaceLeftFailsAndTheFileKeepsNoGap) {
    ASSERT_EQ(Configure(u"\\full.000", kOpenAlways), S_OK);
    HRESULT first, second, fitting, configured, again;
    DWORD secondError, fittingError;
    std::string kept;
    {
        const test::FileSizeLimit full(16);
        ASSERT_TRUE(full.Set());
        first = Write("0123456789");
        second = Write("abcdefghij");
        secondError = GetLastError();
        fitting = Write("ab");
        fittingError = GetLastError();
        kept = fs::ReadFile(Host("full.000")).value_or("");
        configured = Configure(u"\\full.000", kOpenAlways);
        again = Write("ab");
    }

    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(second, E_FAIL);
    EXPECT_EQ(secondError, static_cast<DWORD>(EFBIG));
    EXPECT_EQ(fitting, E_FAIL);
    EXPECT_EQ(fittingError, static_cast<DWORD>(EFBIG));
    EXPECT_EQ(kept, "0123456789");
    EXPECT_EQ(configured, S_OK);
    EXPECT_EQ(again, S_OK);
    EXPECT_EQ(fs::ReadFile(Host("full.000")), "0123456789ab");
    EXPECT_EQ(OpenCount(Host("full.000")), 0);
}

// A recording goes into the file its first block made, and only while the path still names that
// file as the recording left it. Whatever took the file away (deleted, replaced whole or by a rename,
// cut short, written by another, something that is no file put in its place, the card's folder gone
// or its link led elsewhere), the next block fails with the error of what became of the file and so
// does every later one: no new file is made at the path, and what stands there is left as it is.
// Configured again, the port records afresh.
TEST_F(FilePortDriver, ARecordingGoesOnlyIntoTheFileItBegan) {
    fsys::create_directory(Host("card"));
    fsys::create_directory(Host("spare"));
    fsys::create_directory_symlink(Host("card"), Host("Storage Card"));
    const auto put = [](const fsys::path& file, std::string_view bytes, std::ios::openmode mode) {
        std::ofstream(file, std::ios::binary | mode) << bytes;
    };
    using Fate = RecordingFileFate;
    struct Case {
        const char* what;
        std::function<void(const fsys::path&)> takeAway;
        std::optional<Fate> fate;         // nothing: the recording goes on
        std::optional<std::string> left;  // what stands at the path afterwards (nothing: no file)
        std::optional<Fate> orFate = std::nullopt;  // as well, when the system gives another entry
    };
    const Case cases[] = {
        {"left alone", [](const fsys::path&) {}, std::nullopt, "first second third"},
        {"deleted", [](const fsys::path& f) { fsys::remove(f); }, Fate::kGone, std::nullopt},
        // A new file may be given the deleted one's entry: shorter, it reads as the file cut.
        {"deleted and made again empty", [&](const fsys::path& f) { fsys::remove(f); put(f, "", {}); },
         Fate::kCutShort, "", Fate::kReplaced},
        {"replaced by another file", [&](const fsys::path& f) { fsys::remove(f); put(f, "other first", {}); },
         Fate::kReplaced, "other first"},
        {"replaced by junk", [&](const fsys::path& f) { fsys::remove(f); put(f, "junk!", {}); }, Fate::kReplaced,
         "junk!"},
        {"replaced by a rename over it",
         [&](const fsys::path& f) {
             put(fsys::path(f) += ".new", "first copy", {});
             fsys::rename(fsys::path(f) += ".new", f);
         },
         Fate::kCopyInItsPlace, "first copy"},
        {"replaced by a copy cut short",
         [&](const fsys::path& f) {
             put(fsys::path(f) += ".new", "firs", {});
             fsys::rename(fsys::path(f) += ".new", f);
         },
         Fate::kReplaced, "firs"},
        {"cut short", [](const fsys::path& f) { fsys::resize_file(f, 3); }, Fate::kCutShort, "fir"},
        {"written by another", [&](const fsys::path& f) { put(f, "+", std::ios::app); }, Fate::kWrittenToByAnother,
         "first+"},
        {"a folder in its place",
         [](const fsys::path& f) {
             fsys::remove(f);
             fsys::create_directory(f);
         },
         Fate::kNotAFile, std::nullopt},
        {"a named pipe in its place",
         [](const fsys::path& f) {
             fsys::remove(f);
             ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
         },
         Fate::kNotAFile, std::nullopt},
        {"its card's folder gone", [](const fsys::path& f) { fsys::remove_all(f.parent_path()); }, Fate::kGone,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::remove_all(Host("card"));
        fsys::create_directory(Host("card"));
        const fsys::path file = Host("card") / "009r.000";
        ASSERT_EQ(Configure(u"\\Storage Card\\009r.000", kOpenAlways), S_OK);
        ASSERT_EQ(Write("first"), S_OK);
        c.takeAway(file);
        SetLastError(0);
        const HRESULT second = Write(" second");
        const DWORD secondError = GetLastError();
        const HRESULT third = Write(" third");
        const DWORD thirdError = GetLastError();
        EXPECT_EQ(second, c.fate ? E_FAIL : S_OK);
        EXPECT_EQ(third, c.fate ? E_FAIL : S_OK);
        if (c.fate) {
            const std::optional<Fate> told = RecordingFileFateOf(static_cast<int>(secondError));
            EXPECT_TRUE(told == c.fate || (c.orFate && told == c.orFate)) << secondError;
            EXPECT_EQ(thirdError, secondError);
        }
        if (c.left) {
            EXPECT_EQ(fs::ReadFile(file).value_or("(none)"), *c.left);
        } else if (fsys::exists(fsys::symlink_status(file))) {
            EXPECT_FALSE(fsys::is_regular_file(file));
        }
        EXPECT_EQ(OpenCount(file), 0);
    }

    // The card's link led to another card that holds a file of that name: not the recording's.
    fsys::remove_all(Host("card"));
    fsys::create_directory(Host("card"));
    ASSERT_EQ(Configure(u"\\Storage Card\\009r.000", kOpenAlways), S_OK);
    ASSERT_EQ(Write("first"), S_OK);
    put(Host("spare") / "009r.000", "first", {});
    fsys::remove(Host("Storage Card"));
    fsys::create_directory_symlink(Host("spare"), Host("Storage Card"));
    SetLastError(0);
    EXPECT_EQ(Write(" second"), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RecordingFileError(RecordingFileFate::kCopyInItsPlace)));
    EXPECT_EQ(fs::ReadFile(Host("spare") / "009r.000"), "first");
    EXPECT_EQ(fs::ReadFile(Host("card") / "009r.000"), "first");

    // A new recording (the next transect, a station going on into its file) takes the file as it is.
    ASSERT_EQ(Configure(u"\\Storage Card\\009r.000", kOpenAlways), S_OK);
    EXPECT_EQ(Write(" next"), S_OK);
    EXPECT_EQ(fs::ReadFile(Host("spare") / "009r.000"), "first next");
}

// The data's card unmounted at every moment from the recording's set-up to its later blocks: the
// card's mount point is then a bare folder of the file system around it (the test's mount table
// stands in for the kernel's). Nothing is written there: the first block fails with the missing
// medium itself, a later one with the file gone (it went with the card); a second recording in a
// row is refused the same way, and with the card back the port writes again.
TEST_F(FilePortDriver, ARecordingWritesNothingWhereItsCardWas) {
    using Table = std::vector<fs::MountEntry>;
    fsys::create_directory(Host("card"));
    fsys::create_directory_symlink(Host("card"), Host("Storage Card"));
    const fsys::path card = fsys::canonical(Host("card"));
    const Table mounted{{"/", "ext4"}, {card, "vfat"}};
    const Table unmounted{{"/", "ext4"}};
    Table now = mounted;
    const auto previous = fs::SetMountTableReader([&] { return now; });
    fs::ForgetStores();
    fs::NoteStoresIn(root_.path());  // as at the program's start
    struct Case {
        const char* what;
        bool blockBefore;  // a block reached the file before the card went
        DWORD error;
    };
    const Case cases[] = {
        {"before the first block", false, static_cast<DWORD>(ENOMEDIUM)},
        {"before the first block, again", false, static_cast<DWORD>(ENOMEDIUM)},
        {"after the first block", true, static_cast<DWORD>(RecordingFileError(RecordingFileFate::kGone))},
        {"after the first block, again", true, static_cast<DWORD>(RecordingFileError(RecordingFileFate::kGone))},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now = mounted;
        const std::string name = "0" + std::to_string(10 + n++) + "r.000";
        const fsys::path file = Host("card") / name;
        { std::ofstream made(file); }  // as the start makes it
        ASSERT_EQ(Configure(u"\\Storage Card\\" + text::FromUtf8(name), kOpenAlways), S_OK);
        if (c.blockBefore) ASSERT_EQ(Write("first"), S_OK);
        now = unmounted;
        fsys::remove(file);  // it went with the card
        SetLastError(0);
        EXPECT_EQ(Write(" second"), E_FAIL);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(Write(" third"), E_FAIL);
        EXPECT_FALSE(fsys::exists(file));
        EXPECT_TRUE(fsys::is_empty(Host("card")));
    }
    now = mounted;
    ASSERT_EQ(Configure(u"\\Storage Card\\020r.000", kOpenAlways), S_OK);
    EXPECT_EQ(Write("back"), S_OK);
    EXPECT_EQ(fs::ReadFile(Host("card") / "020r.000"), "back");
    fs::SetMountTableReader(previous);
    fs::ForgetStores();
}

// The recording as the record path makes it: the framer's output for the instrument's stream, the
// ensembles and the status records it puts in place of lost and damaged ones, written block by block.
// The file holds the instrument's ensembles as they came and nothing of the link's own; the file
// reader reads every one of them, and a gap shows in their numbers.
TEST_F(FilePortDriver, ARecordingHoldsTheInstrumentsEnsemblesAndNoStatusRecords) {
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t number : {1u, 2u, 3u, 5u, 6u}) {
        EnsembleSpec spec;
        spec.number = number;
        frames.push_back(BuildEnsemble(spec));
    }
    frames[2][30] ^= 0x5A;  // ensemble 3 arrives damaged; 4 never comes
    std::vector<uint8_t> stream;
    for (const auto& frame : frames) stream.insert(stream.end(), frame.begin(), frame.end());

    ASSERT_EQ(Configure(u"\\007r.000", kOpenAlways), S_OK);
    CEnsembleBuffer buffer;
    CEnsembleFramer framer(buffer);
    size_t statusRecords = 0;
    for (size_t at = 0; at < stream.size(); at += 97) {
        const size_t n = std::min<size_t>(97, stream.size() - at);
        for (auto out = framer.Feed({stream.data() + at, n}); !out.empty(); out = framer.Feed({})) {
            if (out[0] == ENSEMBLE_STATUS_ID) ++statusRecords;
            std::vector<BYTE> block(out.begin(), out.end());
            ASSERT_EQ(port_->Write(static_cast<DWORD>(block.size()), block.data()), S_OK);
        }
    }
    EXPECT_EQ(statusRecords, 2u);  // ensemble 3 damaged, ensemble 4 missing

    std::string expected;
    for (size_t i : {0u, 1u, 3u, 4u}) expected.append(frames[i].begin(), frames[i].end());
    EXPECT_EQ(fs::ReadFile(Host("007r.000")), expected);

    CRawFileReader reader;
    ASSERT_TRUE(reader.Open(u"\\007r.000"));
    std::vector<uint32_t> numbers;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const auto ensemble = reader.Read();
        if (!ensemble.empty()) numbers.push_back(EnsembleNumber(reader.Buffer()));
        else if (reader.Position() >= reader.CurrentSize()) break;
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 5, 6}));
}

TEST(FilePortRecording, KeepsOnlyTheRawBytesOfAStatusRecord) {
    const auto status = [](uint32_t rawSize, std::string_view raw) {
        sENSEMBLESTATUS record{};
        record.ucID = ENSEMBLE_STATUS_ID;
        record.eStatus = eChecksumError;
        record.ulEnsembleNumber = 9;
        record.ulRawDataSize = rawSize;
        std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
        return bytes.append(raw);
    };
    const std::string frame = "\x7F\x7F\x10\x00 and the rest of an ensemble";
    struct Case {
        std::string block, kept;
    } const cases[] = {
        {status(0, ""), ""},                        // a lost ensemble: nothing of the instrument's
        {status(5, "\x7F\x7F\x01" "ab"), "\x7F\x7F\x01" "ab"},  // a damaged frame's bytes as they came
        {status(4, "abc"), status(4, "abc")},       // a count that does not match: not a status record
        {frame, frame},
        {std::string(15, '\xAA'), std::string(15, '\xAA')},
    };
    for (const Case& c : cases) {
        const auto block = std::as_bytes(std::span(c.block));
        const auto kept = RecordedBytes({reinterpret_cast<const BYTE*>(block.data()), block.size()});
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.data()), kept.size()), c.kept);
    }
}

}  // namespace
}  // namespace velmora::link
