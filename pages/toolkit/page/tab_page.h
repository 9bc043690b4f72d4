// The page base: every tab of the two user-interface controls is a CTabPage, a modeless page
// inside its owner's tab view that talks to the owner through IPageCommand.
//
// The owner keeps its pages as members, sets each page's m_pOwner, then creates the page's window
// as a child of its tab view with Create (which builds the page's controls in OnInitDialog) and
// registers it. From then on the owner calls the page's Execute for page commands and broadcasts,
// and the page calls its owner with SendToOwner and BroadcastToPages.
//
// A page registers its commands in its constructor:
//
//     CMyPage::CMyPage() {
//         OnBytes(m_commands, kChangeUnits, [this](std::span<const uint8_t> units) { OnChangeUnits(units); });
//     }
//     bool CMyPage::OnInitDialog() { ... build the controls with a DialogLayout ...; return true; }
//
// (typed_commands.h). Execute dispatches through m_commands, so a command that touches a widget
// runs on the GUI thread (posted, with its data copied, when the owner calls from another thread),
// and a name the page does not hold is reported unless it is a notice; Broadcast does nothing
// (a page never forwards a broadcast); the document and message reads are the page defaults: null
// or 0 and E_FAIL.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string_view>

#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/foundation/page_commands.h"
#include "pages/toolkit/page/page_background.h"
#include "pages/toolkit/records/page_command.h"

class CTabPage : public QWidget, public IPageCommand {
    Q_OBJECT

public:
    // The page object; its window is a top-level widget until Create gives it its parent.
    explicit CTabPage(QWidget* parent = nullptr);
    ~CTabPage() override;

    // Makes the page a child of parent (the owner's tab view) and builds its controls with
    // OnInitDialog, once. False when OnInitDialog fails: the owner then does not register the page.
    // GUI thread.
    bool Create(QWidget* parent);
    bool IsCreated() const { return m_created; }

    // --- IPageCommand: what every page provides ---
    // A command by its declaration (page_command.h); by name, only through the owner's dispatchers.
    using IPageCommand::Broadcast;
    using IPageCommand::Execute;
    HRESULT GetSetupXMLDoc(IUnknown** document) override;
    HRESULT GetMessageCount(uint32_t* count) override;
    HRESULT GetLastMessage(uint32_t* timeStamp) override;
    HRESULT GetMessage(uint32_t array, uint32_t index, uint32_t* size, BYTE** data) override;

    // The page as a sender: its IPageCommand part, which its owner's Broadcast skips.
    const IPageCommand* Sender() const { return this; }

    // The owner control's page command interface; null until the owner sets it.
    IPageCommand* m_pOwner = nullptr;

protected:
    // The forms by name: the owner reaches them through detail::PageCommandByName (page_command.h),
    // nothing else. Execute dispatches through m_commands; Broadcast does nothing.
    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) override;
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void* sender) override;

    // Builds the page's controls; false when the page cannot be made.
    virtual bool OnInitDialog() { return true; }

    // Calls the owner's Execute with this page as the sender. A page without an owner sends nothing
    // and gets E_FAIL.
    template <typename Payload, typename Data1 = int, typename Data2 = int>
    HRESULT SendToOwner(const velmora::pages::PageCommand<Payload>& command, uint32_t size1 = 0, Data1 data1 = 0,
                        uint32_t size2 = 0, Data2 data2 = 0) {
        if (!m_pOwner) return E_FAIL;
        return m_pOwner->Execute(command, size1, data1, size2, data2, Sender());
    }
    // Has the owner run the command on every other page (not on this one). E_FAIL without an owner.
    template <typename Payload, typename Data = int>
    HRESULT BroadcastToPages(const velmora::pages::PageCommand<Payload>& command, uint32_t size = 0, Data data = 0) {
        if (!m_pOwner) return E_FAIL;
        return m_pOwner->Broadcast(command, size, data, Sender());
    }

    // Paints m_background when it has a colour; otherwise the palette's window colour shows.
    void paintEvent(QPaintEvent* event) override;

    velmora::pages::PageCommandTable m_commands;
    CPageBackground m_background;

private:
    bool m_created = false;
};
