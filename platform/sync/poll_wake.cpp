/*
 * Turns an eventfd counter into a flag that poll() can watch: Set makes it non-zero, Clear reads
 * it back to zero.
 */
#include "platform/sync/poll_wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace velmora::sync {

PollWake::PollWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PollWake::~PollWake() {
    if (fd_ >= 0) ::close(fd_);
}

void PollWake::Set() {
    if (fd_ < 0) return;
    const uint64_t one = 1;
    // A full counter is set all the same.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void PollWake::Clear() {
    if (fd_ < 0) return;
    uint64_t count = 0;
    // One read empties the whole counter, so three Sets need one Clear; with nothing set it fails
    // with EAGAIN instead of waiting.
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool PollWake::IsSet() const {
    if (fd_ < 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace velmora::sync
