// Message boxes and modal dialogs from any thread.
//
// MessageBox shows the system's message box with its buttons, icon and default button, blocks its
// caller until the operator answers and returns the answer (IDOK, IDYES, ...). From a worker
// thread the box runs on the GUI thread while the worker waits: the worker must hold no lock that
// the GUI thread may need. Tests script the answers with a responder instead of an operator.
#pragma once

#include "platform/handles/handle_table.h"
#include "platform/ui/application.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class QDialog;
class QWidget;

namespace velmora::ui {

// Button sets (low 4 bits of the type).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFBUTTON4 = 0x300;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
// Modality and placement flags are accepted; every box is modal to its owner (or the application).
inline constexpr uint32_t MB_APPLMODAL = 0x0000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Owner value: the window that is active when the box opens.
inline constexpr Handle32 kActiveWindow = 0xFFFFFFFFu;

enum class MessageBoxIcon { None, Stop, Question, Exclamation, Information };

// What a box shows, as a responder sees it.
struct MessageBoxRequest {
    Handle32 owner = 0;
    std::u16string text;
    std::u16string caption;
    uint32_t type = MB_OK;
    std::vector<int> buttons;  // the answers the buttons give, in display order
    int defaultAnswer = IDOK;  // the answer of the default button
    int escapeAnswer = IDOK;   // what closing the box (Escape) answers
    MessageBoxIcon icon = MessageBoxIcon::None;
};

// Shows a message box and returns the answer; 0 when no box can be shown (no GUI thread). owner is
// a window handle, 0 for none or kActiveWindow. Any thread; the caller blocks.
int MessageBox(Handle32 owner, std::u16string_view text, std::u16string_view caption, uint32_t type);

// The buttons, default, escape answer and icon of a type (what the box will show).
MessageBoxRequest DescribeMessageBox(uint32_t type);

// A responder answers boxes in place of the operator; it runs on the GUI thread with the box built
// and returns the answer of one of the box's buttons, kPressDefault to press the default button or
// kPressEscape to close the box. An answer the box does not offer counts as kPressEscape.
inline constexpr int kPressDefault = 0;
inline constexpr int kPressEscape = -1;
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
// Installs a responder (an empty one restores the operator); returns the previous one.
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// Test helper: answers boxes from a script (the default button once the script is used up) and
// records every box it saw. Installs itself for its lifetime.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(std::initializer_list<int> answers = {});
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void Push(int answer);
    std::vector<MessageBoxRequest> Seen() const;

private:
    int Answer(const MessageBoxRequest& request);
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<MessageBoxRequest> seen_;
    MessageBoxResponder previous_;
};

// Runs a modal dialog on the GUI thread and returns its result code (QDialog::Accepted,
// Rejected, or what done() was given). A dialog responder, when installed, is given the dialog in
// place of the operator: it may fill the fields and returns the result code.
int ExecDialog(QDialog& dialog);
using DialogResponder = std::function<int(QDialog&)>;
DialogResponder SetDialogResponder(DialogResponder responder);

// The window a box or dialog is owned by: the window of the handle, the active window for
// kActiveWindow, null for 0 or a window that is gone. GUI thread.
QWidget* OwnerWindow(Handle32 owner);

// What RunModal answers when no dialog could be shown (no GUI thread, or build made none).
inline constexpr int kDialogNotShown = -1;

// Runs a modal dialog from any thread, the way the station flow runs its dialogs: the caller fills
// the input fields, the dialog runs over its owner, the caller reads the result and the output
// fields. build(parent) makes the dialog (a std::unique_ptr to a QDialog or a subclass; parent is
// OwnerWindow(owner)) and fills it; the dialog runs through ExecDialog (so a test's dialog
// responder answers it); done(dialog, result) reads it before it goes. build and done run on the
// GUI thread; from any other thread the caller waits meanwhile and must hold no lock. Returns the
// dialog's result code, or kDialogNotShown.
template <typename Build, typename Done>
int RunModal(Handle32 owner, Build&& build, Done&& done);
template <typename Build>
int RunModal(Handle32 owner, Build&& build) {
    return RunModal(owner, std::forward<Build>(build), [](auto&, int) {});
}

template <typename Build, typename Done>
int RunModal(Handle32 owner, Build&& build, Done&& done) {
    const auto result = Invoke([&]() -> int {
        auto dialog = build(OwnerWindow(owner));
        if (!dialog) return kDialogNotShown;
        const int answer = ExecDialog(*dialog);
        done(*dialog, answer);
        return answer;
    });
    return result.value_or(kDialogNotShown);
}

}  // namespace velmora::ui
