#include "tools/simulator/pty_simulator.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "link/codec/ensemble_builder.h"
#include "link/codec/ensemble_framer.h"

namespace velmora::simulator {

std::unique_ptr<PtySimulator> PtySimulator::Start(InstrumentOptions instrument, StreamOptions stream,
                                                  std::unique_ptr<EnsembleSource> source, std::string* error,
                                                  clock::Clock& clock) {
    auto pty = serial::PseudoTerminal::Create(error);
    if (!pty) return nullptr;
    std::unique_ptr<PtySimulator> sim(
        new PtySimulator(std::move(*pty), std::move(instrument), stream, std::move(source), clock));
    if (sim->wake_ < 0) {
        if (error) *error = "cannot create the simulator's wake-up descriptor";
        return nullptr;
    }
    sim->thread_ = std::make_unique<sync::Thread>([s = sim.get()] { s->Run(); }, sync::Thread::Start::kRunning,
                                                  "simulator");
    return sim;
}

PtySimulator::PtySimulator(serial::PseudoTerminal pty, InstrumentOptions instrument, StreamOptions stream,
                           std::unique_ptr<EnsembleSource> source, clock::Clock& clock)
    : pty_(std::move(pty)),
      devicePath_(pty_.SlavePath()),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      model_(std::move(instrument), clock),
      stream_(stream),
      source_(std::move(source)),
      noise_(stream.seed) {}

PtySimulator::~PtySimulator() {
    stop_ = true;
    Wake();
    if (thread_) thread_->Join();
    if (wake_ >= 0) ::close(wake_);
}

void PtySimulator::Wake() {
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    }
}

void PtySimulator::SetPingInterval(uint32_t ms) {
    std::lock_guard lock(mutex_);
    stream_.pingIntervalMs = ms;
    nextPing_ = Steady::now();
    Wake();
}

void PtySimulator::SetNoise(size_t bytes, bool holdsSyncBytes) {
    std::lock_guard lock(mutex_);
    stream_.noiseBytes = bytes;
    stream_.noiseHoldsSyncBytes = holdsSyncBytes;
}

void PtySimulator::DropNext(uint32_t n) {
    std::lock_guard lock(mutex_);
    dropNext_ += n;
}

void PtySimulator::CorruptNext(uint32_t n) {
    std::lock_guard lock(mutex_);
    corruptNext_ += n;
}

void PtySimulator::StillNext(uint32_t n) {
    std::lock_guard lock(mutex_);
    stillNext_ = n;
}

void PtySimulator::Pause(uint32_t ms) {
    std::lock_guard lock(mutex_);
    pausedUntil_ = Steady::now() + std::chrono::milliseconds(ms);
    Wake();
}

void PtySimulator::HangUp() {
    hangUp_ = true;
    Wake();
}

void PtySimulator::Refuse(std::string command) {
    std::lock_guard lock(mutex_);
    model_.Refuse(std::move(command));
}

void PtySimulator::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    model_.SetSilent(silent);
}

void PtySimulator::StartPinging() {
    std::lock_guard lock(mutex_);
    model_.StartPinging();
    Wake();
}

void PtySimulator::Send(std::string bytes) {
    std::lock_guard lock(mutex_);
    pending_ += bytes;
    streamQueued_ += bytes.size();
    Wake();
}

void PtySimulator::OnEnsembleSent(std::function<void(uint64_t)> hook) {
    OnEnsembleNumberSent(hook ? [hook = std::move(hook)](uint64_t count, uint32_t) { hook(count); }
                              : std::function<void(uint64_t, uint32_t)>());
}

void PtySimulator::OnEnsembleNumberSent(std::function<void(uint64_t, uint32_t)> hook) {
    std::lock_guard lock(mutex_);
    sentHook_ = std::move(hook);
}

void PtySimulator::GateEnsembles(std::function<bool(uint64_t)> allow) {
    std::lock_guard lock(mutex_);
    gate_ = std::move(allow);
    Wake();
}

void PtySimulator::NakNextStore() { NakNext(compass::KCM_FRM_STORE); }

void PtySimulator::NakNext(uint8_t requestType) {
    WithCompass([&](CompassSensor& sensor) { sensor.NakNext(requestType); });
}

void PtySimulator::SetCompassRotation(CompassRotation rotation) {
    WithCompass([&](CompassSensor& sensor) { sensor.SetRotation(std::move(rotation)); });
}

void PtySimulator::WithCompass(const std::function<void(CompassSensor&)>& use) {
    std::lock_guard lock(mutex_);
    if (auto* sensor = model_.Compass()) use(*sensor);
}

bool PtySimulator::OnSensorLine() const {
    std::lock_guard lock(mutex_);
    return model_.OnSensorLine();
}

bool PtySimulator::Pinging() const {
    std::lock_guard lock(mutex_);
    return model_.Pinging();
}

std::vector<std::string> PtySimulator::Commands() const {
    std::lock_guard lock(mutex_);
    return model_.Commands();
}

uint32_t PtySimulator::WakeUps() const {
    std::lock_guard lock(mutex_);
    return model_.WakeUps();
}

bool PtySimulator::WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs) {
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Called with the lock held.
void PtySimulator::ProduceEnsemble(Steady::time_point now) {
    const uint32_t interval = stream_.pingIntervalMs;
    nextPing_ = (nextPing_ + std::chrono::milliseconds(interval) < now) ? now + std::chrono::milliseconds(interval)
                                                                         : nextPing_ + std::chrono::milliseconds(interval);
    if (!source_) return;
    auto frame = source_->Next();
    if (!frame) return;
    // Numbered as the instrument counts the pings of this start, also a ping the line will lose.
    if (stream_.renumber) SetEnsembleNumber(*frame, nextNumber_++ & 0xFFFFFF);
    if (stillNext_ > 0) {
        --stillNext_;
        SetStillWater(*frame);
    }
    ++produced_;
    if (dropNext_ > 0 || (stream_.dropEvery > 0 && produced_ % stream_.dropEvery == 0)) {
        if (dropNext_ > 0) --dropNext_;
        ++dropped_;
        return;
    }
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t i = 0; i < stream_.noiseBytes; ++i) {
        int b = byte(noise_);
        while (!stream_.noiseHoldsSyncBytes && b == 0x7F) b = byte(noise_);
        pending_ += static_cast<char>(b);
    }
    const uint32_t number = EnsembleNumberOf(*frame).value_or(0);
    if (corruptNext_ > 0 && !frame->empty()) {
        --corruptNext_;
        // One bit changes, never into 0x7F (the first byte of a frame): the damage starts no false frame.
        uint8_t& hit = (*frame)[frame->size() / 2];
        hit ^= (hit ^ 0x01) == 0x7F ? 0x02 : 0x01;
    }
    pending_.append(reinterpret_cast<const char*>(frame->data()), frame->size());
    streamQueued_ += stream_.noiseBytes + frame->size();
    ensembleEnds_.push_back({streamQueued_, number});
}

// Called with the lock held: writes what the line takes now and counts finished ensembles.
void PtySimulator::Flush() {
    while (!pending_.empty()) {
        const ssize_t n = ::write(pty_.MasterDescriptor(), pending_.data(), pending_.size());
        if (n <= 0) break;
        pending_.erase(0, static_cast<size_t>(n));
        streamWritten_ += static_cast<uint64_t>(n);
    }
    while (!ensembleEnds_.empty() && ensembleEnds_.front().offset <= streamWritten_) {
        const uint32_t number = ensembleEnds_.front().number;
        ensembleEnds_.pop_front();
        const uint64_t count = ++sent_;
        if (sentHook_) sentHook_(count, number);
    }
}

void PtySimulator::Run() {
    char buffer[4096];
    while (!stop_) {
        if (hangUp_) {
            std::lock_guard lock(mutex_);
            pty_.HangUp();
            model_.StopPinging();
            hungUp_ = true;
            return;
        }
        int timeout = 100;
        short events = POLLIN;
        {
            std::lock_guard lock(mutex_);
            const auto now = Steady::now();
            const bool paused = now < pausedUntil_;
            if (paused) {
                timeout = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(pausedUntil_ - now).count()) + 1;
            } else if (!pending_.empty()) {
                events |= POLLOUT;
            } else if (promptHeld_) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(promptAt_ - now).count();
                timeout = static_cast<int>(std::clamp<long long>(wait + 1, 0, 100));
            } else if (model_.Pinging()) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing_ - now).count();
                timeout = static_cast<int>(std::clamp<long long>(wait, 0, 100));
            }
        }
        pollfd fds[2] = {{pty_.MasterDescriptor(), events, 0}, {wake_, POLLIN, 0}};
        ::poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(wake_, &count, sizeof count);
        }

        std::lock_guard lock(mutex_);
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(pty_.MasterDescriptor(), buffer, sizeof buffer);
            if (n > 0) {
                auto answer = model_.Receive(std::string_view(buffer, static_cast<size_t>(n)));
                if (model_.TakeWakeUpPrompt() && model_.Options().wakeUpPromptGapMs > 0) {
                    // The banner now, its prompt after the gap.
                    answer.pop_back();
                    promptHeld_ = true;
                    promptAt_ = Steady::now() + std::chrono::milliseconds(model_.Options().wakeUpPromptGapMs);
                }
                pending_ += answer;
                streamQueued_ += answer.size();
            }
        }
        const auto now = Steady::now();
        if (now < pausedUntil_) continue;
        if (promptHeld_ && pending_.empty() && now >= promptAt_) {
            promptHeld_ = false;
            pending_ += '>';
            ++streamQueued_;
        }
        const bool pinging = model_.Pinging();
        if (pinging && !wasPinging_) {
            nextPing_ = now + std::chrono::milliseconds(stream_.pingIntervalMs);
            nextNumber_ = 1;
        }
        wasPinging_ = pinging;
        if (pinging && pending_.empty() && now >= nextPing_) {
            if (!gate_ || gate_(produced_)) ProduceEnsemble(now);
            else nextPing_ = now + std::chrono::milliseconds(std::max<uint32_t>(stream_.pingIntervalMs, 1));
        }
        Flush();
    }
}

}  // namespace velmora::simulator
