// The alarm sounds: each alarm its own sound file, played through the sound output; without a
// sound device the system beeps and the error log says so once.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/sound_files.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/support/test_support.h"

namespace velmora::ui {
namespace {

// The sound service as a test sees it: what it was asked to play, on a machine with or without a
// sound device.
class RecordedOutput : public SoundOutput {
public:
    RecordedOutput(std::vector<std::string>& played, bool device) : played_(played), device_(device) {}
    bool Play(const std::string& path, std::string& why) override {
        played_.push_back(path);
        if (!device_) why = "no sound device";
        return device_;
    }

private:
    std::vector<std::string>& played_;
    bool device_;
};

struct PlayerWith {
    std::vector<std::string> played;
    std::unique_ptr<SoundOutput> previous;
    explicit PlayerWith(bool device) { previous = SetSoundOutput(std::make_unique<RecordedOutput>(played, device)); }
    ~PlayerWith() { SetSoundOutput(std::move(previous)); }
};

std::string InFolder(std::string_view file) { return SoundFolderPath() + "/" + std::string(file); }

TEST(Sounds, EachAlarmPlaysASoundFileOfItsOwn) {
    struct Case {
        const char16_t* name;  // a named sound, or a beep of beepType
        uint32_t beepType;
        std::string_view file;
    };
    const Case cases[] = {
        {u"Laser", 0, kSoundCommunicationLost},       // the link is lost (moving boat)
        {u"Alarm1", 0, kSoundStationLost},            // the link is lost (section by section)
        {u"Online", 0, kSoundEnsemblesMissing},       // several ensembles missing, a bad edge ensemble
        {u"Quietest", 0, kSoundShortGap},             // a short gap
        {u"Voicbeep", 0, kSoundEnsembleReceived},     // an ensemble received
        {nullptr, MB_ICONHAND, kSoundEdgeEnsemble},   // an edge ensemble collected
        {nullptr, 0xFFFFFFFFu, kSoundBeep},           // a refused entry
        {nullptr, MB_ICONEXCLAMATION, kSoundBeep},
        {u"Unknown", 0, kSoundBeep},
    };
    PlayerWith player(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? text::ToUtf8(c.name) : "beep " + std::to_string(c.beepType));
        player.played.clear();
        if (c.name) PlaySound(c.name);
        else MessageBeep(c.beepType);
        ASSERT_EQ(player.played.size(), 1u);
        EXPECT_EQ(player.played[0], InFolder(c.file));
    }
    // The alarms an operator must tell apart sound different.
    std::set<std::string_view> alarms;
    for (const Case& c : cases)
        if (c.file != kSoundBeep) alarms.insert(c.file);
    EXPECT_EQ(alarms.size(), 6u);
}

TEST(Sounds, TheBuildMakesEverySoundFileBesideTheProgram) {
    for (const std::string_view file : kSoundFiles) {
        SCOPED_TRACE(std::string(file));
        std::ifstream in(InFolder(file), std::ios::binary);
        ASSERT_TRUE(in) << InFolder(file);
        std::string header(12, '\0');
        in.read(header.data(), 12);
        EXPECT_EQ(header.substr(0, 4), "RIFF");
        EXPECT_EQ(header.substr(8, 4), "WAVE");
        in.seekg(0, std::ios::end);
        EXPECT_GT(static_cast<long>(in.tellg()), 44 + 100) << "a sound of a few samples only";
    }
}

TEST(Sounds, WithoutASoundDeviceTheSystemBeepsAndTheErrorLogSaysSoOnce) {
    test::TestRoot root(false);
    test::FakeErrorManager errors;
    PlayerWith player(false);
    PlaySound(u"Laser");
    PlaySound(u"Voicbeep");
    MessageBeep(MB_ICONHAND);
    QCoreApplication::processEvents();  // the beeps in place of the sounds
    EXPECT_EQ(player.played.size(), 3u) << "each sound is tried: a device may come back";
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string message = text::ToUtf8(reports[0].message);
    EXPECT_NE(message.find("no sound device"), std::string::npos) << message;
    EXPECT_NE(message.find("system beep"), std::string::npos) << message;
}

}  // namespace
}  // namespace velmora::ui
