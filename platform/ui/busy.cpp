#include "platform/ui/busy.h"

#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/feedback.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace velmora::ui {
namespace {

constexpr char kBusyProperty[] = "velmoraBusy";
// How often the report's status is asked again.
constexpr int kStatusIntervalMs = 250;

QString ToQt(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A child laid over the whole area that swallows the input meant for it and veils it lightly.
class BusyOverlay : public QWidget {
public:
    BusyOverlay(QWidget* area, const BusyReport* report) : QWidget(area) {
        setObjectName(QStringLiteral("BusyOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::WaitCursor);
        setGeometry(area->rect());
        if (report && report->status) ShowReport(*report);
        area->installEventFilter(this);
        raise();
        show();
        setFocus(Qt::OtherFocusReason);
    }

    // Asks the work to end, as the Cancel button does (once).
    void AskCancel() {
        if (cancel_) cancel_->click();
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::ShortcutOverride:
                // The key that ends the program goes on to its shortcut: quitting cancels the work
                // and ends the program once it has stopped. Every other key stays here.
                if (QKeySequence(static_cast<QKeyEvent*>(e)->keyCombination()) == QuitKey()) {
                    e->ignore();
                    return true;
                }
                e->accept();
                return true;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove:
            case QEvent::ContextMenu:
            case QEvent::Shortcut:
                e->accept();  // taken here: it never reaches the page
                return true;
            default:
                return QWidget::event(e);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 24));
    }
    // A panel in the middle: the status, kept up to date, and the Cancel button.
    void ShowReport(const BusyReport& report) {
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("BusyReport"));
        panel->setFrameShape(QFrame::Box);
        panel->setAutoFillBackground(true);
        panel->setCursor(Qt::ArrowCursor);
        auto* label = new QLabel(panel);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        auto* inside = new QVBoxLayout(panel);
        inside->addWidget(label);
        if (report.cancel) {
            auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
            QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel, ask = report.cancel] {
                if (!cancel->isEnabled()) return;
                cancel->setEnabled(false);  // asked once; the work ends when it can
                ask();
            });
            inside->addWidget(cancel, 0, Qt::AlignHCenter);
            cancel_ = cancel;
        }
        auto* outside = new QVBoxLayout(this);
        outside->addStretch(1);
        outside->addWidget(panel);
        outside->addStretch(1);
        const auto show = [label, status = report.status] {
            const QString text = ToQt(status());
            if (label->text() != text) label->setText(text);
        };
        show();
        auto* timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, label, show);
        timer->start(kStatusIntervalMs);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        // The area keeps its overlay over all of it, through a resize or a turn of the screen.
        if (watched == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (watched == parent() && e->type() == QEvent::ChildAdded) raise();
        return false;
    }

private:
    QPushButton* cancel_ = nullptr;
};

}  // namespace

bool IsBusy(const QWidget* area) {
    RequireGuiThread("IsBusy");
    return area && area->property(kBusyProperty).toBool();
}

bool RunBusy(QWidget* area, const std::function<void()>& work) { return RunBusy(area, work, BusyReport{}); }

bool RunBusy(QWidget* area, const std::function<void()>& work, const BusyReport& report) {
    RequireGuiThread("RunBusy");
    if (!area || IsBusy(area)) return false;
    QPointer<QWidget> covered(area);
    QPointer<QWidget> focused(QApplication::focusWidget());
    area->setProperty(kBusyProperty, true);
    QPointer<BusyOverlay> overlay(new BusyOverlay(area, &report));  // owned by the area
    WaitCursor cursor;
    auto uncover = [&] {
        delete overlay.data();
        if (covered) covered->setProperty(kBusyProperty, false);
        if (focused) focused->setFocus(Qt::OtherFocusReason);
    };
    // A quit or the window's close while the work runs asks it to end, as the Cancel does.
    std::optional<CancellableWait> cancellable;
    if (report.cancel)
        cancellable.emplace([&overlay] {
            if (overlay) overlay->AskCancel();
        });
    try {
        RunBlockingWork(work, static_cast<bool>(report.cancel));
    } catch (...) {
        uncover();
        throw;
    }
    uncover();
    return true;
}

}  // namespace velmora::ui
