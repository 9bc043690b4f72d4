// Fuzz target for what the compass page makes of the instrument's and the sensor's answers: the
// answers to "SZ?", the acknowledgements, the data replies (after an ACK or not) taken as a
// sample, shown and corrected for the mounting, and the groups a calibration reply carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "link/dialogues/compass_port.h"
#include "pages/toolkit/compass_page/compass_run.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/text/text.h"

using namespace velmora;
using namespace velmora::pages;
using velmora::link::AckOf;
using velmora::link::CompassAnswerFitted;
using velmora::link::DecodeDataReply;

namespace {

class QuietView final : public ICompassView {
public:
    void ShowAttitude(std::u16string heading, std::u16string pitch, std::u16string roll) override {
        // Every field is a whole number of degrees or the marker of a bad value.
        for (const auto* field : {&heading, &pitch, &roll})
            fuzz::Require(*field == u"BAD" || field->ends_with(u"°"), "a value field shows a number of degrees");
    }
    void RepaintGrid() override {}
    int Message(std::u16string_view, std::u16string_view, uint32_t) override { return 1; }
    void WaitCursor(bool) override {}
    void RunEnded() override {}
};

CCompassRun& Run() {
    static QuietView view;
    static clock::FakeClock clock;
    static CCompassRun run(view, [](uint32_t id) { return id == 6559 ? std::u16string(u"BAD") : std::u16string(); },
                           clock, fuzz::ScratchRoot());
    static const bool engineless = (run.SetEngine([](CCompassRun&) { return 0; }), true);
    (void)engineless;
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::Require(!CompassAnswerFitted(text) || text.find("SZ 2") != std::string_view::npos, "a fitted compass says SZ 2");
    const int ack = AckOf(bytes);
    fuzz::Require(ack >= 0 && ack <= 2, "an answer is an ACK, a NAK or neither");

    alignas(8) compass::S_KCM_DATA_ELEMENTS record{};
    if (DecodeDataReply(bytes, record) == compass::KCM_FRM_RSP_DATA_ELEMENTS) Run().ProcessDataElements(record);

    uint32_t length = 0, trailing = 0;
    int32_t status = 0;
    if (compass::CKcmProtocol::KcmParseFrame(bytes, length, status, trailing) == compass::KCM_FRM_RSP_CAL_DATA) {
        const uint32_t groups = compass::CKcmProtocol::KcmCalDataGroups(bytes.first(length));
        fuzz::Require(groups < (1u << 14), "a calibration reply carries groups 1 to 14 only");
    }
    return 0;
}
