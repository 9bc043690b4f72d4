// Velmora: the field program. Starts the chosen application on the component framework and runs
// the main window until the operator leaves.
//
// Leaving: File > Exit, Ctrl+Q or closing the window save the project once and end. SIGINT (Ctrl+C
// in the terminal) and SIGTERM end the program the same way: the request reaches the event loop
// through a pipe, every loop (a dialog's too) ends, and the project is saved once on the way out.
// Leaving the application choice (Escape, closing it, or such a signal) ends the program before
// anything was started: nothing is loaded, so nothing is saved.
//
// For tests and demonstrations without an operator the environment may script a run:
//   VELMORA_TEST_CHOICE   4210 (moving boat) or 4211 (section by section) in place of the dialog
//   VELMORA_TEST_ANSWERS  comma-separated message box answers (6 Yes, 7 No, 1 OK, 2 Cancel)
//   VELMORA_TEST_COMMANDS comma-separated menu command ids run after start-up, in order
//   VELMORA_TEST_LOG      a file the program appends what it did to
//   VELMORA_SCREENSHOT    a PNG file the main window is grabbed to after start-up
//   VELMORA_TEST_CONTROL  a FIFO an outside driver lists the screen and runs commands through
//                         (app/test_control.h)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>

#include "app/app_holder.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/start_report.h"
#include "app/strings.h"
#include "app/test_control.h"
#include "app/version.h"
#include "framework/include/ui_failures.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/sync/stop_signals.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "platform/ui/touch_style.h"

namespace {

using namespace velmora;

std::vector<int> Numbers(const char* list) {
    std::vector<int> numbers;
    if (!list) return numbers;
    std::string text(list);
    size_t at = 0;
    while (at <= text.size()) {
        const auto comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!item.empty()) numbers.push_back(std::atoi(item.c_str()));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return numbers;
}

void Log(const std::string& line) {
    if (const char* file = std::getenv("VELMORA_TEST_LOG"); file && *file) std::ofstream(file, std::ios::app) << line << '\n';
}

// Answers --version and --help (before any window or display is needed); false for any other
// command line, which the program does not read.
bool AnswerCommandLine(int argc, char** argv, int& exitCode) {
    if (argc < 2) return false;
    const std::string option = argv[1];
    if (option == "--version") {
        std::printf("%s\n", text::ToUtf8(app::VersionLine()).c_str());
    } else if (option == "--help") {
        std::printf("%s\n\n%s", text::ToUtf8(app::VersionLine()).c_str(), text::ToUtf8(app::HelpText()).c_str());
    } else {
        return false;
    }
    exitCode = 0;
    return true;
}

// The application the operator chooses (or the one a test names in VELMORA_TEST_CHOICE).
int ChosenApplication(app::MainWindow* window) {
    int choice = 0;
    if (const auto scripted = Numbers(std::getenv("VELMORA_TEST_CHOICE")); !scripted.empty()) choice = scripted.front();
    if (choice != app::kChooseMovingBoat && choice != app::kChooseSection) {
        Log("asking for the application");
        choice = app::ChooseApplication(window);
    }
    return choice;
}

// Why the chosen application did not come up, where the operator finds it: in the error log (and
// a pointer to it on the terminal), or on the terminal when the log could not take it.
void TellStartFailure(const app::CAppHolder& holder, uint32_t window, HRESULT hr) {
    const bool logged =
        !holder.StartFailure().empty() && app::TellStartProblem(window, holder.StartFailure());
    if (logged) {
        std::fprintf(stderr,
                     "Velmora: the %s application could not be brought up (0x%08X); see "
                     "Windows/ErrorLog.txt in the device root.\n",
                     text::ToUtf8(holder.AppName()).c_str(), static_cast<unsigned>(hr));
    } else {
        // The error log could not take the reason: the terminal is where it is kept.
        std::fprintf(stderr,
                     "Velmora: the %s application could not be brought up (0x%08X): %s\nThe error log "
                     "Windows/ErrorLog.txt in the device root could not be written.\n",
                     text::ToUtf8(holder.AppName()).c_str(), static_cast<unsigned>(hr),
                     text::ToUtf8(holder.StartFailure()).c_str());
    }
}

// A test's screenshot (VELMORA_SCREENSHOT) and menu commands (VELMORA_TEST_COMMANDS), on the
// main window once the loop runs.
void ScheduleTestInputs(std::unique_ptr<app::MainWindow>& window) {
    if (const char* shot = std::getenv("VELMORA_SCREENSHOT"); shot && *shot) {
        QTimer::singleShot(300, window.get(), [&window, path = std::string(shot)] {
            window->grab().save(QString::fromStdString(path), "PNG");
            Log("screenshot " + path);
        });
    }
    int delay = 500;
    for (int command : Numbers(std::getenv("VELMORA_TEST_COMMANDS"))) {
        QTimer::singleShot(delay, window.get(), [&window, command] {
            Log("command " + std::to_string(command));
            window->OnCommand(static_cast<uint32_t>(command));
        });
        delay += 200;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (int code = 0; AnswerCommandLine(argc, argv, code)) return code;
    // From here on Ctrl+C and SIGTERM reach the event loop as input (see the top of this file).
    const int stopRequests = sync::InstallStopSignals();

    ui::Application application(argc, argv);
    // What the user interface cannot hand back to a caller goes to the error log, as every
    // component's failures do.
    framework::ReportUiFailuresToErrorManager();
    ui::UseTouchStyle();

    app::LoadLanguageTable(app::ProgramFolder(), app::PrimaryLanguageOf(app::UserLocale()));

    std::unique_ptr<ui::ScriptedMessageBoxes> answers;
    if (const char* list = std::getenv("VELMORA_TEST_ANSWERS")) {
        answers = std::make_unique<ui::ScriptedMessageBoxes>();
        for (int answer : Numbers(list)) answers->Push(answer);
    }
    const auto logMessages = [&answers] {
        if (!answers) return;
        for (const auto& seen : answers->Seen())
            Log("message " + text::ToUtf8(seen.caption) + ": " + text::ToUtf8(seen.text));
    };

    std::unique_ptr<app::MainWindow> window;
    app::SingleInstance instance(fs::DeviceRoot());
    if (!instance.Claim([&window] {
            Log("raised");
            if (window) window->BringToFront();
        })) {
        if (!instance.Problem().empty()) {
            // Not a second program: the device root takes nothing, and the program cannot run there.
            std::fprintf(stderr, "Velmora: %s\n", instance.Problem().c_str());
            const app::TestControl control([](unsigned) {});  // a driver reads the box too
            app::TellStartProblem(0, text::FromUtf8(instance.Problem()));
            Log("device root not writable");
            logMessages();
            return 1;
        }
        const bool raised = instance.RaiseFirst();
        std::fprintf(stderr, "Velmora is already running%s.\n", raised ? "; it was brought forward" : "");
        Log(raised ? "second start: raised the first" : "second start: first not reached");
        return 0;
    }

    // The device root's folders (My Documents, a storage card) are the stores of this run from its
    // start: a card that goes away later, even before anything was written to it, takes nothing.
    fs::NoteStoresIn(fs::DeviceRoot());

    // A stop request ends every event loop; the project is saved after the main loop, as for Exit.
    bool stopRequested = false;
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (stopRequests >= 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(stopRequests, QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [&stopRequested] {
            while (const int signal = sync::TakeStopSignal()) Log("signal " + std::to_string(signal));
            stopRequested = true;
            ui::SetProgramEnding(true);  // nothing new opens; what waits for its turn is answered
            ui::Application::Quit(0);
        });
    }

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int exitCode = 0;
    {
        app::CAppHolder holder;
        window = std::make_unique<app::MainWindow>(holder);
        app::TestControl control([&window](unsigned command) {
            if (window) window->OnCommand(command);
        });
        window->ShowForScreen();

        const int choice = ChosenApplication(window.get());
        if (stopRequested || (choice != app::kChooseMovingBoat && choice != app::kChooseSection)) {
            // The operator left the choice (or a stop request came): nothing was started.
            Log("left the application choice");
            window.reset();
            CoUninitialize();
            Log("ended");
            return 0;
        }
        // What the registry holds that it does not understand can keep the components from being
        // found: the operator hears of it before they are looked for.
        app::TellRegistryProblems(window->Handle());
        const HRESULT hr = window->StartApplication(choice);
        Log(text::Format8("started %s 0x%08X", text::ToUtf8(holder.AppName()).c_str(), static_cast<unsigned>(hr)));
        if (FAILED(hr)) TellStartFailure(holder, window->Handle(), hr);
        // The keyboard goes to the main window once the choice is made, so its shortcuts work at once.
        window->raise();
        window->activateWindow();

        ScheduleTestInputs(window);

        // A request that came before the loop runs is acted on at once.
        exitCode = stopRequested ? 0 : application.Run();
        ui::SetProgramEnding(true);  // nothing opens while the pages go
        holder.SaveAndClose();
        window.reset();
    }
    logMessages();
    CoUninitialize();
    Log("ended");
    return exitCode;
}
