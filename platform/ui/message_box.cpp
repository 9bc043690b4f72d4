#include "platform/ui/message_box.h"

#include "platform/ui/application.h"
#include "platform/ui/feedback.h"
#include "platform/ui/screen_windows.h"
#include "platform/ui/windows.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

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

// A message box that stays within its screen. What a box tells may grow with what it is told of (a
// file's path, a list of findings), and a box taller than its screen puts its buttons where no tap
// reaches. Such a box shows the start of its text, as much as the screen holds, and the whole text
// under "Show Details..." (a small scrolled field); then it stands wholly on the screen.
class FittingMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // sizes the box for its text
        FitToScreen();
    }

private:
    // The room the box may take: the screen's free area, less a window manager's title bar and the
    // frame around the box.
    QRect Room() const {
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect area = shown ? shown->availableGeometry() : QRect(0, 0, width(), height());
        const int titleBar =
            std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 2 * fontMetrics().height());
        return area.adjusted(kOwnFrameWidth, titleBar + kOwnFrameWidth, -kOwnFrameWidth, -kOwnFrameWidth);
    }

    void FitToScreen() {
        const QRect room = Room();
        if (height() > room.height()) {
            const QString whole = text();
            setDetailedText(whole);
            // The details, once shown, take their field's height below the text: room for them too.
            int details = 0;
            if (const auto* field = findChild<QTextEdit*>()) details = field->maximumHeight() + 4 * layout()->spacing();
            const int tallest = room.height() - details;
            const auto fits = [&](qsizetype length) {
                setText(Shortened(whole, length));
                return height() <= tallest;
            };
            // The longest start of the text that fits (a single line always does).
            qsizetype low = 0, high = whole.size();
            while (low < high) {
                const qsizetype middle = low + (high - low + 1) / 2;
                if (fits(middle))
                    low = middle;
                else
                    high = middle - 1;
            }
            fits(low);
        }
        // Wholly on the screen: over its owner where it can be, else where the room allows.
        const QRect owner = parentWidget() ? parentWidget()->window()->frameGeometry() : room;
        QPoint at(owner.center().x() - width() / 2, owner.center().y() - height() / 2);
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
        move(at);
    }

    // The first `length` characters of a text, cut at the last line break or blank in them where
    // there is one, and a line that says there is more.
    static QString Shortened(const QString& whole, qsizetype length) {
        QString start = whole.left(length);
        const qsizetype cut = std::max(start.lastIndexOf(QLatin1Char('\n')), start.lastIndexOf(QLatin1Char(' ')));
        if (cut > 0) start.truncate(cut);
        return start + QStringLiteral("\n... (all of it under Show Details)");
    }
};

int ShowOnGui(const MessageBoxRequest& request) {
    QWidget* parent = OwnerWindow(request.owner);
    FittingMessageBox box(parent);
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
