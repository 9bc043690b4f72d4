// A pseudo-terminal pair: the slave end behaves as a serial device that a port can open by its
// path; the master end is the other side of the line (the instrument simulator, or a test).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/serial/serial.h"

namespace velmora::serial {

class PseudoTerminal {
public:
    // Opens a new pair. The slave end is set raw and kept open by this object, so that bytes
    // written before a port opens the slave are neither echoed nor lost, and the master does
    // not see a hang-up while a port closes and reopens.
    static std::optional<PseudoTerminal> Create(std::string* error = nullptr);

    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // The device file a port opens ("/dev/pts/N").
    const std::filesystem::path& SlavePath() const { return slavePath_; }
    int MasterDescriptor() const { return master_; }

    // Sends bytes to the slave end's reader; returns how many were taken.
    size_t Write(std::span<const std::byte> bytes, uint32_t timeoutMs = 1000);
    size_t Write(std::string_view bytes, uint32_t timeoutMs = 1000);
    // Takes what the slave end wrote, waiting up to timeoutMs for the first byte.
    ReadResult Read(std::span<std::byte> buffer, uint32_t timeoutMs);
    // Reads until `count` bytes came or timeoutMs passed without a byte.
    std::string ReadSome(size_t count, uint32_t timeoutMs);

    // The slave end's line settings as a port left them.
    std::optional<LineState> SlaveState() const;

    // Hangs the line up: the master end closes, and the slave's readers see the hang-up.
    void HangUp();
    bool IsOpen() const { return master_ >= 0; }

private:
    PseudoTerminal() = default;
    void CloseAll();

    int master_ = -1;
    int slave_ = -1;
    std::filesystem::path slavePath_;
};

}  // namespace velmora::serial
