/*
 * Gives every page its default behaviour: Create places it in the owner's tab view and runs
 * OnInitDialog, and Execute passes commands to the table m_commands. The reads belong to the
 * owner's side, so here they clear their results and fail.
 */
#include "pages/toolkit/page/tab_page.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/ui/application.h"

CTabPage::CTabPage(QWidget* parent) : QWidget(parent) {
    // What the page does not paint itself is the palette's window colour.
    setAutoFillBackground(true);
}

CTabPage::~CTabPage() = default;

bool CTabPage::Create(QWidget* parent) {
    velmora::ui::RequireGuiThread("CTabPage::Create");
    if (m_created) return true;
    // Qt hides a widget when it is reparented, so this is skipped when the parent is already
    // right.
    if (parent != parentWidget()) setParent(parent, Qt::Widget);
    // m_created stays false on failure, so another Create runs OnInitDialog again.
    if (!OnInitDialog()) return false;
    m_created = true;
    return true;
}

HRESULT CTabPage::Broadcast(std::u16string_view, uint32_t, PageValue, const void*) { return S_OK; }

HRESULT CTabPage::Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                          PageValue data2, const void* sender) {
    return m_commands.Dispatch({name, size1, data1, size2, data2, sender});
}

HRESULT CTabPage::GetSetupXMLDoc(IUnknown** document) {
    if (document) *document = nullptr;
    return E_FAIL;
}

HRESULT CTabPage::GetMessageCount(uint32_t* count) {
    if (count) *count = 0;
    return E_FAIL;
}

HRESULT CTabPage::GetLastMessage(uint32_t* timeStamp) {
    if (timeStamp) *timeStamp = 0;
    return E_FAIL;
}

HRESULT CTabPage::GetMessage(uint32_t, uint32_t, uint32_t* size, BYTE** data) {
    if (size) *size = 0;
    if (data) *data = nullptr;
    return E_FAIL;
}

void CTabPage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    m_background.Paint(painter, rect());
    QWidget::paintEvent(event);
}
