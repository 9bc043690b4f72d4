// The wait cursor and sounds, from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::ui {

// Shows the wait cursor for its lifetime; nests. Any thread: on the GUI thread it shows at once
// (long work there blocks the event loop), elsewhere it is posted. It is the application's cursor,
// but never over a question to the operator (below).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
void ShowWaitCursor();
void RestoreCursor();  // undoes one ShowWaitCursor
// GUI thread: whether the wait cursor is showing.
bool IsWaitCursorShown();
// While a message box or a dialog waits for the operator, the cursor is the normal one (the wait
// cursor comes back after it when the work goes on). GUI thread; message boxes and modal dialogs
// shown through this layer hold one.
class NormalCursorWhileAsking {
public:
    NormalCursorWhileAsking();
    ~NormalCursorWhileAsking();
    NormalCursorWhileAsking(const NormalCursorWhileAsking&) = delete;
    NormalCursorWhileAsking& operator=(const NormalCursorWhileAsking&) = delete;
};

// A named sound ("Laser", "Online", "Quietest", "Voicbeep", "Alarm1"), played without waiting,
// any thread. Each alarm has a sound file of its own (sound_files.h); without a sound device the
// system beeps instead, and the error log says so once.
void PlaySound(std::u16string_view name);
// The message beep of a message-box type (MB_ICONHAND...), or the simple beep for 0xFFFFFFFF.
void MessageBeep(uint32_t type);

// Observes the sounds asked for (tests); name is empty for a message beep. Returns the previous.
struct Sound {
    std::u16string name;
    uint32_t beepType = 0;
};
using SoundObserver = std::function<void(const Sound&)>;
SoundObserver SetSoundObserver(SoundObserver observer);

// The sound file (a name of sound_files.h) that a sound plays.
std::string_view SoundFileFor(const Sound& sound);

// Where the sounds go. Play starts a file and returns at once; false when it cannot be played, with
// why as a clause that names what is missing (no sound device, that one file) and the service's own
// code and text. The program plays through the system's sound service.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual bool Play(const std::string& path, std::string& why) = 0;
};
// Puts another output in place (tests); returns the one before. Any thread.
std::unique_ptr<SoundOutput> SetSoundOutput(std::unique_ptr<SoundOutput> output);
// The folder the sound files are played from: sounds/ beside the program.
std::string SoundFolderPath();

}  // namespace velmora::ui
