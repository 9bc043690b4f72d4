// The main window: the frame in which the user-interface manager hosts the application's controls,
// with the menu bar and the toolbar, the program's own commands and the forwarding of merged ones.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QMainWindow>

#include "app/app_holder.h"
#include "app/link_recovery.h"

class QToolBar;

namespace velmora::app {

// Command ids of the program's menu.
inline constexpr uint32_t kCmdOk = 1;  // Ctrl+Q: close the window
inline constexpr uint32_t kCmdAbout = 4303;
inline constexpr uint32_t kCmdExit = 4310;
inline constexpr uint32_t kCmdEditNotes = 4311;
inline constexpr uint32_t kCmdReconnect = 4315;
inline constexpr uint32_t kCmdAbortMeasurement = 4317;
inline constexpr uint32_t kMenuBarResource = 4128;

// The "Edit Notes" command on the application manager's document. askNote shows the dialog with
// the previous notes and the measurement the note goes to (empty: the document's) and gives the new
// note (nothing on Cancel). With a keeper (the application's control keeps its measurements) the
// note goes to the keeper's measurement, which the dialog names by its number ("Measurement Number:
// 8", whatever measurement another page shows, a replay's say), and the dialog shows that
// measurement's notes; when it has none, the operator is told so before anything is typed.
using NoteAsker =
    std::function<std::optional<std::u16string>(std::u16string_view previousNotes, std::u16string_view measurement)>;
void EditNotes(IAppManager* appManager, uint32_t owner, const NoteAsker& askNote,
               IMeasurementKeeper* keeper = nullptr);

// "Abort Measurement": only in the section-by-section application with a user-interface manager;
// asks the operator and broadcasts 5006 on Yes. With no measurement under way nothing is asked:
// the operator is told there is none. The measurement's keeper knows while the question is open,
// until the abort has been carried out.
void AbortMeasurement(CAppHolder& holder, uint32_t owner);

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(CAppHolder& holder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Takes the choice (title, the section-by-section menu item) and brings the framework up.
    HRESULT StartApplication(int choice);

    // Runs one command as the menu, the toolbar or an accelerator gives it.
    void OnCommand(uint32_t id);

    // Shows the window for its screen: maximised on a screen no larger than the window's usual
    // size (a handheld), else at that size; full screen where no window manager runs (nobody would
    // place or size it). Any size and both orientations work: the hosted controls follow the client
    // area.
    void ShowForScreen();
    // Full screen on, or back to the state before (F11).
    void ToggleFullScreen();
    // Brings the window forward (a second start of the program), keeping it maximised or full
    // screen when it was.
    void BringToFront();

    // Where link recovery looks (tests give their own listing and dialogs).
    RecoveryServices& Recovery() { return recovery_; }
    void SetNoteAsker(NoteAsker asker) { askNote_ = std::move(asker); }

    uint32_t Handle() const { return handle_; }
    QWidget* ClientArea() const { return client_; }
    QToolBar* ToolBar() const { return toolbar_; }
    S_TOOLBARINFO& ToolbarInfo() { return toolbarInfo_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CAppHolder& holder_;
    QWidget* client_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    S_TOOLBARINFO toolbarInfo_{};
    uint32_t handle_ = 0;
    RecoveryServices recovery_;
    NoteAsker askNote_;
    bool closeHeld_ = false;  // a close waits for the end of a wait that serves events
};

}  // namespace velmora::app
