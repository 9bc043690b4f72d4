// How the instrument line waits for input: on the driver's own wait where it has one, and not at
// all where it has none (what such a driver holds is read at once; it never announces more).
#include "link/commandline/instrument_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock/clock.h"
#include "platform/com/module.h"

namespace velmora::link {
namespace {

// A port that hands out its bytes one read at a time. `held` is there from the start; `announced`
// comes only once the line has waited on the driver (a port with the input wait).
template <typename... Extra>
class TestPort : public com::Object<IPort, Extra...> {
public:
    std::string held;
    std::string announced;
    int reads = 0;
    int waits = 0;
    DWORD longestWait = 0;

    HRESULT SetConfiguration(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**) override { return E_NOTIMPL; }
    HRESULT ShowDialog(ULONG) override { return S_OK; }
    HRESULT Open(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT Read(DWORD count, LONG* read, BYTE** buffer) override {
        ++reads;
        *read = 0;
        if (held.empty() || count == 0) return S_OK;
        const size_t n = std::min<size_t>(count, held.size());
        *buffer = static_cast<BYTE*>(CoTaskMemAlloc(n));
        std::memcpy(*buffer, held.data(), n);
        held.erase(0, n);
        *read = static_cast<LONG>(n);
        return S_OK;
    }
    HRESULT Write(DWORD, BYTE*) override { return 1; }
    HRESULT SendBreak() override { return S_OK; }
    HRESULT GetName(LPWSTR*) override { return E_NOTIMPL; }
};

class WaitingPort final : public TestPort<IPortDataWait> {
public:
    HRESULT WaitForData(DWORD timeoutMs) override {
        ++waits;
        longestWait = std::max(longestWait, timeoutMs);
        held += announced;
        announced.clear();
        return held.empty() ? S_FALSE : S_OK;
    }
};
using SilentPort = TestPort<>;

struct Result {
    HRESULT command;
    int reads;
    uint32_t clockMoved;
};

// One command that waits for the prompt (3 attempts of 2 s), on a fake clock that moves only when
// the line sleeps.
template <typename Port>
Result Command(Port& port) {
    clock::FakeClock clock;
    const uint32_t before = clock.TickCount();
    CInstrumentLine line(clock);
    line.SetPort(com::ComPtr<IPort>(&port));
    const HRESULT hr = line.SendCommand("CS", true, kCommandTimeoutMs, false);
    line.SetPort({});
    return {hr, port.reads, clock::Elapsed(before, clock.TickCount())};
}

TEST(InstrumentLine, WaitsOnlyWhereTheDriverCanAnnounceInput) {
    {
        // Without the driver's wait: what is there is read; nothing more is waited for, so the
        // attempts end at once instead of reading the line again and again until the time-out.
        const auto silent = com::MakeObject<SilentPort>();
        const Result none = Command(*silent.Get());
        EXPECT_EQ(none.command, E_FAIL);
        EXPECT_LE(none.reads, 3 * 2) << "one drain and one read per attempt";
        EXPECT_EQ(none.clockMoved, 0u);

        const auto answering = com::MakeObject<SilentPort>();
        answering->held = "CS\r\n>";
        // The drain before the command takes what was there before it: the answer is gone.
        EXPECT_EQ(Command(*answering.Get()).command, E_FAIL);
    }
    {
        // With it: the line waits on the driver, a while at a time, and takes what it announces.
        const auto waiting = com::MakeObject<WaitingPort>();
        waiting->announced = "CS\r\n>";
        const Result got = Command(*waiting.Get());
        EXPECT_EQ(got.command, S_OK);
        EXPECT_GE(waiting->waits, 1);
        EXPECT_LE(waiting->longestWait, 50u);
    }
}

}  // namespace
}  // namespace velmora::link
