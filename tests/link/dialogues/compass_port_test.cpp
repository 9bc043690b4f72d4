/*
 * Runs the compass port against a scripted port and a fake clock, so the sensor's answers and the
 * time spent waiting are both fixed by the test. A responder maps what was written to the answer
 * that comes back, or an answer is queued with no request at all. The tests then compare the
 * results, the records filled in, the bytes written and the port's reference count. Between them
 * they go through the search for a fitted compass, the decoding of acks and data replies, the
 * reading of calibration and selection, the ownership of the port, and the calls made while no
 * port is set.
 */
#include "link/dialogues/compass_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/module.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"

namespace velmora::link {
namespace {

using pages::fakes::ResponderPort;
namespace fakes = pages::fakes;

// Member order matters: the compass keeps using the clock and a callback that fills the reports,
// so it is declared last and destroyed first.
struct PortFixture {
    clock::FakeClock clock;
    std::vector<std::u16string> reports;
    com::ComPtr<ResponderPort> port = com::MakeObject<ResponderPort>();
    CCompassPort compass{clock, [this](std::u16string_view text) { reports.emplace_back(text); }};
    PortFixture() { compass.SetPort(port.Get()); }
};

TEST(CompassQuery, TheAnswersOfAllTriesAreSearchedTogetherForSzAndATwoWithMoreBehindIt) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;  // to the first, second, third "SZ?"
        bool fitted;
        size_t tries;
    };
    // The split answer needs all three tries: after the second the joined text ends in "SZ 2" with
    // nothing behind the 2, and only the third try's line end completes it.
    const Case cases[] = {
        {"answered at once", {"SZ?\r\nSZ 2 --- Compass fitted\r\n>"}, true, 1},
        {"a line end after the 2", {"SZ 2\r\n"}, true, 1},
        {"the 2 the very last character", {"SZ 2", "", ""}, false, 3},
        {"no compass", {"SZ 1 --- No compass\r\n>", "SZ 1 --- No compass\r\n>", "SZ 1\r\n>"}, false, 3},
        {"answered on the third try only", {"", "", "SZ?\r\nSZ 2 --- Compass fitted\r\n>"}, true, 3},
        {"an answer split over the tries", {"SZ?\r\nSZ", " 2", "\r\n>"}, true, 3},
        {"the echo alone", {"SZ?\r\n", "SZ?\r\n", "SZ?\r\n"}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortFixture f;
        size_t tries = 0;
        f.port->SetResponder([&](const std::string& written) {
            if (written != "SZ?\r") return std::string();
            // Once the list is used up the port stays silent and the count stands still, so a
            // fourth try would show only in the clock, as 3000 ticks instead of 2250.
            return tries < c.answers.size() ? c.answers[tries++] : std::string();
        });
        EXPECT_EQ(f.compass.HasCompass(), c.fitted);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(f.clock.TickCount(), 750u * c.tries);  // each try waits for its answer
    }
}

TEST(CompassReplies, AnAckIsExactlyTheAckFrameAndADataReplyMayFollowOne) {
    const struct {
        std::string answer;
        int ack;
    } acks[] = {{fakes::kAck, 0}, {fakes::kNak, 1}, {fakes::kAck + "x", 2}, {"", 2}, {fakes::kAck.substr(0, 6), 2}};
    // The result is 0 for an ack, 1 for a nak and 2 for anything else, including an ack one byte
    // too long or one byte short.
    for (const auto& a : acks) {
        PortFixture f;
        f.port->Queue(a.answer);
        EXPECT_EQ(f.compass.WaitAck(), a.ack) << a.answer.size();
    }

    alignas(8) compass::S_KCM_DATA_ELEMENTS sent{};
    sent.m_ulMask1 = 0x7;
    sent.m_afElem1To15[0] = 123.5f;
    const std::string reply = fakes::ReplyFrame(compass::KCM_FRM_RSP_DATA_ELEMENTS, compass::KcmBytesOf(sent));
    for (const std::string& answer : {reply, fakes::kAck + reply}) {
        alignas(8) compass::S_KCM_DATA_ELEMENTS got{};
        EXPECT_EQ(DecodeDataReply({reinterpret_cast<const uint8_t*>(answer.data()), answer.size()}, got),
                  compass::KCM_FRM_RSP_DATA_ELEMENTS);
        EXPECT_EQ(got.m_afElem1To15[0], 123.5f);
    }
    // An ack with no reply behind it must not pass for data.
    alignas(8) compass::S_KCM_DATA_ELEMENTS got{};
    EXPECT_NE(DecodeDataReply({reinterpret_cast<const uint8_t*>(fakes::kAck.data()), 7}, got),
              compass::KCM_FRM_RSP_DATA_ELEMENTS);
}

TEST(CompassReplies, TheCalibrationReadSaysWhichGroupsItCarried) {
    PortFixture f;
    alignas(8) compass::S_KCM_CAL_DATA sensor = fakes::FixedCalibration();
    sensor.m_ulGroupMask = 0x6;  // the factory and the field calibration only
    // Only the exact request frame is answered; any other write meets silence and the read would
    // fail.
    f.port->SetResponder([&](const std::string& written) {
        return written == fakes::RequestFrame(compass::KCM_FRM_GET_CAL_DATA)
                   ? fakes::ReplyFrame(compass::KCM_FRM_RSP_CAL_DATA, compass::KcmBytesOf(sensor))
                   : std::string();
    });
    alignas(8) compass::S_KCM_CAL_DATA read{};
    ASSERT_TRUE(f.compass.ReadCalData(read));
    EXPECT_EQ(read.m_ulValid, 1u);
    EXPECT_EQ(read.m_ulGroupMask, 0x6u);
    EXPECT_EQ(read.m_afFieldMagOffset[1], -2.25f);
    // Group n is bit n-1 of the mask, so group 10 would need 0x200, which 0x6 lacks.
    EXPECT_EQ(read.m_usSystemSerialNumber, 0u);  // group 10 was not in the reply

    // An answer that is no calibration reply leaves a cleared record.
    f.port->SetResponder([](const std::string&) { return fakes::kNak; });
    // The record still holds the first read's values here, so the zeros below prove that a failed
    // read wipes it.
    EXPECT_FALSE(f.compass.ReadCalData(read));
    EXPECT_EQ(read.m_ulValid, 0u);
    EXPECT_EQ(read.m_afFieldMagOffset[1], 0.0f);
}

TEST(CompassReplies, TheSensorsSelectionIsSavedFromItsDataReplyAfterAnAck) {
    PortFixture f;
    alignas(8) compass::S_KCM_DATA_ELEMENTS sent{};
    sent.m_ulMask1 = 0x7;
    // Bit 9 of the second mask, which starts at element 33: 33 + 9 = 42.
    sent.m_ulMask2 = 0x200;  // element 42
    f.port->SetResponder([&](const std::string&) {
        return fakes::kAck + fakes::ReplyFrame(compass::KCM_FRM_RSP_DATA_ELEMENTS, compass::KcmBytesOf(sent));
    });
    // Starts with masks unlike the sensor's, so a selection that was never filled in would show.
    compass::S_KCM_ELEMENT_SELECTION selection{1, 1};
    f.compass.ReadDataElements(selection);
    EXPECT_EQ(selection.m_ulMask1, 0x7u);
    EXPECT_EQ(selection.m_ulMask2, 0x200u);
    EXPECT_EQ(f.port->Written().back(), fakes::RequestFrame(compass::KCM_FRM_GET_DATA));

    // Unlike the calibration record, the selection survives a failed read, so the masks to restore
    // later are not lost.
    f.port->SetResponder([](const std::string&) { return std::string("garbage"); });
    f.compass.ReadDataElements(selection);
    EXPECT_EQ(selection.m_ulMask1, 0x7u);  // kept
}

TEST(CompassPortReference, ThePageHoldsOneReferenceOfItsOwnAndReleasesOnlyThat) {
    auto port = com::MakeObject<ResponderPort>([](const std::string& w) {
        return w == "SZ?\r" ? std::string("SZ 2\r\n>") : std::string(">");
    });
    // Counts are taken relative to this one, which already includes the test's own reference.
    const ULONG before = port->References();
    {
        clock::FakeClock clock;
        CCompassPort compass(clock);
        compass.SetPort(port.Get());
        EXPECT_EQ(port->References(), before + 1);
        // A reference leaked by any exchange would add up over the rounds.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(compass.HasCompass());
            EXPECT_TRUE(compass.WakeSensor());
        }
        EXPECT_EQ(port->References(), before + 1);
        compass.SetPort(port.Get());  // the same port again
        EXPECT_EQ(port->References(), before + 1);
    }
    // The compass has gone out of scope and given back its one reference.
    EXPECT_EQ(port->References(), before);
}

TEST(CompassPortReference, WithoutAPortTheExchangeThrowsAndTheCompassTestReportsIt) {
    clock::FakeClock clock;
    std::vector<std::u16string> reports;
    CCompassPort compass(clock, [&](std::u16string_view text) { reports.emplace_back(text); });
    EXPECT_FALSE(compass.HasPort());
    EXPECT_THROW(compass.WakeSensor(), CompassNoPort);
    EXPECT_THROW(compass.SendLineBreak(), CompassNoPort);
    EXPECT_FALSE(compass.HasCompass());
    // One report only: the two direct calls throw to their caller without reporting, while the
    // compass test catches the exception, reports it and answers false.
    EXPECT_EQ(reports, std::vector<std::u16string>{u"Exception thrown in HasCompass()!!!"});
}

}  // namespace
}  // namespace velmora::link
