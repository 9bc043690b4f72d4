#include "platform/ui/message_box.h"

#include "platform/ui/application.h"
#include "platform/ui/feedback.h"
#include "platform/ui/windows.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace velmora::ui {
namespace {

std::mutex g_responderMutex;
MessageBoxResponder g_responder;   // guarded by g_responderMutex
DialogResponder g_dialogResponder; // guarded by g_responderMutex

MessageBoxResponder CurrentResponder() {
    std::lock_guard lock(g_responderMutex);
    return g_responder;
}

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QAbstractButton* AddButton(QMessageBox& box, int answer) {
    switch (answer) {
        case IDOK: return box.addButton(QMessageBox::Ok);
        case IDCANCEL: return box.addButton(QMessageBox::Cancel);
        case IDABORT: return box.addButton(QMessageBox::Abort);
        case IDRETRY: return box.addButton(QMessageBox::Retry);
        case IDIGNORE: return box.addButton(QMessageBox::Ignore);
        case IDYES: return box.addButton(QMessageBox::Yes);
        case IDNO: return box.addButton(QMessageBox::No);
        case IDTRYAGAIN: return box.addButton(QStringLiteral("&Try Again"), QMessageBox::AcceptRole);
        case IDCONTINUE: return box.addButton(QStringLiteral("&Continue"), QMessageBox::AcceptRole);
        default: return nullptr;
    }
}

QMessageBox::Icon QtIcon(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::Stop: return QMessageBox::Critical;
        case MessageBoxIcon::Question: return QMessageBox::Question;
        case MessageBoxIcon::Exclamation: return QMessageBox::Warning;
        case MessageBoxIcon::Information: return QMessageBox::Information;
        case MessageBoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

int ShowOnGui(const MessageBoxRequest& request) {
    QWidget* parent = OwnerWindow(request.owner);
    QMessageBox box(parent);
    box.setWindowTitle(ToQString(request.caption));
    box.setText(ToQString(request.text));
    box.setIcon(QtIcon(request.icon));
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    std::vector<std::pair<QAbstractButton*, int>> buttons;
    QAbstractButton* defaultButton = nullptr;
    QAbstractButton* escapeButton = nullptr;
    for (int answer : request.buttons) {
        QAbstractButton* button = AddButton(box, answer);
        buttons.emplace_back(button, answer);
        if (answer == request.defaultAnswer) defaultButton = button;
        if (answer == request.escapeAnswer) escapeButton = button;
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(defaultButton));
    box.setEscapeButton(escapeButton);

    const NormalCursorWhileAsking cursor;  // the box waits for the operator, not for work
    if (MessageBoxResponder responder = CurrentResponder()) {
        const int scripted = responder(request);
        QAbstractButton* press = escapeButton;
        if (scripted == kPressDefault) press = defaultButton;
        for (const auto& [button, answer] : buttons) {
            if (answer == scripted) press = button;
        }
        press->click();
    } else {
        box.exec();
    }
    for (const auto& [button, answer] : buttons) {
        if (button == box.clickedButton()) return answer;
    }
    return request.escapeAnswer;
}

}  // namespace

MessageBoxRequest DescribeMessageBox(uint32_t type) {
    MessageBoxRequest request;
    request.type = type;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: request.buttons = {IDOK, IDCANCEL}; break;
        case MB_ABORTRETRYIGNORE: request.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
        case MB_YESNOCANCEL: request.buttons = {IDYES, IDNO, IDCANCEL}; break;
        case MB_YESNO: request.buttons = {IDYES, IDNO}; break;
        case MB_RETRYCANCEL: request.buttons = {IDRETRY, IDCANCEL}; break;
        case MB_CANCELTRYCONTINUE: request.buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
        default: request.buttons = {IDOK}; break;
    }
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    request.defaultAnswer = request.buttons[defaultIndex < request.buttons.size() ? defaultIndex : 0];
    // Closing the box answers Cancel where there is one, OK for a lone OK, else the default.
    const auto has = [&](int answer) {
        return std::find(request.buttons.begin(), request.buttons.end(), answer) != request.buttons.end();
    };
    request.escapeAnswer = has(IDCANCEL) ? IDCANCEL : has(IDOK) ? IDOK : request.defaultAnswer;
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: request.icon = MessageBoxIcon::Stop; break;
        case MB_ICONQUESTION: request.icon = MessageBoxIcon::Question; break;
        case MB_ICONEXCLAMATION: request.icon = MessageBoxIcon::Exclamation; break;
        case MB_ICONASTERISK: request.icon = MessageBoxIcon::Information; break;
        default: request.icon = MessageBoxIcon::None; break;
    }
    return request;
}

int MessageBox(Handle32 owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    MessageBoxRequest request = DescribeMessageBox(type);
    request.owner = owner;
    request.text = std::u16string(text);
    request.caption = std::u16string(caption);
    return Invoke([&request] { return ShowOnGui(request); }).value_or(0);
}

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder) {
    std::lock_guard lock(g_responderMutex);
    std::swap(g_responder, responder);
    return responder;
}

ScriptedMessageBoxes::ScriptedMessageBoxes(std::initializer_list<int> answers) : answers_(answers) {
    previous_ = SetMessageBoxResponder([this](const MessageBoxRequest& request) { return Answer(request); });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxResponder(std::move(previous_)); }

void ScriptedMessageBoxes::Push(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

std::vector<MessageBoxRequest> ScriptedMessageBoxes::Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

int ScriptedMessageBoxes::Answer(const MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    seen_.push_back(request);
    if (answers_.empty()) return kPressDefault;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

int ExecDialog(QDialog& dialog) {
    RequireGuiThread("ExecDialog");
    DialogResponder responder;
    {
        std::lock_guard lock(g_responderMutex);
        responder = g_dialogResponder;
    }
    const NormalCursorWhileAsking cursor;  // the dialog waits for the operator, not for work
    if (!responder) return dialog.exec();
    const int result = responder(dialog);
    dialog.done(result);
    return result;
}

QWidget* OwnerWindow(Handle32 owner) {
    RequireGuiThread("OwnerWindow");
    return owner == kActiveWindow ? QApplication::activeWindow() : WindowFromHandle(owner);
}

DialogResponder SetDialogResponder(DialogResponder responder) {
    std::lock_guard lock(g_responderMutex);
    std::swap(g_dialogResponder, responder);
    return responder;
}

}  // namespace velmora::ui
