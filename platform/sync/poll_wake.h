// A wake-up that a thread waiting in poll() counts among its descriptors: once Set (from any
// thread) the descriptor reads as ready, and stays so until Clear. A wait that includes it can
// wait as long as its line is quiet and still end at once when it is told to.
#pragma once

namespace velmora::sync {

class PollWake {
public:
    PollWake();
    ~PollWake();
    PollWake(const PollWake&) = delete;
    PollWake& operator=(const PollWake&) = delete;

    // The descriptor to poll for reading; -1 when the system gave none (a wait then ends only by
    // its time limit).
    int Descriptor() const { return fd_; }
    void Set();
    void Clear();
    bool IsSet() const;

private:
    int fd_ = -1;
};

}  // namespace velmora::sync
