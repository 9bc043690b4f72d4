// Fixtures of the compass page's tests: a view that records what the run shows and answers its
// questions from a script, a port that answers each write from a script, and the texts.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/include/port.h"
#include "pages/toolkit/compass_page/compass_run.h"
#include "platform/com/module.h"

namespace velmora::pages::fakes {

// The page's texts as the deliverable fills them.
CCompassRun::Strings CompassStrings();

struct SeenMessage {
    std::u16string text;
    std::u16string caption;
    uint32_t type = 0;
};

class FakeCompassView : public ICompassView {
public:
    // Answers in order; then Yes to a question and OK to anything else.
    void Answer(std::vector<int> answers);

    void ShowAttitude(std::u16string heading, std::u16string pitch, std::u16string roll) override;
    void RepaintGrid() override;
    int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) override;
    void WaitCursor(bool show) override;
    void RunEnded() override;

    std::vector<SeenMessage> Messages() const;
    std::vector<std::u16string> Texts() const;
    // The last three value fields shown; how often they were shown.
    std::vector<std::u16string> Attitude() const;
    int AttitudesShown() const;
    int Repaints() const;
    int RunsEnded() const;
    bool WaitCursorShown() const;
    int CursorShows() const;  // how often the wait cursor was put up

private:
    mutable std::mutex m_lock;
    std::deque<int> m_answers;
    std::vector<SeenMessage> m_messages;
    std::vector<std::u16string> m_attitude;
    int m_attitudes = 0;
    int m_repaints = 0;
    int m_runsEnded = 0;
    int m_cursor = 0;
    int m_cursorShows = 0;
};

// A port that answers every write from a script: the answer is queued for the reads that follow,
// which hand it out whole and then bring nothing. No time passes.
class ResponderPort final : public com::Object<IPort> {
public:
    using Responder = std::function<std::string(const std::string& written)>;
    explicit ResponderPort(Responder responder = {}) : m_responder(std::move(responder)) {}
    void SetResponder(Responder responder);
    // Bytes waiting for the next read, as if they had come on the line.
    void Queue(std::string bytes);
    // The line breaks after `writes` more writes: every later write writes nothing (it is neither
    // kept nor answered) and every read fails.
    void BreakAfter(size_t writes);
    // While held, a read waits until ReleaseReads; WaitForHeldRead waits until a read does.
    void HoldReads();
    void ReleaseReads();
    void WaitForHeldRead();

    HRESULT SetConfiguration(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**) override { return E_NOTIMPL; }
    HRESULT ShowDialog(ULONG) override { return E_NOTIMPL; }
    HRESULT Open(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) override;
    HRESULT Write(DWORD dwCount, BYTE* lpBuf) override;
    HRESULT SendBreak() override;
    HRESULT GetName(LPWSTR*) override { return E_NOTIMPL; }

    std::vector<std::string> Written() const;
    // What went over the line in order: "W " and the bytes of each write, "R " and the bytes of
    // each read that brought any.
    std::vector<std::string> Traffic() const;
    int Breaks() const;
    // The references held on the port, counted by taking one and giving it back.
    ULONG References();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_held;
    Responder m_responder;
    std::string m_pending;
    std::vector<std::string> m_written;
    std::vector<std::string> m_traffic;
    int m_breaks = 0;
    std::optional<size_t> m_writesLeft;  // until the line breaks
    bool m_hold = false;
    bool m_readHeld = false;
};

// A request frame as the page writes it.
std::string RequestFrame(uint8_t type, std::span<const uint8_t> data = {});
// A reply frame as the sensor answers.
std::string ReplyFrame(uint8_t type, std::span<const uint8_t> record = {});
inline const std::string kAck("\x7F\x7D\x07\x00\x1B\x46\x25", 7);
inline const std::string kNak("\x7F\x7D\x07\x00\x1C\xA1\x55", 7);

// A calibration record with a value in every field the calibration data file writes.
compass::S_KCM_CAL_DATA FixedCalibration();

}  // namespace velmora::pages::fakes
