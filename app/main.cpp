// Velmora: the field program. Starts the chosen application on the component framework and runs
// the main window until the operator leaves.
//
// For tests and demonstrations without an operator the environment may script a run:
//   VELMORA_TEST_CHOICE   4210 (moving boat) or 4211 (section by section) in place of the dialog
//   VELMORA_TEST_ANSWERS  comma-separated message box answers (6 Yes, 7 No, 1 OK, 2 Cancel)
//   VELMORA_TEST_COMMANDS comma-separated menu command ids run after start-up, in order
//   VELMORA_TEST_LOG      a file the program appends what it did to
//   VELMORA_SCREENSHOT    a PNG file the main window is grabbed to after start-up
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <QTimer>

#include "app/app_holder.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/strings.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"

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

}  // namespace

int main(int argc, char** argv) {
    ui::Application application(argc, argv);

    app::LoadLanguageTable(app::ProgramFolder(), app::PrimaryLanguageOf(app::UserLocale()));

    std::unique_ptr<app::MainWindow> window;
    app::SingleInstance instance(fs::DeviceRoot());
    if (!instance.Claim([&window] {
            Log("raised");
            if (window) window->BringToFront();
        })) {
        const bool raised = instance.RaiseFirst();
        std::fprintf(stderr, "Velmora is already running%s.\n", raised ? "; it was brought forward" : "");
        Log(raised ? "second start: raised the first" : "second start: first not reached");
        return 0;
    }

    std::unique_ptr<ui::ScriptedMessageBoxes> answers;
    if (const char* list = std::getenv("VELMORA_TEST_ANSWERS")) {
        answers = std::make_unique<ui::ScriptedMessageBoxes>();
        for (int answer : Numbers(list)) answers->Push(answer);
    }

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int exitCode = 0;
    {
        app::CAppHolder holder;
        window = std::make_unique<app::MainWindow>(holder);
        window->ShowForScreen();

        int choice = 0;
        if (const auto scripted = Numbers(std::getenv("VELMORA_TEST_CHOICE")); !scripted.empty()) choice = scripted.front();
        if (choice != app::kChooseMovingBoat && choice != app::kChooseSection) choice = app::ChooseApplication(window.get());
        const HRESULT hr = window->StartApplication(choice);
        Log(text::Format8("started %s 0x%08X", text::ToUtf8(holder.AppName()).c_str(), static_cast<unsigned>(hr)));
        if (FAILED(hr)) std::fprintf(stderr, "Velmora: the framework could not be brought up (0x%08X).\n", static_cast<unsigned>(hr));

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

        exitCode = application.Run();
        holder.SaveAndClose();
        window.reset();
    }
    if (answers) {
        for (const auto& seen : answers->Seen()) Log("message " + text::ToUtf8(seen.caption) + ": " + text::ToUtf8(seen.text));
    }
    CoUninitialize();
    Log("ended");
    return exitCode;
}
