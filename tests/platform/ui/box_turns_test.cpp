// The program's boxes and dialogs take turns: what is asked for while one is open waits until it is
// closed (or is folded into it when it is the same question), what the open one opens itself goes
// over it, nothing new opens while the program ends, and the turn comes back however a call ends.
// Real boxes, no responder: the "operator" is a script of steps that waits for what the screen shows.
#include "platform/ui/application.h"
#include "platform/ui/message_box.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::ui;
using velmora::ui::test::JoinPumping;

namespace {

// What the screen shows: the program's boxes and dialogs as they are shown and hidden, the most at
// once, and the order in which they were first shown.
class Screen : public QObject {
public:
    Screen() { QCoreApplication::instance()->installEventFilter(this); }
    ~Screen() override { QCoreApplication::instance()->removeEventFilter(this); }

    static std::vector<QDialog*> Shown() {
        std::vector<QDialog*> shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) shown.push_back(dialog);
        return shown;
    }
    static QDialog* Find(const QString& title) {
        for (QDialog* dialog : Shown())
            if (dialog->windowTitle() == title) return dialog;
        return nullptr;
    }
    bool Showing(const QString& title) const { return Find(title) != nullptr; }
    int MostAtOnce() const { return most_; }
    std::vector<QString> Order() const { return order_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Only a dialog's events are read: the wake-ups that workers post go through Qt's own lock,
        // which the thread checker cannot see.
        auto* dialog = qobject_cast<QDialog*>(object);
        if (!dialog) return false;
        if (event->type() == QEvent::Show && dialog->isWindow()) {
            order_.push_back(dialog->windowTitle());
            most_ = std::max(most_, static_cast<int>(Shown().size()));
        }
        return false;
    }

private:
    int most_ = 0;
    std::vector<QString> order_;
};

// The operator: steps taken in order, each once its condition holds, from whatever event loop the
// GUI thread runs (a box's own included).
class Operator : public QObject {
public:
    Operator() {
        connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
        timer_.start(1);
    }
    void Then(std::function<bool()> when, std::function<void()> act) {
        steps_.push_back({std::move(when), std::move(act)});
    }
    bool Done() const { return steps_.empty() && !starting_; }
    // Closes a shown box with the button that answers `answer`, or a dialog with result `answer`.
    static void Answer(const QString& title, int answer) {
        QDialog* dialog = Screen::Find(title);
        ASSERT_NE(dialog, nullptr) << title.toStdString();
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            const QMessageBox::StandardButton button = answer == IDYES  ? QMessageBox::Yes
                                                       : answer == IDNO ? QMessageBox::No
                                                                        : QMessageBox::Ok;
            ASSERT_NE(box->button(button), nullptr);
            box->button(button)->click();
        } else {
            dialog->done(answer);
        }
    }

private:
    // An act may open a box and wait in its loop; a timer does not fire again while its own slot
    // runs, so each act runs from a timer of its own, and the next step waits until it has begun.
    void Step() {
        if (starting_ || steps_.empty() || !steps_.front().when()) return;
        auto act = std::move(steps_.front().act);
        steps_.pop_front();
        starting_ = true;
        QTimer::singleShot(0, this, [this, act = std::move(act)] {
            starting_ = false;
            act();
        });
    }
    bool starting_ = false;
    struct StepItem {
        std::function<bool()> when;
        std::function<void()> act;
    };
    std::deque<StepItem> steps_;
    QTimer timer_;
};

std::unique_ptr<QDialog> TitledDialog(QWidget* parent, const QString& title) {
    auto dialog = std::make_unique<QDialog>(parent);
    dialog->setWindowTitle(title);
    dialog->resize(120, 80);
    return dialog;
}

// How the first box is opened: on the GUI thread's own call (the program's menu: About, a question),
// or for a worker.
enum class FirstFrom { kGuiCall, kWorker };
// What is asked for while it is open.
enum class Second {
    kWorkerBox,     // a worker's question (a station's thread)
    kWorkerDialog,  // a worker's dialog (the result dialog)
    kPostedGuiBox,  // posted work on the GUI thread that asks (a page told of a lost raw file)
    kPostedGuiDialog,
    kToldBox,  // a box told without waiting for it
};

struct TurnCase {
    const char* name;
    FirstFrom first;
    Second second;
};

}  // namespace

TEST(BoxTurns, WhatIsAskedForWhileABoxIsOpenOpensOnlyOnceItIsClosed) {
    const TurnCase cases[] = {
        {"worker box while a GUI box", FirstFrom::kGuiCall, Second::kWorkerBox},
        {"worker dialog while a GUI box", FirstFrom::kGuiCall, Second::kWorkerDialog},
        {"posted box while a GUI box", FirstFrom::kGuiCall, Second::kPostedGuiBox},
        {"posted dialog while a GUI box", FirstFrom::kGuiCall, Second::kPostedGuiDialog},
        {"told box while a GUI box", FirstFrom::kGuiCall, Second::kToldBox},
        {"worker box while a worker box", FirstFrom::kWorker, Second::kWorkerBox},
        {"worker dialog while a worker box", FirstFrom::kWorker, Second::kWorkerDialog},
        {"posted box while a worker box", FirstFrom::kWorker, Second::kPostedGuiBox},
        {"posted dialog while a worker box", FirstFrom::kWorker, Second::kPostedGuiDialog},
        {"told box while a worker box", FirstFrom::kWorker, Second::kToldBox},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        Operator op;
        const bool secondIsDialog = c.second == Second::kWorkerDialog || c.second == Second::kPostedGuiDialog;
        const QString secondTitle = secondIsDialog ? "Second dialog" : "Second box";
        std::atomic<int> secondAnswer{0};
        std::atomic<bool> secondDone{false};
        std::thread secondWorker;

        const auto askSecond = [&] {
            switch (c.second) {
                case Second::kWorkerBox:
                    secondWorker = std::thread([&] {
                        secondAnswer = MessageBox(0, u"The raw data file is no longer the file.", u"Second box", MB_OK);
                        secondDone = true;
                    });
                    break;
                case Second::kWorkerDialog:
                    secondWorker = std::thread([&] {
                        secondAnswer =
                            RunModal(0, [](QWidget* parent) { return TitledDialog(parent, "Second dialog"); });
                        secondDone = true;
                    });
                    break;
                case Second::kPostedGuiBox:
                    Post([&] {
                        secondAnswer = MessageBox(0, u"The raw data file is no longer the file.", u"Second box", MB_OK);
                        secondDone = true;
                    });
                    break;
                case Second::kPostedGuiDialog:
                    Post([&] {
                        auto dialog = TitledDialog(nullptr, "Second dialog");
                        secondAnswer = ExecDialog(*dialog);
                        secondDone = true;
                    });
                    break;
                case Second::kToldBox:
                    PostMessageBox(0, u"The raw data file is no longer the file.", u"Second box", MB_OK);
                    secondAnswer = IDOK;
                    secondDone = true;
                    break;
            }
        };
        // The second waits while the first is open; the first is answered; then the second opens.
        op.Then([&] { return screen.Showing("First"); }, askSecond);
        op.Then([&] { return WaitingBoxes() == 1; },
                [&] {
                    EXPECT_EQ(Screen::Shown().size(), 1u);
                    EXPECT_FALSE(screen.Showing(secondTitle));
                    Operator::Answer("First", IDNO);
                });
        op.Then([&] { return screen.Showing(secondTitle); },
                [&] {
                    EXPECT_FALSE(screen.Showing("First"));
                    Operator::Answer(secondTitle, secondIsDialog ? QDialog::Accepted : IDOK);
                });

        std::atomic<int> firstAnswer{0};
        std::thread firstWorker;
        const auto askFirst = [&] {
            return MessageBox(0, u"Do you really want to abort this measurement?", u"First", MB_YESNO);
        };
        if (c.first == FirstFrom::kGuiCall) {
            firstAnswer = askFirst();
        } else {
            firstWorker = std::thread([&] { firstAnswer = askFirst(); });
        }
        ASSERT_TRUE(PumpEventsUntil([&] { return op.Done() && secondDone && OpenBoxes() == 0; }));
        if (firstWorker.joinable()) {
            ASSERT_TRUE(JoinPumping(firstWorker));
        }
        if (secondWorker.joinable()) {
            ASSERT_TRUE(JoinPumping(secondWorker));
        }
        EXPECT_EQ(firstAnswer, IDNO);
        EXPECT_EQ(secondAnswer, secondIsDialog ? QDialog::Accepted : IDOK);
        EXPECT_EQ(screen.MostAtOnce(), 1);
        EXPECT_EQ(screen.Order(), (std::vector<QString>{"First", secondTitle}));
        EXPECT_EQ(WaitingBoxes(), 0);
    }
}

TEST(BoxTurns, TheSameQuestionAskedWhileItIsOpenOrWaitingIsShownOnceAndAnsweredToEveryAsker) {
    // A card failure: the block's box is open, and the same "could not be saved" comes three times
    // from two threads and a told box while it waits.
    Screen screen;
    Operator op;
    const std::u16string saveText = u"The measurement file could not be saved:\nNo space left on device";
    std::vector<std::thread> savers;
    std::vector<int> answers(3, 0);
    std::atomic<int> answered{0};
    op.Then([&] { return screen.Showing("Storage Error"); },
            [&] {
                for (int i = 0; i < 2; ++i)
                    savers.emplace_back([&, i] {
                        answers[i] = MessageBox(0, saveText, u"Error", MB_OK | MB_ICONEXCLAMATION);
                        ++answered;
                    });
                PostMessageBox(0, saveText, u"Error", MB_OK | MB_ICONEXCLAMATION);
                Post([&] {
                    answers[2] = MessageBox(0, saveText, u"Error", MB_OK | MB_ICONEXCLAMATION);
                    ++answered;
                });
            });
    // The four wait as one request (the told box and the GUI call folded into it too).
    op.Then([&] { return WaitingBoxes() == 4; }, [&] { Operator::Answer("Storage Error", IDOK); });
    op.Then([&] { return screen.Showing("Error"); }, [&] { Operator::Answer("Error", IDOK); });
    const int blockAnswer = MessageBox(0, u"The raw data file could not be written.", u"Storage Error", MB_OK);
    ASSERT_TRUE(PumpEventsUntil([&] { return op.Done() && answered == 3 && OpenBoxes() == 0; }));
    for (auto& saver : savers) ASSERT_TRUE(JoinPumping(saver));
    EXPECT_EQ(blockAnswer, IDOK);
    EXPECT_EQ(answers, (std::vector<int>{IDOK, IDOK, IDOK}));
    EXPECT_EQ(screen.Order(), (std::vector<QString>{"Storage Error", "Error"}));
    EXPECT_EQ(screen.MostAtOnce(), 1);

    // Once answered, the same question asked again is a new one.
    op.Then([&] { return screen.Showing("Error"); }, [&] { Operator::Answer("Error", IDOK); });
    EXPECT_EQ(MessageBox(0, saveText, u"Error", MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(screen.Order().size(), 3u);
}

TEST(BoxTurns, WhatTheOpenDialogOpensItselfGoesOverIt) {
    // The dialog's own button asks a question, and its own helper thread (waited for with events)
    // asks another: both are the dialog's, shown over it at once; a stranger's box waits.
    Screen screen;
    Operator op;
    auto dialog = TitledDialog(nullptr, "Notes");
    auto* check = new QPushButton("Check", dialog.get());
    int ownAnswer = 0;
    std::atomic<int> helperAnswer{0};  // the helper thread's, looked at from the GUI thread
    std::atomic<bool> strangerDone{false};
    std::thread stranger;
    QObject::connect(check, &QPushButton::clicked, dialog.get(), [&] {
        ownAnswer = MessageBox(0, u"Keep the note?", u"Own question", MB_YESNO);
        RunBlockingWork([&] { helperAnswer = MessageBox(0, u"Card is slow. Go on?", u"Helper question", MB_YESNO); });
    });
    op.Then([&] { return screen.Showing("Notes"); },
            [&] {
                stranger = std::thread([&] {
                    MessageBox(0, u"Measurement file could not be saved", u"Stranger", MB_OK);
                    strangerDone = true;
                });
            });
    op.Then([&] { return WaitingBoxes() == 1; }, [&] { check->click(); });
    op.Then([&] { return screen.Showing("Own question"); },
            [&] {
                EXPECT_TRUE(screen.Showing("Notes"));
                Operator::Answer("Own question", IDYES);
            });
    op.Then([&] { return screen.Showing("Helper question"); }, [&] { Operator::Answer("Helper question", IDNO); });
    op.Then([&] { return helperAnswer.load() != 0; },
            [&] {
                EXPECT_FALSE(screen.Showing("Stranger"));
                Operator::Answer("Notes", QDialog::Accepted);
            });
    op.Then([&] { return screen.Showing("Stranger"); },
            [&] {
                EXPECT_FALSE(screen.Showing("Notes"));
                Operator::Answer("Stranger", IDOK);
            });
    EXPECT_EQ(ExecDialog(*dialog), QDialog::Accepted);
    ASSERT_TRUE(PumpEventsUntil([&] { return op.Done() && strangerDone.load(); }));
    ASSERT_TRUE(JoinPumping(stranger));
    EXPECT_EQ(ownAnswer, IDYES);
    EXPECT_EQ(helperAnswer.load(), IDNO);
    EXPECT_EQ(screen.Order(), (std::vector<QString>{"Notes", "Own question", "Helper question", "Stranger"}));
}

TEST(BoxTurns, WhileTheProgramEndsNothingNewOpensAndWhatWaitsIsAnsweredAsNotShown) {
    Screen screen;
    Operator op;
    std::atomic<int> workerBox{-5}, workerDialog{-5}, guiBox{-5};
    std::thread boxAsker, dialogAsker;
    op.Then([&] { return screen.Showing("Open"); },
            [&] {
                boxAsker = std::thread([&] { workerBox = MessageBox(0, u"waiting box", u"Waiting", MB_OK); });
                dialogAsker = std::thread([&] {
                    workerDialog = RunModal(0, [](QWidget* parent) { return TitledDialog(parent, "Waiting dialog"); });
                });
                Post([&] { guiBox = MessageBox(0, u"waiting GUI box", u"Waiting GUI", MB_OK); });
            });
    op.Then([&] { return WaitingBoxes() == 3; }, [&] { SetProgramEnding(true); });
    // The box open when the program ends stays until it is answered; nothing that waited opens then.
    op.Then([&] { return workerBox != -5 && workerDialog != -5 && guiBox != -5; },
            [&] {
                EXPECT_TRUE(screen.Showing("Open"));
                Operator::Answer("Open", IDNO);
            });
    std::atomic<int> openAnswer{-5};
    std::thread opener([&] { openAnswer = MessageBox(0, u"open box", u"Open", MB_YESNO); });
    ASSERT_TRUE(PumpEventsUntil([&] { return op.Done() && guiBox != -5 && openAnswer != -5; }));
    ASSERT_TRUE(JoinPumping(opener));
    ASSERT_TRUE(JoinPumping(boxAsker));
    ASSERT_TRUE(JoinPumping(dialogAsker));
    EXPECT_EQ(openAnswer, IDNO);
    EXPECT_EQ(workerBox, 0);
    EXPECT_EQ(workerDialog, kDialogNotShown);
    EXPECT_EQ(guiBox, 0);
    // Asked while the program ends: answered at once, nothing shown.
    EXPECT_EQ(MessageBox(0, u"late", u"Late", MB_OK), 0);
    auto late = TitledDialog(nullptr, "Late dialog");
    EXPECT_EQ(ExecDialog(*late), kDialogNotShown);
    PostMessageBox(0, u"late told", u"Late told", MB_OK);
    std::thread lateWorker([] { EXPECT_EQ(MessageBox(0, u"late", u"Late worker", MB_OK), 0); });
    ASSERT_TRUE(JoinPumping(lateWorker));
    EXPECT_EQ(screen.Order(), (std::vector<QString>{"Open"}));
    EXPECT_EQ(OpenBoxes(), 0);
    EXPECT_EQ(WaitingBoxes(), 0);
    SetProgramEnding(false);

    // Afterwards boxes open again.
    Operator again;
    again.Then([&] { return screen.Showing("Again"); }, [&] { Operator::Answer("Again", IDOK); });
    EXPECT_EQ(MessageBox(0, u"again", u"Again", MB_OK), IDOK);
}

TEST(BoxTurns, TheTurnComesBackHoweverTheCallEnds) {
    // A dialog whose making or reading throws, on a worker and on the GUI thread: the exception
    // reaches the caller, and the box that waited behind it opens.
    struct ThrowCase {
        const char* name;
        bool fromWorker;
        bool throwInBuild;
    };
    const ThrowCase cases[] = {
        {"worker, build throws", true, true},
        {"worker, done throws", true, false},
        {"GUI call, build throws", false, true},
        {"GUI call, done throws", false, false},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        Operator op;
        std::atomic<bool> threw{false};
        const auto ask = [&] {
            try {
                RunModal(
                    0,
                    [&](QWidget* parent) {
                        if (c.throwInBuild) throw std::runtime_error("no dialog");
                        return TitledDialog(parent, "Failing");
                    },
                    [&](QDialog&, int) { throw std::runtime_error("not read"); });
            } catch (const std::runtime_error&) {
                threw = true;
            }
        };
        std::atomic<int> behind{0};
        std::thread waiter;
        // The failing dialog first (while it is open another waits behind it), then the one behind.
        if (!c.throwInBuild) {
            op.Then([&] { return screen.Showing("Failing"); },
                    [&] { waiter = std::thread([&] { behind = MessageBox(0, u"behind", u"Behind", MB_OK); }); });
            op.Then([&] { return WaitingBoxes() == 1; }, [&] { Operator::Answer("Failing", QDialog::Accepted); });
        }
        op.Then([&] { return screen.Showing("Behind"); }, [&] { Operator::Answer("Behind", IDOK); });
        if (c.throwInBuild) waiter = std::thread([&] { behind = MessageBox(0, u"behind", u"Behind", MB_OK); });
        if (c.fromWorker) {
            std::thread worker(ask);
            ASSERT_TRUE(JoinPumping(worker));
        } else {
            ask();
        }
        ASSERT_TRUE(PumpEventsUntil([&] { return op.Done() && behind != 0; }));
        ASSERT_TRUE(JoinPumping(waiter));
        EXPECT_TRUE(threw);
        EXPECT_EQ(behind, IDOK);
        EXPECT_EQ(OpenBoxes(), 0);
        EXPECT_EQ(WaitingBoxes(), 0);
    }
}

TEST(BoxTurns, AWorkersQuestionIsWithheldWhenItsConditionFailsAtItsTurn) {
    // A station's thread asks only if the vertical is still its own once the operator's question is
    // answered: the answer took it, and nothing opens.
    Screen screen;
    Operator op;
    std::atomic<bool> stillOurs{true};
    std::atomic<int> answer{-5};
    std::atomic<bool> withheld{false};
    std::thread station;
    op.Then([&] { return screen.Showing("Abort Measurement"); },
            [&] {
                station = std::thread([&] {
                    ShownOnlyIf onlyIf([&] { return stillOurs.load(); });
                    answer = MessageBox(0, u"Only 3 valid pings. Extend?", u"Warning", MB_YESNO);
                    withheld = onlyIf.Withheld();
                });
            });
    op.Then([&] { return WaitingBoxes() == 1; },
            [&] {
                stillOurs = false;
                Operator::Answer("Abort Measurement", IDYES);
            });
    EXPECT_EQ(MessageBox(0, u"Abort the measurement?", u"Abort Measurement", MB_YESNO), IDYES);
    ASSERT_TRUE(PumpEventsUntil([&] { return op.Done() && answer != -5; }));
    ASSERT_TRUE(JoinPumping(station));
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(withheld);
    EXPECT_EQ(screen.Order(), (std::vector<QString>{"Abort Measurement"}));
}
