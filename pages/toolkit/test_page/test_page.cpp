/*
 * Builds the Test page's controls, routes the owner's commands and the operator's menu choices to
 * the flow, and carries out what the flow asks to be shown. Results go into the model first and
 * are then written to the labels, while a change of units only marks the captions stale for the
 * next paint. The self-test runs on a thread of its own that reaches the page solely through
 * posted work. That thread has to be joined before another one starts and before the page goes.
 */
#include "pages/toolkit/test_page/test_page.h"

#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "framework/store/message.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/foundation/typed_commands.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/busy.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

using namespace velmora;
using namespace velmora::pages;

namespace {

constexpr uint32_t kButtonFace = 0xFFFFFFFFu;
constexpr uint32_t kWhite = ui::MakeColorRef(255, 255, 255);

uint32_t ColourOf(TextColour colour) {
    switch (colour) {
        case TextColour::kRed:
            return ui::MakeColorRef(255, 0, 0);
        case TextColour::kBlue:
            return ui::MakeColorRef(0, 0, 255);
        case TextColour::kNormal:
            break;
    }
    return ui::MakeColorRef(0, 0, 0);
}

// The template, in dialog units: status lines and lamp at the top, the four values in their boxes,
// the diagnostics over them when shown, the two buttons at the bottom.
constexpr QRect kPlaceStatus[2] = {{3, 2, 128, 11}, {3, 14, 149, 11}};
constexpr QRect kPlaceIndicator{135, 1, 16, 13};
// Index i means the same value here, in kPlaceValues and in the model's texts: mean speed and
// second value on top, depth and good bins below.
constexpr QRect kPlaceBoxes[4] = {{3, 27, 73, 54}, {79, 27, 73, 54}, {3, 84, 73, 54}, {79, 84, 73, 54}};
constexpr QRect kPlaceValues[4] = {{7, 45, 65, 26}, {83, 45, 65, 26}, {7, 102, 65, 26}, {83, 102, 65, 26}};
// Spans exactly the area of the four boxes: 3 + 149 = 79 + 73 = 152 across and 27 + 111 = 84 + 54
// = 138 down.
constexpr QRect kPlaceDiagnostics{3, 27, 149, 111};
constexpr QRect kPlaceInstrument{3, 143, 73, 24};
constexpr QRect kPlaceDisplay{79, 143, 73, 24};

}  // namespace

// The command handlers are registered here, but the flow comes into being in OnInitDialog; a
// command may find m_flow still null, hence the checks in the handlers.
CTestPage::CTestPage(uint32_t mode, PageResources resources, QWidget* parent)
    : CTabPage(parent),
      m_resources(std::move(resources)),
      m_model(mode),
      m_layout(this, QSize(155, 171)),
      m_clock(&clock::Default()),
      m_stop(std::make_shared<std::atomic<bool>>(false)) {
    OnBytes(m_commands, kChangeUnits, [this](std::span<const uint8_t> units) {
        m_model.SetUnits(units);
        // The labels are not rewritten at once: update() asks for a paint, and paintEvent renews
        // captions and values together.
        m_captionsStale = true;
        update();
    });
    OnMessage(
        m_commands, kUpdatePage,
        [this](std::span<const uint8_t> result) {
            // The model takes the result even while there is no flow. A message that is not whole
            // leaves the labels and the data-received flag alone.
            if (!m_model.Update(result) || !m_flow) return;
            ShowValues(true);
            m_flow->SetDataReceived(true);
        },
        PageThread::kGuiLatest);
    OnSignal(m_commands, kPortReconnected, [this] {
        if (m_flow) m_flow->OnPortReconnected();
    });
    OnCode(m_commands, kShowStatus, [this](WatchdogStatus status) {
        if (m_flow) m_flow->OnSetStatus(status);
    });
}

// Destroying a std::thread that is still joinable ends the program, so the self-test is stopped
// and joined first.
CTestPage::~CTestPage() { StopSelfTest(); }

void CTestPage::SetPort(IPort* port) { m_port = com::ComPtr<IPort>(port); }

// Returns null without resources or when Create fails; in the latter case the unique_ptr deletes
// the half-made page.
QWidget* velmora::pages::MakeTestPage(const PageContext& context) {
    if (!context.resources) return nullptr;
    auto page = std::make_unique<CTestPage>(context.edition, *context.resources, context.parent);
    // Set ahead of Create, because OnInitDialog passes the owner on to the flow, which keeps the
    // pointer it is given.
    page->m_pOwner = context.owner;
    if (!page->Create(context.parent)) return nullptr;
    return page.release();  // owned by the tab window
}

bool CTestPage::OnInitDialog() {
    using namespace test_page;
    TestPageView& view = *this;
    // The flow keeps references to the page, the model and the resources, so it must not outlive
    // them. It cannot be made in the constructor, where m_pOwner is not set yet.
    m_flow = std::make_unique<TestPageFlow>(m_pOwner, Sender(), m_model, view, m_resources);

    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = ui::AddControl<QGroupBox>(this, static_cast<int>(kGroupBoxes[i]), {});
        m_layout.Place(m_boxes[i], kPlaceBoxes[i]);
        m_layout.SetFont(m_boxes[i], u"Tahoma", 13);
        m_values[i] = ui::AddControl<CLabelCtrl>(this, static_cast<int>(kValueLabels[i]), {});
        m_values[i]->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_values[i]->SetBackColor(kWhite);
        m_layout.Place(m_values[i], kPlaceValues[i]);
        m_layout.SetFont(m_values[i], u"Arial", 20);
    }
    const uint32_t statusIds[2] = {kStatusLine1, kStatusLine2};
    for (int i = 0; i < 2; ++i) {
        m_status[i] = ui::AddControl<CLabelCtrl>(this, static_cast<int>(statusIds[i]), {});
        m_status[i]->m_uFormat = ui::DT_VCENTER | ui::DT_SINGLELINE;
        m_layout.Place(m_status[i], kPlaceStatus[i]);
        m_layout.SetFont(m_status[i], u"Arial", 14);
    }
    m_indicator = ui::AddControl<CStatusIndicator>(this, static_cast<int>(kIndicator), {});
    m_indicator->SetBitmap(m_resources, kIndicatorBitmap);
    m_layout.Place(m_indicator, kPlaceIndicator);

    m_diagnostics = ui::AddControl<QPlainTextEdit>(this, static_cast<int>(kDiagnostics), {});
    m_diagnostics->setReadOnly(true);
    m_diagnostics->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_layout.Place(m_diagnostics, kPlaceDiagnostics);
    m_layout.SetFont(m_diagnostics, u"Tahoma", 13);

    m_btnInstrument = ui::AddControl<CIconButton>(this, static_cast<int>(kInstrumentButton), {}, BS_PUSHBUTTON);
    m_btnInstrument->SetIconResources(m_resources, kIcon, 16, 16);
    m_layout.Place(m_btnInstrument, kPlaceInstrument, ui::DialogLayout::kTouch);
    m_btnDisplay = ui::AddControl<CIconButton>(this, static_cast<int>(kDisplayButton), {}, BS_PUSHBUTTON);
    m_btnDisplay->SetIconResources(m_resources, kIcon, 16, 16);
    // The Display menu comes from the resources and stays the same, unlike the Instrument menu,
    // which ShowMenu rebuilds for each activity.
    m_btnDisplay->SetMenu(m_resources, kDisplayMenu, [this](uint32_t command) { OnCommand(command); }, false);
    m_layout.Place(m_btnDisplay, kPlaceDisplay, ui::DialogLayout::kTouch);

    // The dialog's first state.
    m_diagnostics->appendPlainText(QString::fromStdU16String(m_resources.String(kDiagnosticsText)));
    ShowDiagnostics(false);
    m_btnInstrument->setText(QString::fromStdU16String(m_resources.String(kInstrumentText)));
    ShowMenu(TestActivity::kIdle);
    ShowIndicator(kAlarmCell);
    m_btnDisplay->setText(QString::fromStdU16String(m_resources.String(kDisplayText)));
    ShowValues(false);
    ShowStatus(kStatusLine1, m_resources.String(kCommunicationsText), TextColour::kNormal);
    ShowStatus(kStatusLine2, m_resources.String(kNotTestedText), TextColour::kNormal);
    // The boxes were created without titles; the first paint fills them in.
    m_captionsStale = true;
    m_layout.Apply();
    return true;
}

void CTestPage::paintEvent(QPaintEvent* event) {
    CTabPage::paintEvent(event);
    if (!m_captionsStale || !m_flow) return;
    // Cleared before the controls are changed, so that a paint these changes bring about returns
    // early instead of doing the work again.
    m_captionsStale = false;
    UpdateCaptions();
    // Painted after a change of units, not after a result, hence false.
    ShowValues(false);
}

void CTestPage::UpdateCaptions() {
    const auto captions = m_model.Captions(m_resources);
    for (int i = 0; i < 4; ++i) m_boxes[i]->setTitle(QString::fromStdU16String(captions[i]));
}

// --- What the flow shows ----------------------------------------------------------------------

void CTestPage::ShowStatus(uint32_t line, std::u16string_view text, TextColour colour) {
    // An id other than kStatusLine1 lands on the second line.
    CLabelCtrl* label = m_status[line == test_page::kStatusLine1 ? 0 : 1];
    label->SetItem(CStyledText(text, ColourOf(colour), kButtonFace));
}

void CTestPage::ShowIndicator(IndicatorCell cell) { m_indicator->SetImage(cell.row, cell.column, 0); }

void CTestPage::FlashIndicator(uint32_t ms) { m_indicator->Flash(static_cast<int>(ms)); }

// Builds a fresh popup on each call and hands its ownership to the button. The second entry
// carries its own command id, so OnCommand can tell start from stop without asking for the
// activity.
void CTestPage::ShowMenu(TestActivity activity) {
    using namespace test_page;
    const InstrumentMenu menu = InstrumentMenuFor(activity);
    auto popup = std::make_unique<QMenu>();
    ui::AppendMenuItems(popup.get(),
                        {ui::MenuItem::Command(m_resources.String(kSelfTestText), kSelfTest,
                                               menu.selfTestEnabled ? ui::MFS_ENABLED : ui::MFS_GRAYED),
                         ui::MenuItem::Command(m_resources.String(menu.secondText), menu.secondCommand,
                                               menu.secondEnabled ? ui::MFS_ENABLED : ui::MFS_GRAYED)});
    m_btnInstrument->SetMenuHandle(std::move(popup), [this](uint32_t command) { OnCommand(command); }, true);
}

void CTestPage::ShowDiagnostics(bool shown) {
    m_diagnostics->setEnabled(shown);
    m_diagnostics->setVisible(shown);
    // The box shares its area with the value boxes and must lie above them to be read; hiding it
    // uncovers the values again.
    if (shown) m_diagnostics->raise();
}

void CTestPage::ClearDiagnostics() { m_diagnostics->clear(); }

void CTestPage::ShowValues(bool fromUpdate) {
    const TestValueTexts texts = m_model.ValueTexts(m_resources, fromUpdate);
    for (int i = 0; i < 4; ++i) {
        // Only the good bins, the last label, can turn red.
        const bool red = i == 3 && texts.goodBinsRed;
        m_values[i]->SetItem(CStyledText(texts.texts[i], red ? ui::MakeColorRef(255, 0, 0) : 0u, kWhite));
    }
}

int CTestPage::Message(std::u16string_view text, std::u16string_view caption, uint32_t type) {
    return ui::MessageBox(ui::WindowHandle(this), text, caption, type);
}

HRESULT CTestPage::RunBusy(const std::function<HRESULT()>& work) {
    // Stays as it is when ui::RunBusy does not run the work, which is how the caller learns that
    // the page was covered already. The work writes to this local by reference, so it has to be
    // finished before the call returns.
    HRESULT result = kPageBusy;
    ui::RunBusy(this, [&] { result = work(); });
    return result;
}

// --- The self-test thread --------------------------------------------------------------------

namespace {

// What the self-test tells the page, posted to it: the page may be gone when a post arrives.
class PostedEvents final : public link::SelfTestEvents {
public:
    // received and woken are run with the live page inside posted work, not on the self-test
    // thread that triggers them.
    PostedEvents(QPointer<CTestPage> page, std::function<void(CTestPage&, std::string)> received,
                 std::function<void(CTestPage&)> woken)
        : m_page(std::move(page)), m_received(std::move(received)), m_woken(std::move(woken)) {}

    void Received(uint8_t byte) override {
        // The function is copied into the post, which therefore does not depend on this object
        // still existing when it runs. The string is built with a length of one, so a zero byte is
        // kept as well.
        Post([byte, f = m_received](CTestPage& p) { f(p, std::string(1, static_cast<char>(byte))); });
    }
    void Woken() override { Post(m_woken); }

    void Post(std::function<void(CTestPage&)> work) {
        ui::Post([page = m_page, work = std::move(work)] {
            // Tested when the post runs, not when it is sent: QPointer turns null once the page is
            // deleted, and the work is then dropped.
            if (page) work(*page);
        });
    }

private:
    QPointer<CTestPage> m_page;
    std::function<void(CTestPage&, std::string)> m_received;
    std::function<void(CTestPage&)> m_woken;
};

}  // namespace

// Called by the flow, which takes the answer as its running flag. Fails without a port or while
// the previous test has not reported its end; a finished thread is joined on the way.
bool CTestPage::StartSelfTest() {
    using namespace test_page;
    if (!m_port || !JoinSelfTest()) return false;
    // Reset only after the old thread is joined, since both runs share this flag.
    m_stop->store(false);
    auto events = std::make_shared<PostedEvents>(
        QPointer<CTestPage>(this), [](CTestPage& page, const std::string& bytes) { page.AppendDiagnostics(bytes); },
        [](CTestPage& page) {
            page.ShowStatus(kStatusLine2, page.m_resources.String(kInProgressText), TextColour::kBlue);
            page.ShowStatus(kStatusLine1, page.m_resources.String(kGoodText), TextColour::kNormal);
            page.ShowIndicator({16, 0});
        });
    m_selfTest = std::make_unique<std::thread>(
        [events, stop = m_stop, port = m_port, clock = m_clock] {
            link::PortLine line(port.Get(), *clock);
            const link::SelfTestResult result = link::RunSelfTest(line, *clock, *events, *stop);
            // A stopped run posts no end, so SelfTestFinished is not called for it.
            if (result.stopped) return;
            events->Post([result](CTestPage& page) {
                if (!result.woken) {
                    page.ShowStatus(kStatusLine2, page.m_resources.String(kCommErrorText), TextColour::kRed);
                    page.ShowStatus(kStatusLine1, page.m_resources.String(kCommunicationsText), TextColour::kNormal);
                    page.ShowIndicator(kAlarmCell);
                } else if (result.testsDone) {
                    page.ShowStatus(kStatusLine2, page.m_resources.String(kDoneText), TextColour::kBlue);
                }
                // Reached whether or not the instrument woke, because this call clears the running
                // flag and frees the tabs and the menu.
                page.m_flow->SelfTestFinished(result.wakeUpAnswer, result.testAnswer);
            });
        });
    return true;
}

void CTestPage::AppendDiagnostics(std::string_view bytes) {
    // Works on a copy of the cursor moved to the end, so the text is appended there even if the
    // operator has clicked or selected elsewhere in the box.
    QTextCursor end = m_diagnostics->textCursor();
    end.movePosition(QTextCursor::End);
    // The instrument ends its lines with CR LF: the box breaks the line once, at the LF.
    QString shown = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    shown.remove(QLatin1Char('\r'));
    // Bytes arrive one by one, so a CR comes alone and leaves nothing to insert. Of "OK", CR, LF
    // the third call ends here and the fourth breaks the line.
    if (shown.isEmpty()) return;
    end.insertText(shown);
    m_diagnostics->setTextCursor(end);
    // Keeps the newest line in view.
    m_diagnostics->verticalScrollBar()->setValue(m_diagnostics->verticalScrollBar()->maximum());
}

// True when no thread is left, so a new one may be stored in m_selfTest. It refuses while the flow
// still counts the test as running, since joining then could block for the rest of the test.
bool CTestPage::JoinSelfTest() {
    if (!m_selfTest) return true;
    if (m_flow && m_flow->SelfTestRunning()) return false;
    // The thread has posted its end: it is about to return, and never waits for this thread.
    ui::RunBlockingWork([this] { m_selfTest->join(); });
    m_selfTest.reset();
    return true;
}

void CTestPage::StopSelfTest() {
    if (!m_selfTest) return;
    // Raised before the join, which would otherwise wait for the test to run to its end.
    m_stop->store(true);
    ui::RunBlockingWork([this] { m_selfTest->join(); });
    m_selfTest.reset();
}

// Both buttons' menus arrive here.
void CTestPage::OnCommand(uint32_t command) {
    using namespace test_page;
    if (!m_flow) return;
    switch (command) {
        case kSelfTest:
            m_flow->OnSelfTest(static_cast<bool>(m_port));
            break;
        case kStartPinging:
            m_flow->StartTestPing();
            break;
        case kStopPinging:
            // Chosen by the operator, so a break is sent to the instrument.
            m_flow->StopPinging(true);
            break;
        case kShowDiagnostics:
            ShowDiagnostics(true);
            break;
        case kShowDigits:
            // The digits lie beneath the diagnostics, so hiding the box is enough to show them.
            ShowDiagnostics(false);
            break;
        default:
            break;
    }
}
