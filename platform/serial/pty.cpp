/*
 * Opens a pseudo-terminal pair and serves its master end with reads and writes that do not block
 * beyond a time limit. Create fills an object step by step, so a failure at any step returns
 * nothing and the destructor closes what was already open. Bytes go out through detail::WriteAll,
 * which Port uses too, and come back through Read, on which ReadSome loops. A descriptor of -1
 * means closed; HangUp gives up the master alone, CloseAll both ends.
 */
#include "platform/serial/pty.h"

#include "platform/fs/fs.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace velmora::serial {

std::optional<PseudoTerminal> PseudoTerminal::Create(std::string* error) {
    PseudoTerminal pty;
    pty.master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master_ < 0 || ::grantpt(pty.master_) != 0 || ::unlockpt(pty.master_) != 0) {
        if (error) *error = std::string("cannot open a pseudo-terminal: ") + fs::ErrorText(errno);
        return std::nullopt;
    }
    char name[128] = {};
    if (::ptsname_r(pty.master_, name, sizeof name) != 0) {
        if (error) *error = std::string("cannot name the pseudo-terminal: ") + fs::ErrorText(errno);
        return std::nullopt;
    }
    pty.slavePath_ = name;
    pty.slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty.slave_ < 0 || !detail::MakeRaw(pty.slave_)) {
        if (error) *error = std::string("cannot open ") + name + ": " + fs::ErrorText(errno);
        return std::nullopt;
    }
    // WriteAll depends on this: a full line must fail with EAGAIN so that it can wait in poll
    // until its deadline instead of blocking in write.
    const int flags = ::fcntl(pty.master_, F_GETFL);
    ::fcntl(pty.master_, F_SETFL, flags | O_NONBLOCK);
    return pty;
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      slavePath_(std::move(other.slavePath_)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
    if (this != &other) {
        // The pair held so far is closed first, as its descriptors would leak once overwritten.
        CloseAll();
        master_ = std::exchange(other.master_, -1);
        slave_ = std::exchange(other.slave_, -1);
        slavePath_ = std::move(other.slavePath_);
    }
    return *this;
}

PseudoTerminal::~PseudoTerminal() {
    CloseAll();
}

void PseudoTerminal::CloseAll() {
    HangUp();
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

void PseudoTerminal::HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

size_t PseudoTerminal::Write(std::span<const std::byte> bytes, uint32_t timeoutMs) {
    return detail::WriteAll(master_, bytes, timeoutMs);
}

size_t PseudoTerminal::Write(std::string_view bytes, uint32_t timeoutMs) {
    return Write(std::as_bytes(std::span(bytes.data(), bytes.size())), timeoutMs);
}

ReadResult PseudoTerminal::Read(std::span<std::byte> buffer, uint32_t timeoutMs) {
    ReadResult result;
    // An empty buffer must not reach read, whose 0 would be taken for a hang-up.
    if (master_ < 0 || buffer.empty()) return result;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeoutMs)) <= 0) return result;
    const ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n > 0) result.count = static_cast<size_t>(n);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) result.hungUp = true;
    return result;
}

// The time limit starts afresh for each Read. With count 10, timeoutMs 100 and a byte every 90 ms,
// the call lasts about 900 ms and still returns all 10 bytes.
std::string PseudoTerminal::ReadSome(size_t count, uint32_t timeoutMs) {
    std::string out;
    std::byte buffer[4096];
    while (out.size() < count) {
        const auto want = std::min(count - out.size(), sizeof buffer);
        const auto r = Read(std::span(buffer, want), timeoutMs);
        if (r.count == 0) break;
        out.append(reinterpret_cast<const char*>(buffer), r.count);
    }
    return out;
}

std::optional<LineState> PseudoTerminal::SlaveState() const {
    return StateOf(slave_);
}

}  // namespace velmora::serial
