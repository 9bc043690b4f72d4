// Where the simulator's ensembles come from: the intact ensembles of a recorded raw file, played
// once or in a loop that goes on with the numbers and the clock, or synthetic ensembles with rising
// numbers and times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/codec/ensemble_builder.h"

namespace velmora::simulator {

class EnsembleSource {
public:
    virtual ~EnsembleSource() = default;
    // The next ensemble (a whole frame), or nothing when the source is exhausted.
    virtual std::optional<std::vector<uint8_t>> Next() = 0;
};

// The intact ensembles of a recording, as the framer finds them (damaged frames, foreign frames
// and a cut-off tail are left out), in file order.
std::vector<std::vector<uint8_t>> IntactEnsembles(const std::vector<uint8_t>& recording);

// A recording's ensembles in file order. In a loop each pass goes on as an instrument that kept
// pinging would: it begins one number and one ping interval after the pass before ended (numbers and
// clock moved on by the recording's span), so that a transect across the seam sees no number or time
// go back; what the recording does within itself, each pass does again.
class RecordedEnsembles final : public EnsembleSource {
public:
    // Nothing when the file cannot be read or holds no intact ensemble (the reason in *error).
    static std::unique_ptr<RecordedEnsembles> Load(const std::filesystem::path& file, bool loop,
                                                   std::string* error = nullptr);
    RecordedEnsembles(std::vector<std::vector<uint8_t>> ensembles, bool loop);

    std::optional<std::vector<uint8_t>> Next() override;
    size_t Count() const { return ensembles_.size(); }

private:
    std::vector<std::vector<uint8_t>> ensembles_;
    bool loop_;
    size_t next_ = 0;
    uint32_t pass_ = 0;          // passes completed
    uint32_t numberStep_ = 0;    // a pass moves the numbers on by this much (modulo 2^32)
    double secondsStep_ = 0.0;   // and the clock by this much
};

class SyntheticEnsembles final : public EnsembleSource {
public:
    explicit SyntheticEnsembles(EnsembleSpec spec = {});
    std::optional<std::vector<uint8_t>> Next() override;

private:
    EnsembleSpec spec_;
};

}  // namespace velmora::simulator
