// Message boxes and modal dialogs from any thread.
//
// MessageBox shows the system's message box with its buttons, icon and default button, blocks its
// caller until the operator answers and returns the answer (IDOK, IDYES, ...). From a worker
// thread the box runs on the GUI thread while the worker waits: the worker must hold no lock that
// the GUI thread may need. Tests script the answers with a responder instead of an operator.
//
// The program's boxes and dialogs take turns: one question is on the screen at a time. A box or
// dialog asked for while another is open waits until that one is closed, in the order asked; one
// identical to a box that is open or waiting (text, caption and buttons) is folded into it and
// takes its answer. A box that the open box or dialog opens itself (its own buttons' work, or a
// helper it waits for) goes over it at once, as a child. The turn goes on as soon as a box is
// closed, whatever its caller does next, and is given back however the caller's call ends.
//   - From a worker the request waits in the GUI thread's queue and the worker waits for its
//     answer (holding no lock); the GUI thread never waits for a worker's box.
//   - On the GUI thread a call that must wait for its turn serves the GUI thread's events meanwhile
//     (the open box included), and then opens its box.
//   - While the program ends nothing new opens: what waits is answered as not shown (a box open
//     then stays until it is answered or its owner closes it).
#pragma once

#include "platform/handles/handle_table.h"
#include "platform/ui/application.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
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

// Runs a modal dialog on the GUI thread, in its turn, and returns its result code (QDialog::Accepted,
// Rejected, or what done() was given; kDialogNotShown while the program ends). A dialog responder,
// when installed, is given the dialog in place of the operator: it may fill the fields and returns
// the result code.
int ExecDialog(QDialog& dialog);
using DialogResponder = std::function<int(QDialog&)>;
DialogResponder SetDialogResponder(DialogResponder responder);

// The window a box or dialog is owned by: the window of the handle, the active window for
// kActiveWindow, null for 0 or a window that is gone. GUI thread.
QWidget* OwnerWindow(Handle32 owner);

// What RunModal answers when no dialog could be shown (no GUI thread, or build made none).
inline constexpr int kDialogNotShown = -1;

// A box told without waiting for it: it opens in its turn, and the caller goes on at once (the
// answer is not wanted). Any thread. One identical to a box that is open or waiting is dropped.
void PostMessageBox(Handle32 owner, std::u16string_view text, std::u16string_view caption, uint32_t type);

// The program is ending (true) or no longer (false, for tests): while it ends nothing new opens, what
// waits for its turn is answered as not shown (MessageBox 0, RunModal kDialogNotShown); a box open
// then stays until it is answered. Any thread.
void SetProgramEnding(bool ending);
bool ProgramEnding();

// How many of the program's boxes and dialogs are open now, and how many wait for their turn.
// Any thread.
int OpenBoxes();
int WaitingBoxes();

// A worker's boxes and dialogs asked for while the object lives are shown only if `condition` holds
// when their turn comes (checked on the GUI thread, just before it opens); otherwise they are
// withheld: answered as not shown, and Withheld() says so. For a question that the operator's
// answer to another may make pointless. The creating thread only.
class ShownOnlyIf {
public:
    explicit ShownOnlyIf(std::function<bool()> condition);
    ~ShownOnlyIf();
    ShownOnlyIf(const ShownOnlyIf&) = delete;
    ShownOnlyIf& operator=(const ShownOnlyIf&) = delete;
    // The last box asked for under this object was withheld.
    bool Withheld() const { return withheld_; }

private:
    friend class Turns;
    std::function<bool()> condition_;
    bool withheld_ = false;
    ShownOnlyIf* outer_ = nullptr;
};

namespace detail {
using DialogBuild = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;
using DialogDone = std::function<void(QDialog& dialog, int result)>;
// RunModal without its types: build and done run on the GUI thread, in the dialog's turn.
int RunModalInTurn(Handle32 owner, const DialogBuild& build, const DialogDone& done);
// GUI thread: the open box whose own work runs now (0 when none): a helper thread started here
// asks as that box's child (RunBlockingWork hands it on).
uint64_t TurnOfCurrentWork();
// The thread's boxes are children of the open box `turn` (0: none); returns the previous value.
uint64_t InheritTurn(uint64_t turn);
// GUI thread: a box or dialog is open beneath the work that runs now (the work came in while it
// was open): a wait of that work passes the operator's input on, so that the box can be answered.
bool BoxOpenBeneath();
}  // namespace detail

// Runs a modal dialog from any thread, the way the station flow runs its dialogs: the caller fills
// the input fields, the dialog runs over its owner, the caller reads the result and the output
// fields. build(parent) makes the dialog (a std::unique_ptr to a QDialog or a subclass; parent is
// OwnerWindow(owner)) and fills it; the dialog runs through ExecDialog (so a test's dialog
// responder answers it) in its turn; done(dialog, result) reads it as soon as it is closed. build
// and done run on the GUI thread; from any other thread the caller waits meanwhile and must hold no
// lock. Returns the dialog's result code, or kDialogNotShown.
template <typename Build, typename Done>
int RunModal(Handle32 owner, Build&& build, Done&& done);
template <typename Build>
int RunModal(Handle32 owner, Build&& build) {
    return RunModal(owner, std::forward<Build>(build), [](auto&, int) {});
}

template <typename Build, typename Done>
int RunModal(Handle32 owner, Build&& build, Done&& done) {
    using Dialog = typename std::invoke_result_t<Build&, QWidget*>::element_type;
    return detail::RunModalInTurn(
        owner, [&build](QWidget* parent) -> std::unique_ptr<QDialog> { return build(parent); },
        [&done](QDialog& dialog, int result) { done(static_cast<Dialog&>(dialog), result); });
}

}  // namespace velmora::ui
