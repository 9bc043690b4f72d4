// Waits (really) for something that another thread does. Only a safety net against a hang: time
// limits of the code under test are driven by a fake clock, never by this wait.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace velmora::test {

inline bool Eventually(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace velmora::test
