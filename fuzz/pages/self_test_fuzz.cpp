// Fuzzes what the instrument answers to the self-test (any bytes, in bursts with pauses between
// them): the wake-ups and the tests "PA" as the Test page runs them, then the answers kept in the
// configuration and saved with the measurement. Every run ends, every byte that came is shown, an
// answer is bounded and holds no prompt, and the answers read back from the saved file as they were
// kept.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "link/dialogues/self_test.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/xml/xml_helpers.h"
#include "pages/toolkit/test_page/test_flow.h"
#include "pages/toolkit/test_page/test_resources.h"
#include "platform/clock/clock.h"
#include "tests/pages/toolkit/fake_owner.h"

namespace pages = velmora::pages;
using velmora::fuzz::Require;

namespace {

// The instrument's line: the input's bytes in bursts of `burst`, with a read that finds nothing
// after each burst; a write of the host is answered by the next burst.
class BurstLine final : public velmora::link::SelfTestLine {
public:
    BurstLine(std::string_view bytes, size_t burst, velmora::clock::FakeClock& clock)
        : bytes_(bytes), burst_(burst), clock_(clock) {}
    void SendBreak() override {}
    void Write(std::string_view) override {}
    std::optional<uint8_t> ReadByte() override {
        if (at_ == bytes_.size() || inBurst_ == burst_) {
            inBurst_ = 0;
            return std::nullopt;
        }
        ++inBurst_;
        return static_cast<uint8_t>(bytes_[at_++]);
    }
    void WaitForByte(uint32_t ms) override { clock_.Advance(ms); }
    size_t Taken() const { return at_; }

private:
    std::string_view bytes_;
    size_t burst_;
    size_t at_ = 0;
    size_t inBurst_ = 0;
    velmora::clock::FakeClock& clock_;
};

struct Events final : velmora::link::SelfTestEvents {
    std::string shown;
    bool woken = false;
    void Received(uint8_t byte) override { shown += static_cast<char>(byte); }
    void Woken() override { woken = true; }
};

struct QuietView final : pages::TestPageView {
    void ShowStatus(uint32_t, std::u16string_view, pages::TextColour) override {}
    void ShowIndicator(pages::IndicatorCell) override {}
    void FlashIndicator(uint32_t) override {}
    void ShowMenu(pages::TestActivity) override {}
    void ShowDiagnostics(bool) override {}
    void ClearDiagnostics() override {}
    void ShowValues(bool) override {}
    int Message(std::u16string_view, std::u16string_view, uint32_t) override { return 1; }
    HRESULT RunBusy(const std::function<HRESULT()>& work) override { return work(); }
    bool StartSelfTest() override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::error_code made;
    std::filesystem::create_directories(velmora::fuzz::ScratchRoot() / "My Documents", made);
    const std::string_view bytes = velmora::fuzz::Bytes(data + 1, size - 1);
    velmora::clock::FakeClock clock;
    BurstLine line(bytes, 1 + data[0] % 64, clock);
    Events events;
    const std::atomic<bool> stop{false};
    const velmora::link::SelfTestResult result = velmora::link::RunSelfTest(line, clock, events, stop);

    Require(!result.stopped, "stopped without being asked");
    Require(events.shown == bytes.substr(0, line.Taken()), "a byte that came was not shown");
    Require(events.woken == result.woken, "woken without the page hearing of it");
    Require(result.woken || !result.testsDone, "tests done without a wake-up");
    Require(result.wakeUpAnswer.size() <= velmora::link::kSelfTestAnswerLimit, "the wake-up answer is unbounded");
    Require(result.testAnswer.size() <= velmora::link::kSelfTestAnswerLimit, "the test answer is unbounded");
    Require(result.testAnswer.find('>') == std::string::npos, "the test answer holds the prompt");
    if (!result.woken) return 0;

    // The page keeps the answers in the configuration, which is saved with the measurement.
    static const auto module = [] {
        auto m = velmora::ui::ResourceModule::Register(u"SelfTestFuzz");
        pages::AddTestPageResources(*m);
        return m;
    }();
    static const pages::PageResources resources(module);
    pages::fixture::FakeOwner owner;
    owner.document->Load(u"<Configuration><Notes/></Configuration>");
    pages::TestPageModel model(0);
    QuietView view;
    pages::TestPageFlow flow(&owner, nullptr, model, view, resources);
    flow.SelfTestFinished(result.wakeUpAnswer, result.testAnswer);
    Require(pages::SaveXML(u"\\My Documents\\001w.xml", owner.document) == 1, "the measurement file is not saved");
    auto again = velmora::xml::Document::Create();
    Require(pages::LoadXMLFile(again, u"\\My Documents\\001w.xml") == 1, "the saved measurement file does not load");
    const pages::ConfigXml read(again);
    Require(read.Text(u"SelfTest", u"Instrument").value_or(u"?") == flow.WakeUpAnswer(),
            "the instrument's answer reads back differently");
    Require(read.Text(u"SelfTest", u"PreDeploymentTest").value_or(u"?") == flow.TestAnswer(),
            "the test answer reads back differently");
    return 0;
}
