// velmora-make-sounds FOLDER: writes the program's alarm sounds into FOLDER as WAV files (16-bit
// mono PCM, 22050 Hz), made from tones here so that nothing outside the project is needed. Each
// kind of alarm has its own shape: the urgent ones loud, long and falling, the routine ones short
// and soft.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/sound_files.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A tone gliding from one frequency to another at a loudness (0 to 1), with short fades so that
// it does not click; silence where the frequency is 0.
struct Tone {
    double from, to, seconds, loudness;
};

std::vector<int16_t> Render(const std::vector<Tone>& tones) {
    std::vector<int16_t> samples;
    double phase = 0.0;
    for (const Tone& t : tones) {
        const int count = static_cast<int>(t.seconds * kRate);
        const int fade = std::min(count / 4, kRate / 200);
        for (int i = 0; i < count; ++i) {
            const double f = t.from + (t.to - t.from) * i / std::max(1, count - 1);
            phase += 2.0 * kPi * f / kRate;
            double envelope = t.loudness;
            if (i < fade) envelope *= static_cast<double>(i) / fade;
            if (count - 1 - i < fade) envelope *= static_cast<double>(count - 1 - i) / fade;
            samples.push_back(static_cast<int16_t>(t.from > 0.0 ? 32000.0 * envelope * std::sin(phase) : 0.0));
        }
    }
    return samples;
}

std::vector<Tone> Shape(std::string_view file) {
    using namespace velmora::ui;
    if (file == kSoundCommunicationLost)  // three loud falling sweeps
        return {{1800, 400, 0.3, 0.9}, {0, 0, 0.08, 0}, {1800, 400, 0.3, 0.9}, {0, 0, 0.08, 0}, {1800, 400, 0.3, 0.9}};
    if (file == kSoundStationLost)  // a two-tone siren
        return {{950, 950, 0.15, 0.9}, {650, 650, 0.15, 0.9}, {950, 950, 0.15, 0.9},
                {650, 650, 0.15, 0.9}, {950, 950, 0.15, 0.9}, {650, 650, 0.15, 0.9}};
    if (file == kSoundEnsemblesMissing)  // two firm mid beeps
        return {{700, 700, 0.12, 0.7}, {0, 0, 0.08, 0}, {700, 700, 0.12, 0.7}};
    if (file == kSoundShortGap)  // one soft low beep
        return {{440, 440, 0.1, 0.35}};
    if (file == kSoundEnsembleReceived)  // a short soft tick
        return {{1500, 1500, 0.035, 0.25}};
    if (file == kSoundEdgeEnsemble)  // a rising chirp
        return {{1000, 1350, 0.14, 0.6}};
    return {{800, 800, 0.08, 0.5}};  // the plain beep
}

void Put16(std::ofstream& out, uint16_t v) { out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); }
void Put32(std::ofstream& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

bool Write(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, bytes);
    for (const int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-make-sounds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const std::string_view file : velmora::ui::kSoundFiles) {
        if (!Write(folder / std::string(file), Render(Shape(file)))) {
            std::fprintf(stderr, "velmora-make-sounds: cannot write %s\n", (folder / std::string(file)).c_str());
            return 1;
        }
    }
    return 0;
}
