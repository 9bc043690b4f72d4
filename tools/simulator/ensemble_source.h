// Where the simulator's ensembles come from: the intact ensembles of a recorded raw file, played
// in a loop, or synthetic ensembles with rising numbers and times.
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
};

class SyntheticEnsembles final : public EnsembleSource {
public:
    explicit SyntheticEnsembles(EnsembleSpec spec = {});
    std::optional<std::vector<uint8_t>> Next() override;

private:
    EnsembleSpec spec_;
};

}  // namespace velmora::simulator
