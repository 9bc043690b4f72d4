#include "app/main_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>

#include "app/dialogs.h"
#include "app/notes.h"
#include "app/strings.h"
#include "app/version.h"
#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/screen_windows.h"
#include "platform/ui/windows.h"
#include "platform/xml/document_object.h"

namespace velmora::app {

namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

// The layout area of the hosted controls; under them it shows why nothing came up, once start-up
// failed (before that, and while the operator chooses the application, it stays blank).
class ClientSurface : public QWidget {
public:
    using QWidget::QWidget;

    void SetStartFailed(bool failed) {
        startFailed_ = failed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!startFailed_) return;
        painter.setPen(Qt::black);
        QRect area = rect();
        ui::DrawText(painter, String(kIdsUnableToInitialize).substr(0, 100), area,
                     ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    }

private:
    bool startFailed_ = false;
};

ui::MenuResource MenuBarResource() {
    using ui::MenuItem;
    return {{
        MenuItem::Popup(u"File", {MenuItem::Command(u"Edit Notes", kCmdEditNotes), MenuItem::Separator(),
                                  MenuItem::Command(u"Exit Velmora", kCmdExit)}),
        MenuItem::Popup(u"Tools", {MenuItem::Command(u"Re-Connect!", kCmdReconnect)}),
        MenuItem::Popup(u"Help", {MenuItem::Command(u"About...", kCmdAbout)}),
    }};
}

// The window's size where the screen has room for it: a handheld's portrait screen.
constexpr QSize kUsualSize(480, 640);

// The part of the window's screen that windows may take.
QSize AvailableArea(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : kUsualSize;
}

}  // namespace

namespace {

// Edit Notes on a control's measurement: its notes in the dialog, the note into it and its file.
void EditMeasurementNotes(IMeasurementKeeper& keeper, uint32_t owner, const NoteAsker& askNote) {
    const auto noMeasurement = [owner] {
        ui::MessageBox(owner, String(kIdsNoMeasurementForNote), String(kIdsNotesCaption),
                       ui::MB_OK | ui::MB_ICONINFORMATION);
    };
    LPWSTR previous = nullptr;
    if (keeper.GetNotes(&previous) != S_OK) {
        CoTaskMemFree(previous);
        return noMeasurement();
    }
    const std::u16string previousText = previous ? std::u16string(previous) : std::u16string();
    CoTaskMemFree(previous);
    int32_t number = 0;
    const std::u16string measurement =
        keeper.GetNumber(&number) == S_OK ? text::Format(String(kIdsNoteMeasurement), number) : std::u16string();
    const auto note = askNote ? askNote(previousText, measurement) : std::nullopt;
    if (!note) return;
    LPWSTR problem = nullptr;
    const HRESULT added = keeper.AddNote(note->c_str(), &problem);
    const std::u16string why = problem ? std::u16string(problem) : std::u16string();
    CoTaskMemFree(problem);
    if (added == S_OK) return;
    if (added == S_FALSE) return noMeasurement();
    ui::MessageBox(owner, text::Format(String(kIdsNoteNotSaved), why), String(kIdsNotesCaption),
                   ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

}  // namespace

void EditNotes(IAppManager* appManager, uint32_t owner, const NoteAsker& askNote, IMeasurementKeeper* keeper) {
    if (!appManager) return;
    IUnknown* document = nullptr;
    appManager->GetSetupXMLDoc(&document);
    const XmlDocument doc = xml::DocumentOf(document);
    if (!doc || pages::IsXMLDocEmpty(doc)) {
        ui::MessageBox(owner, String(kIdsNoConfigText), String(kIdsNoConfigCaption), ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    if (keeper) return EditMeasurementNotes(*keeper, owner, askNote);
    const auto note = askNote ? askNote(PreviousNotesText(ReadNotes(doc)), {}) : std::nullopt;
    if (!note) return;
    const NoteResult result = AddNote(doc, *note, clock::Default().LocalTime());
    if (result.outcome == NoteOutcome::kSaved) return;
    // A note that stays in the document without its file is kept; the operator hears why.
    std::u16string text = text::Format(String(kIdsNoteNotSaved), result.problem);
    if (result.outcome == NoteOutcome::kSaveFailed)
        text = text::Format(
            String(kIdsNoteNotSaved),
            fs::WithErrorText(text::Format(u"The file %s could not be written.", result.path), result.error));
    if (result.outcome == NoteOutcome::kNotStored) text = u"The note could not be added to the measurement.";
    ui::MessageBox(owner, text, String(kIdsNotesCaption), ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void AbortMeasurement(CAppHolder& holder, uint32_t owner) {
    if (!holder.SectionEdition() || !holder.HasUIManager()) return;
    const auto keeper = holder.FindMeasurementKeeper();
    if (keeper && keeper->IsUnderWay() != S_OK) {
        ui::MessageBox(owner, String(kIdsNoMeasurementToAbort), String(kIdsAbortMeasurement),
                       ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    // The measurement's vertical goes on while the operator reads the question, but opens nothing
    // over it; after Yes the abort takes the vertical wherever it got to, after No it carries on.
    struct Asking {
        IMeasurementKeeper* keeper;
        explicit Asking(IMeasurementKeeper* k) : keeper(k) {
            if (keeper) keeper->AskingToAbort(TRUE);
        }
        ~Asking() {
            if (keeper) keeper->AskingToAbort(FALSE);
        }
    } asking(keeper.Get());
    if (ui::MessageBox(owner, String(kIdsAbortQuestion), String(kIdsAbortMeasurement),
                       ui::MB_YESNO | ui::MB_ICONEXCLAMATION) == ui::IDYES)
        holder.Broadcast(BROADCAST_ABORT_MEASUREMENT);
}

MainWindow::MainWindow(CAppHolder& holder, QWidget* parent) : QMainWindow(parent), holder_(holder) {
    setObjectName("Velmora");
    setWindowTitle(Q(String(kIdsSectionTitle)));
    resize(kUsualSize.boundedTo(AvailableArea(this)));
    handle_ = ui::WindowHandle(this);

    ProgramResources()->SetMenu(kMenuBarResource, MenuBarResource());
    ui::AppendMenuItems(menuBar(), ProgramResources()->Menu(kMenuBarResource)->items);
    ui::ConnectCommands(menuBar(), this, [this](uint32_t id) { OnCommand(id); });

    // The toolbar stays hidden until the user-interface manager gives it buttons.
    toolbar_ = addToolBar(QStringLiteral("Toolbar"));
    toolbar_->setObjectName("Toolbar");
    toolbar_->setMovable(false);
    toolbar_->hide();
    ui::ConnectCommands(toolbar_, this, [this](uint32_t id) { OnCommand(id); });
    toolbarInfo_.m_hwndToolbar = ui::WindowHandle(toolbar_);
    toolbarInfo_.m_dwNextCommandId = ui::kFirstMergedToolbarId;

    client_ = new ClientSurface(this);
    client_->setObjectName("ClientArea");
    setCentralWidget(client_);

    auto* about = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    connect(about, &QShortcut::activated, this, [this] { OnCommand(kCmdAbout); });
    auto* quit = new QShortcut(ui::QuitKey(), this);
    connect(quit, &QShortcut::activated, this, [this] { OnCommand(kCmdOk); });
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(fullScreen, &QShortcut::activated, this, [this] { ToggleFullScreen(); });

    recovery_.messageBox = [this](std::u16string_view text, std::u16string_view caption, uint32_t type) {
        return ui::MessageBox(handle_, text, caption, type);
    };
    recovery_.listPorts = [] { return EnumerateComPorts(); };
    recovery_.descriptionsFile = ProgramFolder() / std::u16string(kDescriptionsFileName);
    recovery_.askPortNumber = [this] { return AskPortNumber(this); };
    recovery_.broadcastReconnected = [this] { holder_.Broadcast(BROADCAST_PORT_RECONNECTED); };
    askNote_ = [this](std::u16string_view previous, std::u16string_view measurement) {
        return AskNote(this, previous, measurement);
    };
}

MainWindow::~MainWindow() = default;

HRESULT MainWindow::StartApplication(int choice) {
    holder_.Choose(choice);
    if (holder_.SectionEdition()) {
        setWindowTitle(Q(String(kIdsSectionTitle)));
        if (QMenu* tools = ui::SubMenuAt(menuBar(), 1)) {
            QAction* abort = ui::MakeCommandAction(String(kIdsAbortMeasurement), kCmdAbortMeasurement, tools);
            const auto actions = tools->actions();
            tools->insertAction(actions.isEmpty() ? nullptr : actions.first(), abort);
        }
    } else {
        setWindowTitle(Q(String(kIdsAppTitle)));
    }
    StartupWindows windows;
    windows.mainWindow = ui::WindowHandle(client_);
    windows.frameWindow = handle_;
    windows.instance = ProgramResources()->Handle();
    windows.toolbar = &toolbarInfo_;
    const HRESULT hr = holder_.Start(windows, ProgramVersionText());
    static_cast<ClientSurface*>(client_)->SetStartFailed(FAILED(hr));
    return hr;
}

void MainWindow::OnCommand(uint32_t id) {
    if (const int32_t code = ui::MergedCommandEvent(id)) {
        holder_.SendMenuCommand(id, code);
        return;
    }
    switch (id) {
        case kCmdOk:
            close();
            break;
        case kCmdAbout: {
            AboutDialog about(ProgramVersionText(), holder_.SectionEdition(),
                              [this] { holder_.Broadcast(BROADCAST_CAPTURE_PS0); }, this);
            ui::ExecDialog(about);
            break;
        }
        case kCmdExit:
            // In the middle of a wait for a worker the pages stay until it is over: the window's
            // close holds the exit back until then, and cuts short what can be cut short.
            if (ui::WaitingWithEvents()) {
                close();
                break;
            }
            // The program ends: nothing new opens, and what waits for its turn on the screen is not shown.
            ui::SetProgramEnding(true);
            holder_.SaveAndClose();
            ui::Application::Quit(0);
            break;
        case kCmdEditNotes:
            EditNotes(holder_.AppManager(), handle_, askNote_, holder_.FindMeasurementKeeper().Get());
            break;
        case kCmdReconnect:
            ReconnectPort(holder_.AppManager(), recovery_);
            break;
        case kCmdAbortMeasurement:
            AbortMeasurement(holder_, handle_);
            break;
        default:
            break;
    }
}

void MainWindow::ShowForScreen() {
    const QSize area = AvailableArea(this);
    if (!ui::WindowManagerRuns()) {
        // Nobody places, sizes or frames the window: it takes the whole screen itself.
        ui::SetWindowStateOnScreen(this, Qt::WindowFullScreen);
    } else if (area.width() <= kUsualSize.width() || area.height() <= kUsualSize.height()) {
        ui::SetWindowStateOnScreen(this, Qt::WindowMaximized);
    }
    show();
}

void MainWindow::ToggleFullScreen() { ui::SetWindowStateOnScreen(this, windowState() ^ Qt::WindowFullScreen); }

void MainWindow::BringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (ui::WaitingWithEvents()) {
        // A page waits for a worker (a break sent to the instrument, a thread stopping, a file
        // checked through) and the close came in while it served events: the pages stay until that
        // work is over, and the close runs once it is. Work the operator could cancel is cancelled:
        // the program ends as soon as it has stopped.
        event->ignore();
        ui::CancelWaits();
        if (!closeHeld_) {
            closeHeld_ = true;
            ui::AfterWaitsWithEvents([window = QPointer<MainWindow>(this)] {
                if (!window) return;
                window->closeHeld_ = false;
                window->close();
            });
        }
        return;
    }
    ui::SetProgramEnding(true);
    holder_.SaveAndClose();
    event->accept();
    ui::Application::Quit(0);
}

}  // namespace velmora::app
