// The calibration session with the compass behind the instrument, over a scripted line: how an
// opening ends at each step that fails, a reading, a store and a close on a line that answers, is
// silent or breaks, and a close that comes in the middle of the dialogue.
#include "link/dialogues/compass_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/module.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"

namespace velmora::link {
namespace {

namespace fakes = pages::fakes;
using fakes::RequestFrame;
using fakes::ResponderPort;

// The instrument and, behind "SA1", its compass sensor, as far as a session needs them.
struct Instrument {
    alignas(8) compass::S_KCM_CAL_DATA calibration = fakes::FixedCalibration();
    alignas(8) compass::S_KCM_DATA_ELEMENTS data{};
    std::string compass = "SZ?\r\nSZ 2 --- Compass fitted\r\n>";
    std::string calibrationReply;  // in place of the calibration reply when not empty
    std::string dataReply;         // in place of the data reply when not empty
    bool nakSet = false, nakStore = false;

    Instrument() {
        data.m_ulMask1 = 0x7;
        data.m_ulMask2 = 0x200;  // element 42
        data.m_afElem1To15[0] = 200.0f;
    }
    std::string DataReply() const {
        return dataReply.empty() ? fakes::ReplyFrame(compass::KCM_FRM_RSP_DATA_ELEMENTS, compass::KcmBytesOf(data))
                                 : dataReply;
    }
    std::string Answer(const std::string& written) const {
        if (written == "\r") return "\r\n>";
        if (written == "SZ?\r") return compass;
        if (written == "SA1\r") return "SA1\r\n";
        if (written.size() < 5 || uint8_t(written[0]) != 0x7F) return {};
        switch (uint8_t(written[4])) {
            case compass::KCM_FRM_GET_CAL_DATA:
                return calibrationReply.empty()
                           ? fakes::ReplyFrame(compass::KCM_FRM_RSP_CAL_DATA, compass::KcmBytesOf(calibration))
                           : calibrationReply;
            case compass::KCM_FRM_GET_DATA: return DataReply();
            case compass::KCM_FRM_SET_DATA_ELEMENTS: return fakes::kAck;
            case compass::KCM_FRM_SET_CAL_DATA: return nakSet ? fakes::kNak : fakes::kAck;
            case compass::KCM_FRM_STORE: return nakStore ? fakes::kNak : fakes::kAck;
            default: return {};
        }
    }
};

struct SessionFixture {
    clock::FakeClock clock;
    Instrument instrument;
    com::ComPtr<ResponderPort> port =
        com::MakeObject<ResponderPort>([this](const std::string& w) { return instrument.Answer(w); });
    std::vector<std::u16string> reports;
    CCompassSession session{clock, [this](std::u16string_view text) { reports.emplace_back(text); }};
    alignas(8) compass::S_KCM_CAL_DATA calibration{};
    alignas(8) compass::S_KCM_ELEMENT_SELECTION saved{1, 1};

    SessionFixture() { session.SetPort(port.Get()); }
    CCompassSession::Opened Open() { return session.Open(calibration, saved); }
    CCompassSession::Reading Poll(std::vector<uint8_t>* bytes = nullptr) {
        alignas(8) compass::S_KCM_DATA_ELEMENTS reply{};
        std::vector<uint8_t> got;
        const auto reading = session.Poll(reply, got);
        if (bytes) *bytes = got;
        return reading;
    }
};

std::string Bytes(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// What the session writes to open, in order.
std::vector<std::string> OpeningWrites() {
    return {"\r",
            "SZ?\r",
            "SA1\r",
            RequestFrame(compass::KCM_FRM_GET_CAL_DATA),
            RequestFrame(compass::KCM_FRM_GET_DATA),
            RequestFrame(compass::KCM_FRM_SET_DATA_ELEMENTS, compass::KcmBytesOf(kCalibrationSelection))};
}

// What the session writes to close: the saved selection, then the line back to the instrument.
std::vector<std::string> ClosingWrites(const compass::S_KCM_ELEMENT_SELECTION& saved) {
    return {RequestFrame(compass::KCM_FRM_SET_DATA_ELEMENTS, compass::KcmBytesOf(saved)), "=", "=", "="};
}

TEST(CompassSessionOpen, AnOpeningStopsAtTheFirstStepThatFailsAndSaysWhich) {
    using Opened = CCompassSession::Opened;
    const auto all = OpeningWrites();
    const std::vector<std::string> none;
    auto first = [&](size_t n) { return std::vector<std::string>(all.begin(), all.begin() + long(n)); };
    struct Case {
        const char* name;
        std::function<void(SessionFixture&)> line;
        Opened opened;
        std::vector<std::string> written;
        bool calibrationRead;
        compass::S_KCM_ELEMENT_SELECTION saved;
    };
    const std::string cutShort =
        fakes::ReplyFrame(compass::KCM_FRM_RSP_CAL_DATA, compass::KcmBytesOf(fakes::FixedCalibration())).substr(0, 40);
    std::string bitFlipped =
        fakes::ReplyFrame(compass::KCM_FRM_RSP_CAL_DATA, compass::KcmBytesOf(fakes::FixedCalibration()));
    bitFlipped[20] = char(bitFlipped[20] ^ 0x10);
    const Case cases[] = {
        {"everything answers", [](SessionFixture&) {}, Opened::kOpen, all, true, {0x7, 0x200}},
        {"a silent line",
         [](SessionFixture& f) { f.port->SetResponder({}); },
         Opened::kNotConnected,
         first(1),
         false,
         {1, 1}},
        {"a line broken from the start",
         [](SessionFixture& f) { f.port->BreakAfter(0); },
         Opened::kNotConnected,
         none,
         false,
         {1, 1}},
        {"no compass fitted",
         [](SessionFixture& f) { f.instrument.compass = "SZ?\r\nSZ 1 --- No compass\r\n>"; },
         Opened::kNoCompass,
         {"\r", "SZ?\r", "SZ?\r", "SZ?\r"},
         false,
         {1, 1}},
        {"the sensor refuses its calibration",
         [](SessionFixture& f) { f.instrument.calibrationReply = fakes::kNak; },
         Opened::kNoCalibration,
         first(4),
         false,
         {1, 1}},
        {"the calibration reply breaks off",
         [&](SessionFixture& f) { f.instrument.calibrationReply = cutShort; },
         Opened::kNoCalibration,
         first(4),
         false,
         {1, 1}},
        {"a byte of the calibration reply changed on the way",
         [&](SessionFixture& f) { f.instrument.calibrationReply = bitFlipped; },
         Opened::kNoCalibration,
         first(4),
         false,
         {1, 1}},
        {"the line breaks after SA1",
         [](SessionFixture& f) { f.port->BreakAfter(3); },
         Opened::kNoCalibration,
         first(3),
         false,
         {1, 1}},
        {"the sensor's own selection does not come: the one held stays",
         [](SessionFixture& f) { f.instrument.dataReply = "\x7F\x7D\x40"; },
         Opened::kOpen,
         all,
         true,
         {1, 1}},
        {"the line breaks as the sensor's selection is asked for",
         [](SessionFixture& f) { f.port->BreakAfter(5); },
         Opened::kSelectionNotSent,
         first(5),
         true,
         {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.calibration.m_ulValid = 7;  // a record of an earlier opening
        c.line(f);
        EXPECT_EQ(f.Open(), c.opened);
        EXPECT_EQ(f.port->Written(), c.written);
        EXPECT_EQ(f.port->Breaks(), 1);  // the line break comes first, whatever follows
        const compass::S_KCM_ELEMENT_SELECTION saved = f.saved;
        EXPECT_EQ(uint32_t(saved.m_ulMask1), uint32_t(c.saved.m_ulMask1));
        EXPECT_EQ(uint32_t(saved.m_ulMask2), uint32_t(c.saved.m_ulMask2));
        // The calibration as read, or a cleared record once it was asked for and did not come.
        const bool asked = c.opened != Opened::kNotConnected && c.opened != Opened::kNoCompass;
        alignas(8) const compass::S_KCM_CAL_DATA read = f.calibration;
        EXPECT_EQ(read.m_ulValid, c.calibrationRead ? 1u : asked ? 0u : 7u);
        EXPECT_EQ(HoldsFieldCalibration(read), c.calibrationRead);
        EXPECT_TRUE(f.reports.empty());
    }

    // Without a port the opening throws, and nothing else is told.
    clock::FakeClock clock;
    CCompassSession portless(clock);
    alignas(8) compass::S_KCM_CAL_DATA calibration{};
    compass::S_KCM_ELEMENT_SELECTION saved{};
    EXPECT_FALSE(portless.HasPort());
    EXPECT_THROW(portless.Open(calibration, saved), CompassNoPort);
}

TEST(CompassSessionDialogue, AReadingAStoreAndACloseOnALineThatAnswersIsSilentOrBreaks) {
    using Reading = CCompassSession::Reading;
    enum Line { kAnswers, kSilent, kCutShort, kRefused, kBroken };
    struct Case {
        const char* name;
        Line line;
        Reading reading;
        bool stored;
        std::vector<uint8_t> storeRequests;  // the types written by the store
    };
    const Case cases[] = {
        {"the sensor answers",
         kAnswers,
         Reading::kReading,
         true,
         {compass::KCM_FRM_SET_CAL_DATA, compass::KCM_FRM_STORE}},
        {"the sensor is silent", kSilent, Reading::kNoReading, false, {compass::KCM_FRM_SET_CAL_DATA}},
        {"its answers break off", kCutShort, Reading::kNoReading, false, {compass::KCM_FRM_SET_CAL_DATA}},
        {"it refuses to store",
         kRefused,
         Reading::kReading,
         false,
         {compass::KCM_FRM_SET_CAL_DATA, compass::KCM_FRM_STORE}},
        {"the line is broken", kBroken, Reading::kNotSent, false, {}},
    };
    const float matrix[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const float offset[3] = {4, 5, 6};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.calibration = fakes::FixedCalibration();
        switch (c.line) {
            case kAnswers: break;
            case kSilent: f.port->SetResponder({}); break;
            case kCutShort:
                f.port->SetResponder([&](const std::string& w) { return f.instrument.Answer(w).substr(0, 4); });
                break;
            case kRefused: f.instrument.nakStore = true; break;
            case kBroken: f.port->BreakAfter(0); break;
        }

        // A reading: its bytes are what came, decoded or not.
        std::vector<uint8_t> bytes;
        EXPECT_EQ(f.Poll(&bytes), c.reading);
        const std::string answer =
            c.line == kCutShort ? f.instrument.DataReply().substr(0, 4) : f.instrument.DataReply();
        EXPECT_EQ(Bytes(bytes), c.reading == Reading::kReading || c.line == kCutShort ? answer : std::string());

        // A store: the field calibration (group 3) alone goes out; the record holds it once the
        // sensor has acknowledged both requests, and keeps what it held otherwise.
        const size_t before = f.port->Written().size();
        EXPECT_EQ(f.session.Store(f.calibration, std::span<const float, 9>(matrix), std::span<const float, 3>(offset)),
                  c.stored);
        const auto written = f.port->Written();
        std::vector<uint8_t> types;
        for (size_t i = before; i < written.size(); ++i) types.push_back(uint8_t(written[i][4]));
        EXPECT_EQ(types, c.storeRequests);
        alignas(8) compass::S_KCM_CAL_DATA sent = fakes::FixedCalibration();
        sent.m_ulGroupMask = 0x4;
        std::memcpy(sent.m_afFieldMagMatrix, matrix, sizeof matrix);
        std::memcpy(sent.m_afFieldMagOffset, offset, sizeof offset);
        if (!types.empty()) {
            EXPECT_EQ(written[before], RequestFrame(compass::KCM_FRM_SET_CAL_DATA, compass::KcmBytesOf(sent)));
        }
        alignas(8) const compass::S_KCM_CAL_DATA held = f.calibration;
        alignas(8) const compass::S_KCM_CAL_DATA expected = c.stored ? sent : fakes::FixedCalibration();
        EXPECT_EQ(std::memcmp(&held, &expected, sizeof held), 0);

        // A close: the saved selection and the line back, whether the sensor answers or not; a
        // broken line writes nothing and throws nothing.
        const size_t beforeClose = f.port->Written().size();
        f.session.Close(f.saved);
        const auto closing = f.port->Written();
        EXPECT_EQ(std::vector<std::string>(closing.begin() + long(beforeClose), closing.end()),
                  c.line == kBroken ? std::vector<std::string>{} : ClosingWrites(f.saved));
    }
}

TEST(CompassSessionCancel, ACloseInTheMiddleGivesTheLineBackAndNothingFollowsItUntilTheNextOpening) {
    struct Case {
        const char* name;
        int polls;              // readings before the close
        bool lastAnswerBreaks;  // the last reading's answer breaks off
    };
    const Case cases[] = {
        {"closed as soon as it is open", 0, false},
        {"closed after some readings", 3, false},
        {"closed while the sensor's last answer broke off", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        ASSERT_EQ(f.Open(), CCompassSession::Opened::kOpen);
        for (int i = 0; i < c.polls; ++i) {
            if (c.lastAnswerBreaks && i == c.polls - 1) f.instrument.dataReply = f.instrument.DataReply().substr(0, 9);
            f.Poll();
        }
        const size_t before = f.port->Written().size();
        f.session.Close(f.saved);
        const auto written = f.port->Written();
        EXPECT_EQ(std::vector<std::string>(written.begin() + long(before), written.end()), ClosingWrites({0x7, 0x200}));

        // The line is the instrument's again: no frame of the sensor goes to it.
        alignas(8) compass::S_KCM_CAL_DATA calibration = fakes::FixedCalibration();
        const float matrix[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
        const float offset[3] = {4, 5, 6};
        EXPECT_EQ(f.Poll(), CCompassSession::Reading::kNotSent);
        EXPECT_FALSE(
            f.session.Store(calibration, std::span<const float, 9>(matrix), std::span<const float, 3>(offset)));
        f.session.Close(f.saved);
        EXPECT_EQ(f.port->Written().size(), written.size());

        // A new opening holds a new dialogue.
        f.instrument.dataReply.clear();
        ASSERT_EQ(f.Open(), CCompassSession::Opened::kOpen);
        EXPECT_EQ(f.Poll(), CCompassSession::Reading::kReading);
    }
}

// The page's stop comes from another thread than its polls: a close asked while a reading waits
// for its answer follows that reading, and the line never carries the close inside the reading.
// The close is let loose as the reading's answer comes, so each round is a race the session must win.
TEST(CompassSessionCancel, ACloseAskedWhileAReadingWaitsForItsAnswerFollowsThatReading) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        SessionFixture f;
        ASSERT_EQ(f.Open(), CCompassSession::Opened::kOpen);
        const size_t before = f.port->Traffic().size();
        f.port->HoldReads();
        std::thread polling([&] { EXPECT_EQ(f.Poll(), CCompassSession::Reading::kReading); });
        f.port->WaitForHeldRead();
        std::atomic<bool> closing{false};
        std::thread stopping([&] {
            closing = true;
            closing.notify_one();
            f.session.Close(f.saved);
        });
        closing.wait(false);
        f.port->ReleaseReads();
        polling.join();
        stopping.join();

        const auto traffic = f.port->Traffic();
        const std::vector<std::string> expected{
            "W " + RequestFrame(compass::KCM_FRM_GET_DATA),
            "R " + f.instrument.DataReply(),
            "W " + RequestFrame(compass::KCM_FRM_SET_DATA_ELEMENTS, compass::KcmBytesOf(f.saved)),
            "R " + fakes::kAck,  // the selection's answer, read and dropped
            "W =",
            "W =",
            "W ="};
        ASSERT_EQ(std::vector<std::string>(traffic.begin() + long(before), traffic.end()), expected);
    }
}

}  // namespace
}  // namespace velmora::link
