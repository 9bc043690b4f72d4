/*
 * Sends a notice to the desktop over D-Bus and falls back to a label in the window when there is
 * no session bus or the call fails. The reply arrives later, so m_pending, m_removed and
 * m_desktopId together tell whether the notice is still on its way, no longer wanted, or open and
 * closable by its id. Remove() covers both forms and also runs from the destructor.
 */
#include "pages/toolkit/setup/info_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QVariantMap>
#include <QWidget>

#include "platform/ui/timers.h"

namespace velmora::pages {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr uint32_t kNormalUrgency = 1;

}  // namespace

// The window is the QObject parent too, so it deletes the notice along with itself.
CInfoNotification::CInfoNotification(QWidget* window, QString title, QString html, std::chrono::milliseconds duration)
    : QObject(window), m_window(window), m_title(std::move(title)), m_html(std::move(html)), m_duration(duration) {}

CInfoNotification::~CInfoNotification() { Remove(); }

void CInfoNotification::Add() {
    if (m_added) return;
    m_added = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ShowInWindow();
        return;
    }
    // Asked without waiting: a session without the service answers with an error, and the notice
    // then shows in the window.
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The urgency hint has to travel as a byte; a plain integer would reach the service with a
    // different D-Bus type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(kNormalUrgency));
    // The arguments form the signature of Notify, so their order and exact types count. The zero
    // asks for a new notification instead of replacing one.
    notify << QStringLiteral("Velmora") << uint32_t{0} << QString() << m_title
           << QTextDocumentFragment::fromHtml(m_html).toPlainText() << QStringList() << hints
           << static_cast<int32_t>(m_duration.count());
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);  // owned by this object
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint32_t> reply = *call;
        // An error after Remove() must not bring the notice back in the window.
        if (reply.isError()) {
            if (!m_removed) ShowInWindow();
            return;
        }
        m_desktopId = reply.value();
        if (m_removed) CloseOnDesktop();  // removed while it was on its way
    });
}

void CInfoNotification::Remove() {
    m_removed = true;
    if (m_message) m_message->deleteLater();
    // Cleared at once, since deleteLater() waits for the event loop and WindowMessage() should
    // already report null.
    m_message = nullptr;
    m_timer.reset();
    CloseOnDesktop();
}

void CInfoNotification::CloseOnDesktop() {
    // Zero means no known notification; the id is reset below so that a second Remove() sends
    // nothing.
    if (m_desktopId == 0) return;
    QDBusMessage close =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    close << m_desktopId;
    QDBusConnection::sessionBus().asyncCall(close);
    m_desktopId = 0;
}

void CInfoNotification::ShowInWindow() {
    if (!m_window) return;
    auto* message = new QLabel(m_window);  // owned by the window
    message->setTextFormat(Qt::RichText);
    // The title is plain text and gets escaped, while m_html goes in as markup.
    message->setText(QStringLiteral("<b>%1</b>%2").arg(m_title.toHtmlEscaped(), m_html));
    message->setWordWrap(true);
    message->setAutoFillBackground(true);
    message->setStyleSheet(QStringLiteral("QLabel { background: #FFFFE1; color: black; border: 1px solid #7F7F7F; "
                                          "padding: 4px; }"));
    // Clicks pass through to the controls the label covers.
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int width = m_window->width();
    // The width is fixed before adjustSize(), so the height follows from the wrapped text.
    message->setFixedWidth(width);
    message->adjustSize();
    message->move(0, 0);
    message->show();
    message->raise();
    m_message = message;
    // The message goes by itself after its time.
    m_timer = std::make_unique<ui::Timer>([this] {
        if (m_message) m_message->deleteLater();
        m_message = nullptr;
    });
    m_timer->Start(m_duration, true);
}

}  // namespace velmora::pages
