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

#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace velmora::ui {

// --- Turns ----------------------------------------------------------------------------------------
//
// One box or dialog of the program is open at a time (and the boxes it opens itself, over it). The
// requests that wait are kept in one queue, guarded by one mutex; the GUI thread hands out the turns
// (Grant) each time one is given back. A worker's request is opened by posted work and its worker
// waits on a condition variable; a GUI thread's call that has to wait serves the GUI thread's events
// in a loop of its own until its turn comes. Such loops nest: when the turn goes to a GUI call, it goes
// to the innermost one that waits (the outer ones cannot go on before it has returned).

namespace {
thread_local ShownOnlyIf* t_shownOnlyIf = nullptr;
thread_local uint64_t t_inheritedTurn = 0;  // this thread's boxes are children of this open box
}  // namespace

// One request for a turn.
struct Asker {
    std::u16string key;  // what makes two boxes the same question; empty: never folded
    int notShown = 0;    // the answer when it is not shown
    // A worker's box: opens it on the GUI thread in turn `turn` and answers as soon as it is closed.
    std::function<void(const std::shared_ptr<Asker>& self, uint64_t turn)> open;
    std::function<bool()> onlyIf;  // shown only if this holds when the turn comes
    uint64_t childOf = 0;          // asked by the work of this open box: goes over it at once
    bool gui = false;              // a GUI thread's call, waiting in `loop`
    QEventLoop* loop = nullptr;
    // Guarded by the mutex of Turns.
    bool granted = false;
    bool done = false;
    bool withheld = false;
    int answer = 0;
    std::exception_ptr error;
    std::vector<QEventLoop*> followers;  // GUI calls folded into this one
    int asking = 1;                      // the callers that wait for this answer (folded ones too)
};

class Turns {
public:
    static Turns& Get() {
        static Turns turns;
        return turns;
    }

    // A GUI thread's call: its turn (an id), or a folded answer, or neither (not shown).
    struct Ticket {
        uint64_t turn = 0;
        std::shared_ptr<Asker> asker;
        std::optional<int> folded;
    };
    Ticket AskOnGui(std::u16string key, int notShown);
    // A worker's request: waits (holding no lock) until it is answered; rethrows what opening it threw.
    int AskFromWorker(const std::shared_ptr<Asker>& asker);
    // A request nobody waits for.
    void Tell(const std::shared_ptr<Asker>& asker);
    // GUI thread: the box of `turn` has been closed (once; later calls do nothing).
    void GiveBack(uint64_t turn);
    void Answer(const std::shared_ptr<Asker>& asker, int answer, std::exception_ptr error = nullptr,
                bool withheld = false);
    void Grant();
    void SetEnding(bool ending);
    bool Ending() const { return ending_.load(); }
    int Open() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(open_.size());
    }
    int Waiting() const {
        std::lock_guard lock(mutex_);
        int waiting = 0;
        for (const auto& asker : queue_) waiting += asker->asking;
        for (const OpenBox& box : open_)
            if (box.asker && !box.asker->done) waiting += box.asker->asking - 1;
        return waiting;
    }
    uint64_t TurnOfCurrentWork() const {
        const int depth = detail::PostedWorkDepth();
        std::lock_guard lock(mutex_);
        return !open_.empty() && open_.back().depth == depth ? open_.back().turn : 0;
    }
    bool BoxOpenBeneath() const {
        const int depth = detail::PostedWorkDepth();
        std::lock_guard lock(mutex_);
        return std::any_of(open_.begin(), open_.end(), [depth](const OpenBox& box) { return box.depth < depth; });
    }

private:
    struct OpenBox {
        uint64_t turn = 0;
        int depth = 0;  // the depth of posted work it opened at: the work of its own runs there
        std::shared_ptr<Asker> asker;
    };
    void PostGrant() {
        Post([] { Get().Grant(); });
    }
    uint64_t OpenLocked(int depth, std::shared_ptr<Asker> asker) {
        open_.push_back({++nextTurn_, depth, std::move(asker)});
        return open_.back().turn;
    }
    std::shared_ptr<Asker> SameLocked(const std::u16string& key) const {
        if (key.empty()) return nullptr;
        for (const OpenBox& box : open_)
            if (box.asker && !box.asker->done && box.asker->key == key) return box.asker;
        for (const auto& asker : queue_)
            if (!asker->done && asker->key == key) return asker;
        return nullptr;
    }
    bool ChildLocked(const Asker& asker) const {
        return asker.childOf != 0 &&
               std::any_of(open_.begin(), open_.end(), [&](const OpenBox& box) { return box.turn == asker.childOf; });
    }
    void OpenForWorker(const std::shared_ptr<Asker>& asker);
    void QuitLoops(std::vector<QEventLoop*> loops) {
        for (QEventLoop* loop : loops) loop->quit();
    }

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::deque<std::shared_ptr<Asker>> queue_;
    std::vector<OpenBox> open_;
    bool reserved_ = false;  // the turn went to a GUI call whose loop is ending
    uint64_t nextTurn_ = 0;
    std::atomic<bool> ending_{false};
};

Turns::Ticket Turns::AskOnGui(std::u16string key, int notShown) {
    RequireGuiThread("a box's turn");
    auto asker = std::make_shared<Asker>();
    asker->key = std::move(key);
    asker->notShown = notShown;
    asker->gui = true;
    const int depth = detail::PostedWorkDepth();
    QEventLoop loop;
    std::shared_ptr<Asker> same;
    {
        std::lock_guard lock(mutex_);
        if (ending_) return {};
        // A box of the open box's own work goes over it; with nothing open or waiting it opens now.
        const bool child = !open_.empty() && open_.back().depth == depth;
        if (child || (open_.empty() && queue_.empty() && !reserved_)) return {OpenLocked(depth, asker), asker, {}};
        same = SameLocked(asker->key);
        if (same) {
            same->followers.push_back(&loop);
            ++same->asking;
        } else {
            asker->loop = &loop;
            queue_.push_back(asker);
        }
    }
    if (same) {
        loop.exec();
        std::lock_guard lock(mutex_);
        std::erase(same->followers, &loop);
        if (same->done && !same->withheld && !ending_) return {0, nullptr, same->answer};
        return {};
    }
    PostGrant();
    loop.exec();
    std::lock_guard lock(mutex_);
    asker->loop = nullptr;
    if (!asker->granted) {
        // The loop was ended from outside (the program's end): it asks no more.
        std::erase(queue_, asker);
        return {};
    }
    reserved_ = false;
    if (ending_) return {};
    return {OpenLocked(depth, asker), asker, {}};
}

int Turns::AskFromWorker(const std::shared_ptr<Asker>& asker) {
    ShownOnlyIf* scope = t_shownOnlyIf;
    if (scope) asker->onlyIf = scope->condition_;
    asker->childOf = t_inheritedTurn;
    std::shared_ptr<Asker> waitFor = asker;
    {
        std::lock_guard lock(mutex_);
        if (ending_) return asker->notShown;
        if (auto same = SameLocked(asker->key)) {
            waitFor = same;
            ++same->asking;
        } else {
            queue_.push_back(asker);
        }
    }
    if (waitFor == asker && !Post([] { Get().Grant(); })) {
        std::lock_guard lock(mutex_);
        std::erase(queue_, asker);
        return asker->notShown;  // no GUI thread
    }
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [&] { return waitFor->done; });
    if (scope) scope->withheld_ = waitFor->withheld;
    if (waitFor == asker && asker->error) std::rethrow_exception(asker->error);
    return waitFor->error ? asker->notShown : waitFor->answer;
}

void Turns::Tell(const std::shared_ptr<Asker>& asker) {
    {
        std::lock_guard lock(mutex_);
        if (ending_) return;
        if (auto same = SameLocked(asker->key)) {
            ++same->asking;
            return;
        }
        queue_.push_back(asker);
    }
    PostGrant();
}

void Turns::GiveBack(uint64_t turn) {
    {
        std::lock_guard lock(mutex_);
        const auto at =
            std::find_if(open_.begin(), open_.end(), [turn](const OpenBox& box) { return box.turn == turn; });
        if (at == open_.end()) return;
        open_.erase(at);
    }
    PostGrant();
}

void Turns::Answer(const std::shared_ptr<Asker>& asker, int answer, std::exception_ptr error, bool withheld) {
    std::vector<QEventLoop*> followers;
    {
        std::lock_guard lock(mutex_);
        if (asker->done) return;
        asker->done = true;
        asker->answer = answer;
        asker->error = std::move(error);
        asker->withheld = withheld;
        followers = asker->followers;
    }
    answered_.notify_all();
    QuitLoops(std::move(followers));
}

void Turns::Grant() {
    RequireGuiThread("Turns::Grant");
    std::shared_ptr<Asker> next;
    {
        std::lock_guard lock(mutex_);
        if (ending_ || queue_.empty()) return;
        auto at = std::find_if(queue_.begin(), queue_.end(), [&](const auto& asker) { return ChildLocked(*asker); });
        if (at == queue_.end()) {
            if (!open_.empty() || reserved_) return;
            at = queue_.begin();
            // GUI calls wait in nested loops: the innermost goes first, the others wait beneath it.
            if ((*at)->gui)
                at = std::find_if(queue_.rbegin(), queue_.rend(), [](const auto& asker) { return asker->gui; }).base() -
                     1;
        }
        next = *at;
        queue_.erase(at);
        if (next->gui) {
            next->granted = true;
            reserved_ = true;
            next->loop->quit();
            return;
        }
    }
    OpenForWorker(next);
}

void Turns::OpenForWorker(const std::shared_ptr<Asker>& asker) {
    bool show = true;
    try {
        if (asker->onlyIf) show = asker->onlyIf();
    } catch (...) {
        Answer(asker, asker->notShown, std::current_exception());
        PostGrant();
        return;
    }
    if (!show) {
        Answer(asker, asker->notShown, nullptr, true);
        PostGrant();
        return;
    }
    uint64_t turn = 0;
    {
        std::lock_guard lock(mutex_);
        turn = OpenLocked(detail::PostedWorkDepth(), asker);
    }
    try {
        if (asker->open) asker->open(asker, turn);
    } catch (...) {
        Answer(asker, asker->notShown, std::current_exception());
    }
    GiveBack(turn);
    Answer(asker, asker->notShown);  // nothing when it was answered
}

void Turns::SetEnding(bool ending) {
    ending_ = ending;
    if (!ending || !IsGuiThread()) return;
    // What waits for its turn is answered as not shown; a box open now stays until it is answered
    // (its owner closes it as it goes, as a station closes its question).
    std::deque<std::shared_ptr<Asker>> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(queue_);
    }
    for (const auto& asker : waiting) {
        if (asker->gui) {
            if (asker->loop) asker->loop->quit();  // granted stays false: not shown
        } else {
            Answer(asker, asker->notShown);
        }
    }
}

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

// A box built for a request, with the answers of its buttons.
struct BuiltBox {
    std::unique_ptr<FittingMessageBox> box;
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    QAbstractButton* defaultButton = nullptr;
    QAbstractButton* escapeButton = nullptr;
    int escapeAnswer = IDOK;

    int Answer() const {
        for (const auto& [button, answer] : buttons) {
            if (button == box->clickedButton()) return answer;
        }
        return escapeAnswer;
    }
};

BuiltBox BuildBox(const MessageBoxRequest& request) {
    QWidget* parent = OwnerWindow(request.owner);
    BuiltBox built;
    built.box = std::make_unique<FittingMessageBox>(parent);
    FittingMessageBox& box = *built.box;
    box.setWindowTitle(ToQString(request.caption));
    box.setText(ToQString(request.text));
    box.setIcon(QtIcon(request.icon));
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    built.escapeAnswer = request.escapeAnswer;
    for (int answer : request.buttons) {
        QAbstractButton* button = AddButton(box, answer);
        built.buttons.emplace_back(button, answer);
        if (answer == request.defaultAnswer) built.defaultButton = button;
        if (answer == request.escapeAnswer) built.escapeButton = button;
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(built.defaultButton));
    box.setEscapeButton(built.escapeButton);
    return built;
}

// What a box or dialog answers once it is closed, told once (the first answer counts).
class Closing {
public:
    explicit Closing(std::function<void(int)> closed) : closed_(std::move(closed)) {}
    void operator()(int answer) {
        if (std::exchange(told_, true)) return;
        try {
            closed_(answer);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    bool Told() const { return told_; }
    void RethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::function<void(int)> closed_;
    bool told_ = false;
    std::exception_ptr failure_;
};

// Runs a built box in its turn `turn` (GUI thread): the responder presses a button, else the
// operator does. The turn is given back and `closed` told the answer as soon as the box is closed.
int RunBoxInTurn(BuiltBox& built, const MessageBoxRequest& request, uint64_t turn, Closing& closed) {
    FittingMessageBox& box = *built.box;
    const auto close = [&built, &closed, turn] {
        Turns::Get().GiveBack(turn);
        closed(built.Answer());
    };
    const QMetaObject::Connection connection = QObject::connect(&box, &QDialog::finished, &box, close);
    const struct Disconnect {
        const QMetaObject::Connection& connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } disconnect{connection};
    const NormalCursorWhileAsking cursor;  // the box waits for the operator, not for work
    if (MessageBoxResponder responder = CurrentResponder()) {
        const int scripted = responder(request);
        QAbstractButton* press = built.escapeButton;
        if (scripted == kPressDefault) press = built.defaultButton;
        for (const auto& [button, answer] : built.buttons) {
            if (answer == scripted) press = button;
        }
        press->click();
    } else {
        box.exec();
    }
    close();  // a box whose loop was ended from outside (the program's end) is closed here
    closed.RethrowFailure();
    return built.Answer();
}

// Runs a dialog in its turn `turn` (GUI thread), as ExecDialog does.
int RunDialogInTurn(QDialog& dialog, uint64_t turn, Closing& closed) {
    DialogResponder responder;
    {
        std::lock_guard lock(g_responderMutex);
        responder = g_dialogResponder;
    }
    const NormalCursorWhileAsking cursor;  // the dialog waits for the operator, not for work
    int result = QDialog::Rejected;
    if (responder) {
        result = responder(dialog);
        dialog.done(result);
    } else {
        const QMetaObject::Connection connection =
            QObject::connect(&dialog, &QDialog::finished, &dialog, [&closed, turn](int finished) {
                Turns::Get().GiveBack(turn);
                closed(finished);
            });
        try {
            result = dialog.exec();
        } catch (...) {
            QObject::disconnect(connection);
            throw;
        }
        QObject::disconnect(connection);
    }
    Turns::Get().GiveBack(turn);
    if (ProgramEnding() && !closed.Told()) result = kDialogNotShown;
    closed(result);
    closed.RethrowFailure();
    return result;
}

// A GUI thread's turn, given back however the call that holds it ends.
class TurnHeld {
public:
    explicit TurnHeld(uint64_t turn) : turn_(turn) {}
    ~TurnHeld() { Turns::Get().GiveBack(turn_); }
    TurnHeld(const TurnHeld&) = delete;
    TurnHeld& operator=(const TurnHeld&) = delete;

private:
    uint64_t turn_;
};

// What makes two boxes the same question: text, caption and type.
std::u16string FoldKey(const MessageBoxRequest& request) {
    std::u16string key = request.caption;
    key += u'\x1F';
    key += request.text;
    key += u'\x1F';
    for (const char digit : std::to_string(request.type)) key += static_cast<char16_t>(digit);
    return key;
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

namespace {

MessageBoxRequest RequestOf(Handle32 owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    MessageBoxRequest request = DescribeMessageBox(type);
    request.owner = owner;
    request.text = std::u16string(text);
    request.caption = std::u16string(caption);
    return request;
}

// A worker's (or a told) box: opened by the GUI thread in its turn.
std::shared_ptr<Asker> BoxAsker(MessageBoxRequest request) {
    auto asker = std::make_shared<Asker>();
    asker->key = FoldKey(request);
    asker->open = [request = std::move(request)](const std::shared_ptr<Asker>& self, uint64_t turn) {
        BuiltBox built = BuildBox(request);
        Closing closed([self](int answer) { Turns::Get().Answer(self, answer); });
        RunBoxInTurn(built, request, turn, closed);
    };
    return asker;
}

}  // namespace

int MessageBox(Handle32 owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    const MessageBoxRequest request = RequestOf(owner, text, caption, type);
    if (!IsGuiThread()) return Turns::Get().AskFromWorker(BoxAsker(request));
    const Turns::Ticket ticket = Turns::Get().AskOnGui(FoldKey(request), 0);
    if (ticket.folded) return *ticket.folded;
    if (!ticket.turn) return 0;
    const TurnHeld held(ticket.turn);
    Closing closed([asker = ticket.asker](int answer) { Turns::Get().Answer(asker, answer); });
    try {
        BuiltBox built = BuildBox(request);
        return RunBoxInTurn(built, request, ticket.turn, closed);
    } catch (...) {
        closed(0);
        throw;
    }
}

void PostMessageBox(Handle32 owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    Turns::Get().Tell(BoxAsker(RequestOf(owner, text, caption, type)));
}

void SetProgramEnding(bool ending) {
    // Nothing new opens from now on; what waits is answered on the GUI thread.
    Turns::Get().SetEnding(ending);
    if (ending && !IsGuiThread()) Post([] { Turns::Get().SetEnding(true); });
}

bool ProgramEnding() { return Turns::Get().Ending(); }

int OpenBoxes() { return Turns::Get().Open(); }

int WaitingBoxes() { return Turns::Get().Waiting(); }

ShownOnlyIf::ShownOnlyIf(std::function<bool()> condition) : condition_(std::move(condition)), outer_(t_shownOnlyIf) {
    t_shownOnlyIf = this;
}

ShownOnlyIf::~ShownOnlyIf() { t_shownOnlyIf = outer_; }

uint64_t detail::TurnOfCurrentWork() { return IsGuiThread() ? Turns::Get().TurnOfCurrentWork() : t_inheritedTurn; }

uint64_t detail::InheritTurn(uint64_t turn) { return std::exchange(t_inheritedTurn, turn); }

bool detail::BoxOpenBeneath() { return IsGuiThread() && Turns::Get().BoxOpenBeneath(); }

namespace {
// The GUI thread's waits and the helpers they start learn of the turns through these.
const bool g_turnsHooked = [] {
    detail::InstallBoxTurnsHooks({&detail::TurnOfCurrentWork, &detail::InheritTurn, &detail::BoxOpenBeneath});
    return true;
}();
}  // namespace

int detail::RunModalInTurn(Handle32 owner, const DialogBuild& build, const DialogDone& done) {
    if (IsGuiThread()) {
        const Turns::Ticket ticket = Turns::Get().AskOnGui({}, kDialogNotShown);
        if (!ticket.turn) return kDialogNotShown;
        const TurnHeld held(ticket.turn);
        std::unique_ptr<QDialog> dialog = build(OwnerWindow(owner));
        Closing closed([&](int result) {
            Turns::Get().Answer(ticket.asker, result);
            if (dialog && result != kDialogNotShown) done(*dialog, result);
        });
        if (!dialog) {
            closed(kDialogNotShown);
            return kDialogNotShown;
        }
        return RunDialogInTurn(*dialog, ticket.turn, closed);
    }
    auto asker = std::make_shared<Asker>();
    asker->notShown = kDialogNotShown;
    // build and done belong to the waiting worker: they are used only until it has been answered.
    asker->open = [&build, &done, owner](const std::shared_ptr<Asker>& self, uint64_t turn) {
        std::unique_ptr<QDialog> dialog = build(OwnerWindow(owner));
        if (!dialog) return;
        Closing closed([&](int result) {
            if (result != kDialogNotShown) done(*dialog, result);
            Turns::Get().Answer(self, result);
        });
        RunDialogInTurn(*dialog, turn, closed);
    };
    return Turns::Get().AskFromWorker(asker);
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
    const Turns::Ticket ticket = Turns::Get().AskOnGui({}, kDialogNotShown);
    if (!ticket.turn) return kDialogNotShown;
    const TurnHeld held(ticket.turn);
    Closing closed([asker = ticket.asker](int result) { Turns::Get().Answer(asker, result); });
    return RunDialogInTurn(dialog, ticket.turn, closed);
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
