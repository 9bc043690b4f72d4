// The page that stands in a tab whose page is not built yet.
#include <QPainter>

#include "pages/toolkit/tab_control/page_table.h"
#include "platform/ui/drawing.h"

namespace velmora::pages {
namespace {

// Stands in for a page and answers its whole command interface. Commands succeed without doing
// anything, so a caller that reaches this page sees no failure, while the queries return E_FAIL
// because there is nothing to hand out.
class CEmptyPage : public QWidget, public IPageCommand {
public:
    CEmptyPage(QWidget* parent, std::u16string caption) : QWidget(parent), caption_(std::move(caption)) {}

    HRESULT Broadcast(std::u16string_view, uint32_t, PageValue, const void*) override { return S_OK; }
    HRESULT Execute(std::u16string_view, uint32_t, PageValue, uint32_t, PageValue, const void*) override {
        return S_OK;
    }
    // This and the other queries clear each output that was passed before they fail, so a caller
    // that ignores the result reads null or 0. A null output pointer is accepted.
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        if (document) *document = nullptr;
        return E_FAIL;
    }
    HRESULT GetMessageCount(uint32_t* count) override {
        if (count) *count = 0;
        return E_FAIL;
    }
    HRESULT GetLastMessage(uint32_t* timeStamp) override {
        if (timeStamp) *timeStamp = 0;
        return E_FAIL;
    }
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t* size, BYTE** data) override {
        if (size) *size = 0;
        if (data) *data = nullptr;
        return E_FAIL;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::ColorFromRef(ui::SysColor(ui::COLOR_BTNFACE)));
        painter.setPen(ui::ColorFromRef(ui::SysColor(ui::COLOR_GRAYTEXT)));
        // The length is passed along, so the text does not depend on a terminator.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromUtf16(caption_.data(), static_cast<qsizetype>(caption_.size())));
    }

private:
    std::u16string caption_;
};

}  // namespace

QWidget* MakeEmptyPage(const PageContext& context) {
    std::u16string caption;
    // Without resources the caption stays empty and the page shows just its background.
    if (context.resources) caption = context.resources->String(context.captionId);
    return new CEmptyPage(context.parent, std::move(caption));  // owned by the tab window
}

IPageCommand* PageCommandOf(QWidget* page) { return dynamic_cast<IPageCommand*>(page); }

}  // namespace velmora::pages
