/*
 * Prepares a device root on disk, drives the real application manager over it and reads back what
 * the link published. The order matters: SetUp installs the configuration, a test then writes its
 * project and any extra component, and only then starts the program and resumes reception on a
 * port. The application manager and the probe are kept across a stop, so one test can run several
 * rounds. End-of-data events are therefore counted against a movable base. CodecOutput gives the
 * tests a reference by running the codec without the program.
 */
#include "tests/managers/hardware/link_fixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "framework/include/behavior.h"
#include "link/codec/codec_interfaces.h"
#include "link/ports/generic_port.h"
#include "platform/text/text.h"

namespace velmora::test {

namespace fsys = std::filesystem;

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty result and no
// error.
Bytes ReadBytes(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An existing file is truncated. The temporary stream closes at the end of the statement, so the
// text is written out before the function returns.
void WriteText(const fsys::path& file, const std::string& text) {
    fsys::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A function that returns a value cannot use ASSERT, so a codec that cannot be created is recorded
// as a failure and gives an empty list.
std::vector<Bytes> CodecOutput(const Bytes& bytes) {
    com::ComPtr<ICodec> codec;
    EXPECT_EQ(com::CreateInstance(u"Dodar.ADCP_V1.2", &codec), S_OK);
    std::vector<Bytes> out;
    if (!codec) return out;
    constexpr size_t kChunk = velmora::link::kPortReadSize;
    // One codec sees all chunks in file order. With a chunk size of 4, 10 bytes would go in as 0
    // to 3, 4 to 7 and 8 to 9.
    for (size_t at = 0; at < bytes.size(); at += kChunk) {
        Bytes chunk(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + kChunk)));
        uint32_t size = static_cast<uint32_t>(chunk.size());
        for (;;) {
            uint8_t* block = nullptr;
            // `size` goes both ways: the number of new bytes on the way in, the length of the
            // block on the way out. One chunk can complete several blocks, so the call is repeated
            // until none comes.
            codec->VerifyData(&size, chunk.data(), &block);
            if (!block) break;
            out.emplace_back(block, block + size);
            // Each block belongs to the caller and is freed once copied.
            CoTaskMemFree(block);
            // The chunk has been handed over already; zero keeps the next call from feeding the
            // same bytes again.
            size = 0;
        }
    }
    return out;
}

// Linux lists each thread of the process as one entry here, the calling thread included. The
// number is a snapshot, useful only in comparison with another.
int ThreadCount() {
    // A thread started and ended first, so that helper threads a sanitizer starts with the first
    // thread of the process are there before anything is counted.
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fsys::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The task text is inserted without escaping, so it must be well-formed XML. The project name must
// match the one StartProgram loads.
std::u16string Project(std::u16string_view tasks) {
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TAVO>\n  <UserConfiguration>\n"
           u"    <Project Name=\"Velmora\">\n      <Tasks>\n" +
           std::u16string(tasks) + u"      </Tasks>\n    </Project>\n  </UserConfiguration>\n</TAVO>\n";
}

// The name "Playback Port" is what StartReception looks for, and PlaybackData ties the port to the
// device.
std::u16string PlaybackProject(std::u16string_view devicePath) {
    return Project(u"        <Task Name=\"PlaybackData\" Manager=\"DeviceManager\" Type=\"Receive\">\n"
                   u"          <Method Id=\"FilePort\" Execute=\"ProcessRxData\" Name=\"Playback Port\">\n"
                   u"            <Publication Id=\"PlaybackData\" Type=\"List\" Size=\"100\"/>\n"
                   u"            <Configuration Path=\"" + std::u16string(devicePath) +
                   u"\" CreationDisposition=\"3\" Value1=\"0\" Value2=\"0\"/>\n"
                   u"          </Method>\n"
                   u"          <Method Id=\"ADCP\" Execute=\"ProcessRxData\" Name=\"Playback Device\">\n"
                   u"            <Publication Id=\"Ensembles\" Type=\"List\" Size=\"5000\"/>\n"
                   u"            <Subscription Id=\"PlaybackData\"/>\n"
                   u"          </Method>\n"
                   u"        </Task>\n");
}

void LinkFixture::SetUp() {
    InstallShippedConfiguration(root.path());
}

void InstallShippedConfiguration(const fsys::path& root) {
    const fsys::path windows = root / "Windows";
    fsys::create_directories(windows);
    for (const auto& entry : fsys::directory_iterator(SourceDir() / "config"))
        if (entry.path().extension() == ".xml") fsys::copy_file(entry.path(), windows / entry.path().filename(),
                                                                fsys::copy_options::overwrite_existing);
    // The shipped setup file, with the probe in the user-interface manager's place.
    std::string setup = ReadText(windows / "TAVO_CE_Setup.xml");
    const std::string ui = "TAVO_Screens.UIManager.1";
    // Only the first occurrence is replaced. If it is absent the setup fails here, since
    // StartProgram needs the probe in that place.
    const auto at = setup.find(ui);
    ASSERT_NE(at, std::string::npos);
    setup.replace(at, ui.size(), text::ToUtf8(kProbeUIManagerProgId));
    WriteText(windows / "TAVO_CE_Setup.xml", setup);
}

// A test skipped before StartProgram has no hub. One that stopped the program itself still has it,
// so SaveProject is called a second time here.
void LinkFixture::TearDown() {
    if (hub) StopProgram();
}

void LinkFixture::PlaceRecording(const fsys::path& recording, const std::string& name) {
    const fsys::path folder = root.path() / "My Documents";
    fsys::create_directories(folder);
    // Creating a link fails if the name exists, as it does when a test plays several recordings
    // under one name. The removal takes away the link and not the recording.
    fsys::remove(folder / name);
    fsys::create_symlink(recording, folder / name);
}

void LinkFixture::WriteUserConfiguration(std::u16string_view text) {
    WriteText(root.path() / "Windows" / "CE_Configuration.xml", text::ToUtf8(text));
}

// Can be called again after StopProgram, with the same hub. A failed assertion leaves only this
// function, and the calling test goes on.
void LinkFixture::StartProgram() {
    if (!hub) { ASSERT_EQ(com::CreateInstance(kAppManagerProgId, &hub), S_OK); }
    ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);
    IUnknown* ui = nullptr;
    hub->GetManager(eUIManager, &ui);
    ASSERT_NE(ui, nullptr);
    // Noted before the query below fills `probe`. If earlier cases left the counter at 3, the base
    // becomes 3 and ProbeCount starts at 0; later starts leave the base to the test.
    const bool first = !probe;
    ASSERT_EQ(ui->QueryInterface(IEndOfDataProbe::kIID, probe.PutVoid()), S_OK);
    // The probe is one object per process: what earlier cases counted is not this case's.
    if (first) ResetProbe();
    ASSERT_NE(DeviceManager(), nullptr);
    std::u16string project = u"Velmora";
    ASSERT_EQ(hub->LoadProject(project.data()), S_OK);
}

void LinkFixture::StopProgram() {
    hub->SaveProject(nullptr, TRUE);
}

IBehavior* LinkFixture::DeviceManager() {
    IUnknown* manager = nullptr;
    hub->GetManager(eDeviceManager, &manager);
    return static_cast<IBehavior*>(manager);
}

void LinkFixture::StartReception(std::u16string_view port) {
    IUnknown* unknown = nullptr;
    hub->GetManager(eDeviceManagerBase, &unknown);
    // The smart pointer takes over the reference it is given and releases it on return.
    auto tasks = com::ComPtr<IManagerBehavior>::Adopt(static_cast<IManagerBehavior*>(unknown));
    ASSERT_TRUE(tasks);
    // The calls take writable, zero-terminated strings, which a view does not guarantee, hence the
    // copies.
    std::u16string none, name(port);
    int count = 0;
    SBehavior* list = nullptr;
    ASSERT_EQ(tasks->GetBehaviors(none.data(), name.data(), none.data(), &count, &list), S_OK);
    // Read out before the list is freed; an empty list gives null and fails below.
    IBehavior* behavior = count > 0 ? list[0].m_pIBeh : nullptr;
    CoTaskMemFree(list);
    ASSERT_NE(behavior, nullptr) << text::ToUtf8(name);
    std::u16string method = u"ConfigurePort";
    LONG zero = 0;
    EXPECT_EQ(behavior->Execute(method.data(), nullptr, &zero, nullptr, &zero, nullptr, 0, 2), S_OK);
}

void LinkFixture::AddRuntimeComponent(const std::string& id, std::u16string_view progId) {
    const auto setup = root.path() / "Windows" / "TAVO_CE_Setup.xml";
    std::string text = ReadText(setup);
    const std::string runtime = "<RuntimeManager>";
    const auto at = text.find(runtime);
    ASSERT_NE(at, std::string::npos);
    // The insertion point is just behind the opening tag, 16 characters after its start, so the
    // new component comes first in the section.
    text.insert(at + runtime.size(),
                "\n      <Component Id=\"" + id + "\" ProgID=\"" + text::ToUtf8(progId) + "\" Schema=\"\"/>");
    WriteText(setup, text);
}

IBehavior* LinkFixture::RuntimeBehaviorNamed(std::u16string_view name) {
    IUnknown* runtime = nullptr;
    hub->GetManager(eRuntimeManager, &runtime);
    com::ComPtr<IManagerBehavior> manager;
    if (!runtime || FAILED(runtime->QueryInterface(IManagerBehavior::kIID, manager.PutVoid()))) return nullptr;
    std::u16string task, named(name), type;
    int count = 0;
    SBehavior* list = nullptr;
    manager->GetBehaviors(task.data(), named.data(), type.data(), &count, &list);
    // A name borne by two behaviours gives null just like an unknown one, so no arbitrary match is
    // returned.
    IBehavior* found = count == 1 && list ? list[0].m_pIBeh : nullptr;
    CoTaskMemFree(list);
    return found;
}

int LinkFixture::ProbeCount() {
    return probe ? probe->EndOfDataCount() - probeBase : 0;
}

void LinkFixture::ResetProbe() {
    // The probe's counter only grows, so a reset moves the base up to it.
    probeBase = probe ? probe->EndOfDataCount() : 0;
}

std::vector<Bytes> LinkFixture::Published(const char16_t* array) {
    std::vector<Bytes> out;
    // The size is read once, so messages added during the loop are left out. A message that can no
    // longer be copied is skipped, so positions in the result need not match those in the list.
    for (ULONG i = 0, n = store.GetSize(array); i < n; ++i) {
        auto message = store.CopyMessage(array, i);
        if (message) out.emplace_back(message->m_pData, message->m_pData + message->m_ulSize);
    }
    return out;
}

}  // namespace velmora::test
