/*
 * Drives a terminal line through termios and a non-blocking descriptor. Open claims the device and
 * puts it in raw mode; Apply then reads the current settings, lets Compose lay the wanted ones
 * over them and writes the result back. Decode goes the other way, from termios to plain values,
 * and StateOf adds the rate that the device reports. Reads flag a hang-up and writes return a
 * count that may fall short, both without an error text.
 */
#include "platform/serial/serial.h"

#include "platform/fs/fs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace velmora::serial {

namespace {

std::string Reason(const std::string& what, int error) {
    return what + ": " + fs::ErrorText(error);
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

struct StandardRate {
    uint32_t rate;
    speed_t code;
};
// Compose searches this table by rate and Decode by code, so one entry serves both directions. A
// rate that is not listed takes the custom path in Apply.
constexpr StandardRate kStandardRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000},
};

std::optional<speed_t> StandardCode(uint32_t rate) {
    for (const auto& r : kStandardRates)
        if (r.rate == rate) return r.code;
    return std::nullopt;
}

// No line editing, echo, signals or character translation: bytes pass as they are.
void MakeRawSettings(termios& t) {
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IUCLC | INPCK);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL makes the line ignore carrier detect, so a cable without that signal still works;
    // CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // With one byte as the minimum, a read of an empty line fails with EAGAIN (the descriptor
    // does not wait), so that a read of 0 bytes means only one thing: the line hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// A size outside 5 to 7 becomes CS8, so 9 gives 8 data bits and no error.
tcflag_t SizeFlag(uint8_t bits) {
    switch (bits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

uint8_t BitsOf(tcflag_t cflag) {
    // CSIZE covers a field of several bits, so the masked value is compared whole; testing single
    // flags would confuse the sizes.
    switch (cflag & CSIZE) {
        case CS5: return 5;
        case CS6: return 6;
        case CS7: return 7;
        default: return 8;
    }
}

// Errors that mean the device is gone or the descriptor is no longer valid. ReadAvailable turns
// them into hungUp, which tells them apart from a line that is merely quiet.
bool IsHangUp(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

}  // namespace

Port::~Port() {
    Close();
}

Port::Port(Port&& other) noexcept : fd_(std::exchange(other.fd_, -1)), device_(std::move(other.device_)) {}

Port& Port::operator=(Port&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        device_ = std::move(other.device_);
    }
    return *this;
}

bool Port::Open(const std::filesystem::path& device, std::string* error) {
    // Closing comes first, so a failed Open leaves the port closed and not on its former device.
    Close();
    // O_NOCTTY keeps the line from becoming the controlling terminal of the process, and
    // O_NONBLOCK keeps open from waiting for a carrier.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, Reason("cannot open " + device.string(), errno));
        return false;
    }
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        SetError(error, device.string() + " is not a serial device");
        ::close(fd);
        return false;
    }
    // Not shared: a second opener is refused while this one holds the line.
    ::ioctl(fd, TIOCEXCL);
    MakeRawSettings(t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        SetError(error, Reason("cannot set " + device.string() + " to raw mode", errno));
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    // The descriptor is stored last: the failures above close the local one, and IsOpen stays
    // false.
    fd_ = fd;
    device_ = device;
    return true;
}

void Port::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
    device_.clear();
}

bool Port::Apply(const LineSettings& s, std::string* error) {
    if (fd_ < 0) {
        SetError(error, "the port is closed");
        return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
        SetError(error, Reason("cannot read the line settings", errno));
        return false;
    }
    // Composing over the settings just read keeps the fields that Compose does not touch.
    t = Compose(t, s);
    const bool standardRate = StandardCode(s.baudRate).has_value();
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        SetError(error, Reason("cannot set the line", errno));
        return false;
    }
    // The custom rate comes after tcsetattr because t still carries the earlier speed, which could
    // replace it in the other order. For example, 115200 is in the table and is done by now, while
    // 250000 needs this second call.
    if (!standardRate && !detail::SetCustomBaudRate(fd_, s.baudRate)) {
        SetError(error, "the device refuses " + std::to_string(s.baudRate) + " baud");
        return false;
    }
    return true;
}

termios Compose(termios t, const LineSettings& s) {
    // Raw mode has to come first: it clears INPCK, IXON and IXOFF, which the steps below set again
    // where they are asked for.
    MakeRawSettings(t);
    t.c_cflag = (t.c_cflag & ~tcflag_t(CSIZE)) | SizeFlag(s.dataBits);
    t.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
    t.c_iflag &= ~tcflag_t(INPCK);
    // CMSPAR fixes the parity bit instead of computing it: with PARODD it is always 1 (mark),
    // without PARODD always 0 (space).
    switch (s.parity) {
        case Parity::kNone: break;
        case Parity::kOdd: t.c_cflag |= PARENB | PARODD; break;
        case Parity::kEven: t.c_cflag |= PARENB; break;
        case Parity::kMark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case Parity::kSpace: t.c_cflag |= PARENB | CMSPAR; break;
    }
    // PARMRK is off in raw mode, so a byte with wrong parity reads as 0, or is dropped if the
    // device's settings had IGNPAR on.
    if (s.parity != Parity::kNone) t.c_iflag |= INPCK;
    if (s.stopBits == StopBits::kTwo) t.c_cflag |= CSTOPB;
    else t.c_cflag &= ~tcflag_t(CSTOPB);

    const bool hardware = s.ctsOutputFlow || s.rts == LineControl::kHandshake;
    if (hardware) t.c_cflag |= CRTSCTS;
    else t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF);
    if (s.xonXoffOutput) t.c_iflag |= IXON;
    if (s.xonXoffInput) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);

    // A rate outside the table leaves the speed of the base settings in place; Apply sets such a
    // rate afterwards.
    if (const auto code = StandardCode(s.baudRate)) {
        ::cfsetispeed(&t, *code);
        ::cfsetospeed(&t, *code);
    }
    return t;
}

// A speed code that is not in the table leaves baudRate at 0, which a caller can take as unknown.
LineState Decode(const termios& t) {
    LineState st;
    for (const auto& r : kStandardRates)
        if (r.code == ::cfgetospeed(&t)) st.baudRate = r.rate;
    st.dataBits = BitsOf(t.c_cflag);
    // CMSPAR is tested before PARODD is read, since it changes the meaning of PARODD from odd to
    // mark.
    if (!(t.c_cflag & PARENB)) st.parity = Parity::kNone;
    else if (t.c_cflag & CMSPAR) st.parity = (t.c_cflag & PARODD) ? Parity::kMark : Parity::kSpace;
    else st.parity = (t.c_cflag & PARODD) ? Parity::kOdd : Parity::kEven;
    st.stopBits = (t.c_cflag & CSTOPB) ? StopBits::kTwo : StopBits::kOne;
    st.hardwareFlow = (t.c_cflag & CRTSCTS) != 0;
    st.xonXoffOutput = (t.c_iflag & IXON) != 0;
    st.xonXoffInput = (t.c_iflag & IXOFF) != 0;
    st.xonChar = t.c_cc[VSTART];
    st.xoffChar = t.c_cc[VSTOP];
    // IXON and IXOFF do not count against raw, because Compose may set them for flow control on a
    // line that is otherwise raw.
    st.raw = !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST) && !(t.c_iflag & (ICRNL | INLCR | IGNCR));
    return st;
}

std::optional<LineState> Port::State() const {
    return StateOf(fd_);
}

bool detail::MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    MakeRawSettings(t);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

std::optional<LineState> StateOf(int fd) {
    termios t{};
    if (fd < 0 || ::tcgetattr(fd, &t) != 0) return std::nullopt;
    LineState st = Decode(t);
    // The table cannot express a custom rate, so a rate read from the device wins; when that is 0,
    // the decoded one stays.
    if (const uint32_t rate = detail::GetBaudRate(fd)) st.baudRate = rate;
    return st;
}

ReadResult Port::ReadAvailable(std::span<std::byte> buffer) {
    ReadResult result;
    // A read into an empty buffer would return 0 and pass for a hang-up.
    if (fd_ < 0 || buffer.empty()) return result;
    // The loop repeats only after EINTR. EAGAIN, meaning that nothing has arrived, ends it with
    // count 0 and hungUp false.
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            result.count = static_cast<size_t>(n);
        } else if (n == 0) {
            // A terminal opened without waiting reads 0 only when its other end is gone.
            result.hungUp = true;
        } else if (errno == EINTR) {
            continue;
        } else if (IsHangUp(errno)) {
            result.hungUp = true;
        }
        return result;
    }
}

ReadResult Port::Read(std::span<std::byte> buffer, uint32_t timeoutMs) {
    if (fd_ < 0 || buffer.empty()) return {};
    pollfd p{fd_, POLLIN, 0};
    // poll takes a signed int, so a limit above 0x7FFFFFFF, such as 0xFFFFFFFF, becomes -1 and
    // waits without end.
    const int ready = ::poll(&p, 1, timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs));
    if (ready <= 0) return {};
    // poll also reports a hang-up as ready; the read that follows tells it from data.
    return ReadAvailable(buffer);
}

size_t Port::Write(std::span<const std::byte> bytes, uint32_t timeoutMs) {
    return detail::WriteAll(fd_, bytes, timeoutMs);
}

size_t detail::WriteAll(int fd, std::span<const std::byte> bytes, uint32_t timeoutMs) {
    if (fd < 0) return 0;
    using Steady = std::chrono::steady_clock;
    // One deadline covers the whole write. With timeoutMs 1000, a first stall of 600 ms leaves 400
    // ms for the second, however many bytes went out in between.
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        // The time is checked only after a write was turned away, so a timeoutMs of 0 still sends
        // what the line takes at once.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    }
    return done;
}

bool Port::SetBreak(bool on) {
    if (fd_ < 0) return false;
    return ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0;
}

bool Port::SendBreak(uint32_t ms, clock::Clock& clock) {
    if (!SetBreak(true)) return false;
    clock.Sleep(ms);
    // The result is that of the release, so false here can mean that the line is still held in the
    // break.
    return SetBreak(false);
}

bool Port::Discard(Purge what) {
    if (fd_ < 0) return false;
    const int queue = what == Purge::kInput ? TCIFLUSH : what == Purge::kOutput ? TCOFLUSH : TCIOFLUSH;
    return ::tcflush(fd_, queue) == 0;
}

// Counts 11 bits a byte, enough for a start bit, 8 data bits, parity and one stop bit. 960 bytes
// at 9600 baud give 1100 ms, so 2100 with the slack. A rate of 0 counts as 9600, the result is
// capped at 60000, and the 64-bit product keeps large sizes from wrapping at 32 bits.
uint32_t WriteTimeoutFor(size_t bytes, uint32_t baudRate) {
    const uint64_t bitsPerSecond = baudRate ? baudRate : 9600;
    const uint64_t ms = (static_cast<uint64_t>(bytes) * 11 * 1000) / bitsPerSecond;
    return static_cast<uint32_t>(std::min<uint64_t>(ms + 1000, 60000));
}

}  // namespace velmora::serial
