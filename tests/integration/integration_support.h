// What the integration tests share: the ensembles of a real recording, an ensemble renumbered as
// an instrument numbers a new run of pings, a reader that follows a bounded result list by the
// store's running message identifiers, and the number of threads of the process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/store/memory_manager.h"
#include "link/codec/codec_types.h"
#include "link/codec/ensemble_buffer.h"
#include "link/codec/ensemble_codec.h"
#include "tests/support/test_support.h"

namespace velmora::test {

using Frame = std::vector<uint8_t>;

// The verified ensembles of a recording, in file order (the framer's status records left out), or
// nothing when the recordings are absent.
inline std::optional<std::vector<Frame>> RecordedEnsembles(const std::string& name) {
    const auto path = Recording(name);
    if (!path) return std::nullopt;
    std::ifstream file(*path, std::ios::binary);
    const Frame data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CEnsembleCodec framer;
    std::vector<Frame> ensembles;
    for (auto out = framer.VerifyData(data); !out.empty(); out = framer.VerifyData({}))
        if (out[0] != ENSEMBLE_STATUS_ID) ensembles.emplace_back(out.begin(), out.end());
    return ensembles;
}

// Gives an ensemble another number (24 bits, in the variable leader) and the checksum that goes
// with it; every other byte stays as the instrument sent it.
inline bool Renumber(Frame& frame, uint32_t number) {
    if (frame.size() < kFrameHeaderSize || !HasValidLayout(frame)) return false;
    const size_t types = frame[5];
    for (size_t k = 0; k < types; ++k) {
        const size_t at = ReadU16(frame, kFrameHeaderSize + 2 * k);
        if (at + 12 > frame.size() || ReadU16(frame, at) != eVariableLeaderID) continue;
        WriteU16(frame, at + 2, static_cast<uint16_t>(number));
        frame[at + 11] = static_cast<uint8_t>(number >> 16);
        const size_t length = ReadU16(frame, 2);
        WriteU16(frame, length, ByteSum({frame.data(), length}));
        return true;
    }
    return false;
}

// Follows a message list that someone else fills, the way a display reads it while the data
// flow: every call takes the messages added since the last one, by the store's running message
// identifier, and counts those the list had already dropped. Safe to call from one thread while
// other threads read what it collected.
class ListReader {
public:
    explicit ListReader(std::u16string array) : array_(std::move(array)) {}

    void ReadNew(CMemoryManager& store) {
        const ULONG newest = store.GetLastMsgIdentifier(array_.c_str());
        const ULONG held = store.GetSize(array_.c_str());
        std::vector<Frame> fresh;
        uint32_t dropped = 0;
        for (ULONG id = last_ + 1; id <= newest; ++id) {
            const ULONG oldestHeld = newest - held + 1;
            if (id < oldestHeld) {
                ++dropped;
                continue;
            }
            auto message = store.CopyMessage(array_.c_str(), id - oldestHeld);
            if (!message) {
                ++dropped;
                continue;
            }
            fresh.emplace_back(message->m_pData, message->m_pData + message->m_ulSize);
        }
        last_ = newest;
        std::lock_guard lock(mutex_);
        dropped_ += dropped;
        for (auto& m : fresh) messages_.push_back(std::move(m));
        ++reads_;
    }

    size_t Count() const {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }
    uint32_t Dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }
    uint32_t Reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    std::vector<Frame> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    const std::u16string array_;
    ULONG last_ = 0;  // only the reading thread touches it
    mutable std::mutex mutex_;
    std::vector<Frame> messages_;
    uint32_t dropped_ = 0;
    uint32_t reads_ = 0;
};

// The shipped configuration files copied into the device root's Windows folder (`windows`), and
// the process's application manager made and its managers initialised over them, as the program
// starts them.
inline void StartHubOnShippedConfiguration(const std::filesystem::path& windows, com::ComPtr<IAppManager>& hub) {
    std::filesystem::create_directories(windows);
    for (const auto& file : std::filesystem::directory_iterator(SourceDir() / "config"))
        if (file.path().extension() == ".xml") std::filesystem::copy_file(file.path(), windows / file.path().filename());
    ASSERT_EQ(com::CreateInstance(kAppManagerProgId, &hub), S_OK);
    ASSERT_EQ(hub->Create(nullptr, 0, 0), S_OK);
    ASSERT_EQ(hub->InitManagers(0, nullptr), S_OK);
}

// The threads the process runs now.
inline size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace velmora::test
