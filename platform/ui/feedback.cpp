#include "platform/ui/feedback.h"

#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/failures.h"
#include "platform/ui/message_box.h"
#include "platform/ui/sound_files.h"

#include <canberra.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>

#include <atomic>
#include <mutex>
#include <string>

namespace velmora::ui {
namespace {

// The system's sound service (libcanberra: PulseAudio or ALSA, whichever the machine has).
class SystemSoundOutput : public SoundOutput {
public:
    SystemSoundOutput() {
        created_ = ca_context_create(&context_);
        if (created_ != CA_SUCCESS) {
            context_ = nullptr;
            return;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Velmora", CA_PROP_APPLICATION_ID, "velmora",
                                nullptr);
        opened_ = ca_context_open(context_);
    }
    ~SystemSoundOutput() override {
        if (context_) ca_context_destroy(context_);
    }
    SystemSoundOutput(const SystemSoundOutput&) = delete;
    SystemSoundOutput& operator=(const SystemSoundOutput&) = delete;

    bool Play(const std::string& path, std::string& why) override {
        // Which step failed says what is missing: the sound service (or any device behind it), or
        // this one file.
        if (!context_) {
            why = "the sound service cannot be used" + Reason(created_);
            return false;
        }
        if (opened_ != CA_SUCCESS) {
            why = "no sound device or sound service answers" + Reason(opened_);
            return false;
        }
        const int played = ca_context_play(context_, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
        if (played == CA_SUCCESS) return true;
        why = path + " cannot be played" + Reason(played);
        return false;
    }

private:
    static std::string Reason(int code) {
        return " (libcanberra error " + std::to_string(code) + ": " + ca_strerror(code) + ")";
    }

    ca_context* context_ = nullptr;
    int created_ = CA_SUCCESS;
    int opened_ = CA_ERROR_NOTAVAILABLE;
};

std::mutex g_soundMutex;
SoundObserver g_soundObserver;          // guarded by g_soundMutex
std::unique_ptr<SoundOutput> g_output;  // guarded by g_soundMutex; made at the first sound
std::atomic<bool> g_silenceReported{false};

void Emit(Sound sound) {
    SoundObserver observer;
    {
        std::lock_guard lock(g_soundMutex);
        observer = g_soundObserver;
    }
    if (observer) observer(sound);
    const std::string path = SoundFolderPath() + "/" + std::string(SoundFileFor(sound));
    std::string why;
    bool played = false;
    {
        std::lock_guard lock(g_soundMutex);
        if (!g_output) g_output = std::make_unique<SystemSoundOutput>();
        played = g_output->Play(path, why);
    }
    if (played) return;
    // No sound device (or no sound file): the system's beep is all there is. Said once.
    Post([] { QApplication::beep(); });
    if (!g_silenceReported.exchange(true))
        ReportFailure({FailureKind::kSoundUnavailable, 0,
                       text::FromUtf8("the alarms cannot be played: " + why + "; they sound as the system beep")});
}

// The wait cursor's state, GUI thread only: how many ask for it, and how many questions to the
// operator are open (a box waits for a tap: it shows the normal cursor, whatever runs behind it).
int g_waitRequests = 0;
int g_openQuestions = 0;
bool g_waitShown = false;

void ApplyWaitCursor() {
    const bool wanted = g_waitRequests > 0 && g_openQuestions == 0;
    if (wanted == g_waitShown) return;
    g_waitShown = wanted;
    if (wanted) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else QApplication::restoreOverrideCursor();
}

}  // namespace

WaitCursor::WaitCursor() { ShowWaitCursor(); }
WaitCursor::~WaitCursor() { RestoreCursor(); }

void ShowWaitCursor() {
    RunOnGui([] {
        ++g_waitRequests;
        ApplyWaitCursor();
    });
}

void RestoreCursor() {
    RunOnGui([] {
        if (g_waitRequests > 0) --g_waitRequests;
        ApplyWaitCursor();
    });
}

NormalCursorWhileAsking::NormalCursorWhileAsking() {
    RequireGuiThread("NormalCursorWhileAsking");
    ++g_openQuestions;
    ApplyWaitCursor();
}

NormalCursorWhileAsking::~NormalCursorWhileAsking() {
    --g_openQuestions;
    ApplyWaitCursor();
}

bool IsWaitCursorShown() {
    RequireGuiThread("IsWaitCursorShown");
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

std::string_view SoundFileFor(const Sound& sound) {
    if (!sound.name.empty()) {
        // The named sounds and the file each plays; any other name beeps.
        struct SNamedSound {
            std::u16string_view name;
            std::string_view file;
        };
        static constexpr SNamedSound kNamedSounds[] = {
            {u"Laser", kSoundCommunicationLost},   {u"Alarm1", kSoundStationLost},
            {u"Online", kSoundEnsemblesMissing},   {u"Quietest", kSoundShortGap},
            {u"Voicbeep", kSoundEnsembleReceived},
        };
        for (const SNamedSound& named : kNamedSounds)
            if (named.name == sound.name) return named.file;
        return kSoundBeep;
    }
    const bool simple = sound.beepType == 0xFFFFFFFFu;
    return !simple && (sound.beepType & MB_ICONMASK) == MB_ICONHAND ? kSoundEdgeEnsemble : kSoundBeep;
}

std::unique_ptr<SoundOutput> SetSoundOutput(std::unique_ptr<SoundOutput> output) {
    std::lock_guard lock(g_soundMutex);
    std::swap(g_output, output);
    g_silenceReported = false;  // the new output's silence is told once again
    return output;
}

std::string SoundFolderPath() {
    static const std::string folder = [] {
        const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(".");
        return program.toStdString() + "/" + std::string(kSoundFolder);
    }();
    return folder;
}

void PlaySound(std::u16string_view name) { Emit(Sound{std::u16string(name), 0}); }

void MessageBeep(uint32_t type) { Emit(Sound{{}, type}); }

SoundObserver SetSoundObserver(SoundObserver observer) {
    std::lock_guard lock(g_soundMutex);
    std::swap(g_soundObserver, observer);
    return observer;
}

}  // namespace velmora::ui
