#include "tools/simulator/ensemble_source.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "link/codec/ensemble_codec.h"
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

namespace {

// Number and clock (seconds) of a whole frame; nothing for what is not an ensemble with both.
std::optional<std::pair<uint32_t, double>> Identity(const std::vector<uint8_t>& frame) {
    if (!HasValidLayout(frame)) return std::nullopt;
    const auto number = EnsembleNumberOf(frame);
    const auto time = EnsembleTimeOf(frame);
    if (!number || !time) return std::nullopt;
    return std::pair{*number, EnsembleClockSeconds(*time)};
}

}  // namespace

RecordedEnsembles::RecordedEnsembles(std::vector<std::vector<uint8_t>> ensembles, bool loop)
    : ensembles_(std::move(ensembles)), loop_(loop) {
    std::optional<std::pair<uint32_t, double>> first, last;
    double forward = 0.0;  // the steps of the recording's clock that go forward by less than an hour
    size_t steps = 0;
    for (const auto& frame : ensembles_) {
        const auto id = Identity(frame);
        if (!id) continue;
        if (last && id->second > last->second && id->second - last->second < 3600.0) {
            forward += id->second - last->second;
            ++steps;
        }
        if (!first) first = id;
        last = id;
    }
    if (!first) return;
    // A pass begins where the one before ended, one number and one ping interval (the recording's
    // mean, its own clock jumps left out) on; wrapping arithmetic serves numbers that go back within
    // the recording.
    numberStep_ = last->first - first->first + 1;
    secondsStep_ = last->second - first->second + (steps > 0 ? forward / static_cast<double>(steps) : 1.0);
}

std::optional<std::vector<uint8_t>> RecordedEnsembles::Next() {
    if (ensembles_.empty()) return std::nullopt;
    if (next_ == ensembles_.size()) {
        if (!loop_) return std::nullopt;
        next_ = 0;
        ++pass_;
    }
    std::vector<uint8_t> frame = ensembles_[next_++];
    if (pass_ == 0) return frame;
    if (const auto id = Identity(frame)) {
        SetEnsembleNumber(frame, (id->first + pass_ * numberStep_) & 0xFFFFFF);
        SetEnsembleTime(frame, EnsembleClockAt(id->second + pass_ * secondsStep_));
    }
    return frame;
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
