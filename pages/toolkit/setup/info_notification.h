// An information notice beside a dialog: a desktop notification (freedesktop notifications) where
// the session offers them, else a short-lived message at the top of the dialog. It goes when it
// is removed or after its time.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/ui/timers.h"

class QWidget;

namespace velmora::pages {

class CInfoNotification : public QObject {
    Q_OBJECT

public:
    // The message shows over `window` when there is no desktop notification service.
    CInfoNotification(QWidget* window, QString title, QString html, std::chrono::milliseconds duration);
    ~CInfoNotification() override;

    // Shows the notice once; later calls do nothing. GUI thread.
    void Add();
    // Takes it away (nothing when it is not shown).
    void Remove();

    // Whether it went to the desktop, and the message in the window otherwise (null when gone).
    bool OnDesktop() const { return m_desktopId != 0 || m_pending; }
    QLabel* WindowMessage() const { return m_message; }

private:
    void ShowInWindow();
    void CloseOnDesktop();

    QPointer<QWidget> m_window;
    QString m_title;
    QString m_html;
    std::chrono::milliseconds m_duration;
    bool m_added = false;
    bool m_removed = false;
    bool m_pending = false;   // a desktop notification asked for, its id not yet known
    uint32_t m_desktopId = 0;
    QPointer<QLabel> m_message;
    std::unique_ptr<ui::Timer> m_timer;
};

}  // namespace velmora::pages
