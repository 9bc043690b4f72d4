// Fuzzes what the instrument answers (any bytes on the line) as the command exchange reads it: the
// sensor source, the clock check and the PS0 capture. Every read ends, and the PS0 file is written
// as "KV_SN<number>.txt" in its folder and nowhere else.
//
// The input is the instrument's answers, separated by a byte 0x1E. As on the line, an answer comes
// after a command: each write of the host lets the next answer arrive (the exchange empties the
// line before each command, so bytes that were there before it are never its answer). The sensor
// source is asked first, the clock second and the PS0 reply third, each from its own answer on.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "pages/toolkit/exchange/instrument_exchange.h"
#include "platform/clock/clock.h"
#include "platform/com/comptr.h"
#include "platform/com/module.h"

namespace pages = velmora::pages;
using velmora::fuzz::Require;

namespace {

// A line that answers each write with the next answer, a few bytes at a time, and then nothing.
class ReplyPort final : public velmora::com::Object<IPort> {
public:
    ReplyPort(std::vector<std::string> answers, size_t first) : answers_(std::move(answers)), next_(first) {}
    HRESULT SetConfiguration(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**) override { return E_NOTIMPL; }
    HRESULT ShowDialog(ULONG) override { return S_OK; }
    HRESULT Open(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT Read(DWORD count, LONG* read, BYTE** block) override {
        const size_t n = std::min<size_t>({count, 7, waiting_.size() - at_});
        *read = static_cast<LONG>(n);
        *block = static_cast<BYTE*>(CoTaskMemAlloc(n ? n : 1));
        std::memcpy(*block, waiting_.data() + at_, n);
        at_ += n;
        return S_OK;
    }
    HRESULT Write(DWORD, BYTE*) override {
        waiting_ = next_ < answers_.size() ? answers_[next_] : std::string();
        at_ = 0;
        ++next_;
        return S_OK;
    }
    HRESULT SendBreak() override { return S_OK; }
    HRESULT GetName(LPWSTR*) override { return S_OK; }

private:
    std::vector<std::string> answers_;
    size_t next_;
    std::string waiting_;
    size_t at_ = 0;
};

struct Host final : pages::IExchangeHost {
    pages::ConfigXml SetupDocument() override { return pages::ConfigXml(); }
    velmora::Handle32 OwnerWindow() override { return 0; }
    void AddNote(std::u16string_view) override {}
    bool UseCompass() override { return true; }
    void PingStarted() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& root = velmora::fuzz::ScratchRoot();
    const auto folder = root / "Program Files" / "Quellin Instruments";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);

    std::vector<std::string> answers(1);
    for (char c : velmora::fuzz::Bytes(data, size)) {
        if (c == '\x1e') answers.emplace_back();
        else answers.back() += c;
    }
    velmora::clock::FakeClock clock;
    Host host;
    auto module = velmora::ui::ResourceModule::Register(u"InstrumentReplyFuzz");
    pages::AddExchangeResources(*module);
    for (int run = 0; run < 3; ++run) {
        pages::CInstrumentExchange exchange(host, pages::PageResources(module, {}), clock);
        exchange.Line().SetInputWait([&clock](IPort&, uint32_t ms) { clock.Advance(ms); });
        const auto port = velmora::com::MakeObject<ReplyPort>(answers, static_cast<size_t>(run));
        exchange.Line().SetPort(velmora::com::ComPtr<IPort>(port.Get()));
        if (run == 0) {
            const std::u16string source = exchange.Line().GetSensorSource();
            Require(source.find(u"\r\n") == std::u16string::npos, "the sensor source is one line");
        } else if (run == 1) {
            exchange.Line().VerifyClock(clock.LocalTime());
        } else if (const auto reply = exchange.Line().FetchPS0Reply()) {
            Require(reply->find('>') == std::string::npos, "the reply ends before the prompt");
            Require(reply->size() <= 10000, "the reply is bounded");
            exchange.WritePS0File(*reply);
            const auto expected = folder / ("KV_SN" + std::to_string(pages::SerialNumberOfPS0(*reply)) + ".txt");
            size_t files = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
                if (!entry.is_regular_file()) continue;
                ++files;
                Require(entry.path() == expected, "the PS0 file is KV_SN<number>.txt in its folder");
            }
            Require(files <= 1, "one PS0 file");
        }
    }
    return 0;
}
