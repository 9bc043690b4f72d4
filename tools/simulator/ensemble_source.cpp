#include "tools/simulator/ensemble_source.h"

#include <fstream>
#include <iterator>

#include "link/codec/ensemble_framer.h"

namespace velmora::simulator {

std::vector<std::vector<uint8_t>> IntactEnsembles(const std::vector<uint8_t>& recording) {
    std::vector<std::vector<uint8_t>> out;
    CEnsembleBuffer buffer;
    CEnsembleFramer framer(buffer);
    std::span<const uint8_t> input(recording);
    for (;;) {
        const auto result = framer.Feed(input);
        input = {};
        if (result.empty()) break;
        if (result.size() >= 2 && result[0] == 0x7F && result[1] == 0x7F) out.emplace_back(result.begin(), result.end());
    }
    return out;
}

std::unique_ptr<RecordedEnsembles> RecordedEnsembles::Load(const std::filesystem::path& file, bool loop,
                                                           std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return nullptr;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto ensembles = IntactEnsembles(bytes);
    if (ensembles.empty()) {
        if (error) *error = file.string() + " holds no intact ensemble";
        return nullptr;
    }
    return std::make_unique<RecordedEnsembles>(std::move(ensembles), loop);
}

RecordedEnsembles::RecordedEnsembles(std::vector<std::vector<uint8_t>> ensembles, bool loop)
    : ensembles_(std::move(ensembles)), loop_(loop) {}

std::optional<std::vector<uint8_t>> RecordedEnsembles::Next() {
    if (ensembles_.empty()) return std::nullopt;
    if (next_ == ensembles_.size()) {
        if (!loop_) return std::nullopt;
        next_ = 0;
    }
    return ensembles_[next_++];
}

SyntheticEnsembles::SyntheticEnsembles(EnsembleSpec spec) : spec_(std::move(spec)) {}

std::optional<std::vector<uint8_t>> SyntheticEnsembles::Next() {
    auto frame = BuildEnsemble(spec_);
    spec_.number = (spec_.number + 1) & 0xFFFFFF;
    // One ping group per second of instrument time.
    auto& t = spec_.time;
    if (++t.Second == 60) {
        t.Second = 0;
        if (++t.Minute == 60) {
            t.Minute = 0;
            t.Hour = static_cast<uint8_t>((t.Hour + 1) % 24);
        }
    }
    return frame;
}

}  // namespace velmora::simulator
