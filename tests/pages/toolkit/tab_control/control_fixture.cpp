/*
 * Builds a tab control around recording pages and plays the part of the framework that normally
 * drives it. Make creates the control and passes it to Host, which sets up the application
 * manager, the message arrays and the window, then sends the commands and subscriptions in the
 * order the control expects. StartUp follows with the broadcasts that bring it to life. The other
 * helpers reach the control through hosted_, a borrowed pointer, so they work only between Host
 * and TearDown.
 */
#include "tests/pages/toolkit/tab_control/control_fixture.h"

#include <QCoreApplication>

#include <cstring>

#include "framework/include/event_codes.h"
#include "framework/include/ui_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"

namespace velmora::pages::test {

// A kind outside the table leaves *out untouched and still returns S_OK. The pointer is handed out
// without an added reference.
HRESULT FakeAppManager::GetManager(eCOMPONENT_TYPE kind, IUnknown** out) {
    if (out && kind >= 0 && kind < eTOTALNMBOFMANAGERS) *out = managers[kind];
    return S_OK;
}

// The caller gets its own CoTaskMemAlloc copy of the whole table, empty slots included. It travels
// as a single IUnknown* and must be cast back to an array.
HRESULT FakeAppManager::GetManagers(int* count, IUnknown** block) {
    auto* table = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof managers));
    std::memcpy(table, managers, sizeof managers);
    *block = reinterpret_cast<IUnknown*>(table);
    *count = eTOTALNMBOFMANAGERS;
    return S_OK;
}

// Only the record is filled here. Host passes it on with "Configure", so a test can still change
// it before calling Make.
void ControlTest::SetUp() {
    SetRecordText(config_.PortBehavior, u"Serial Port COM 1");
    SetRecordText(config_.FilePortBehavior, u"Record Port");
    SetRecordText(config_.PlaybackPortBehavior, u"Playback Port");
    config_.Averaging = 3;
    config_.SIUnits = 1;
    config_.LostEnsembleLimit = 10;
}

// The control is uninitialized while its window still exists, then the window goes, then events
// still queued are run, and only then is the control released, so none of them meets a control
// already gone.
void ControlTest::TearDown() {
    if (hosted_) hosted_->UnInitialize();
    hosted_ = nullptr;
    host_.reset();
    Pump();
    control_.Reset();
}

void ControlTest::Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void ControlTest::Make(SControlServices services, RecordingPageSettings settings) {
    pages_ = RecordingPages(log_, settings);
    control_ = com::MakeObject<CVelmoraTabCtrl>(TransectEdition(pages_), std::move(services));
    ASSERT_TRUE(control_);
    Host(*control_.Get());
}

void ControlTest::Host(CTabCtrlCore& control) {
    hosted_ = &control;
    app_ = com::MakeObject<FakeAppManager>();
    document_ = xml::MakeDocumentObject();
    app_->document = document_.Get();
    // resultArraySize_ is read here, so a test that wants a small result array must set it before
    // Make or Host.
    app_->memory.CreateMessageArray(u"List", kResults, resultArraySize_);
    app_->memory.CreateMessageArray(u"List", kEnsembles, 1000);

    host_ = std::make_unique<QWidget>();
    host_->resize(480, 640);
    QWidget* widget = nullptr;
    ASSERT_EQ(hosted_->CreateControlWindow(host_.get(), &widget), S_OK);
    widget->setGeometry(host_->rect());

    std::u16string getModule = u"GetModule", setHwnd = u"SetHWND", configure = u"Configure";
    ULONG module = 0;
    LONG four = 4;
    hosted_->Execute(getModule.data(), nullptr, &four, reinterpret_cast<BYTE*>(&module), nullptr, nullptr, 0, 0);
    EXPECT_NE(module, 0u);
    // The window handle itself travels as the data pointer, not the address of a variable holding
    // it.
    hosted_->Execute(setHwnd.data(), nullptr, nullptr, static_cast<BYTE*>(ui::HandleAsPointer(ui::WindowHandle(host_.get()))),
                      nullptr, nullptr, 0, 0);
    std::u16string name = u"Velmora", type;
    hosted_->Initialize(static_cast<IAppManager*>(app_.Get()), name.data(), type.data(), 0, nullptr);
    // The size is the name's length in characters without its terminator, 16 for
    // "DischargeResults". The index tells the arrays apart: 0 for results, 1 for ensembles.
    SendEvent(eSET_SUBSCRIPTION, static_cast<int>(std::char_traits<char16_t>::length(kResults)),
              reinterpret_cast<BYTE*>(const_cast<char16_t*>(kResults)), 0);
    SendEvent(eSET_SUBSCRIPTION, static_cast<int>(std::char_traits<char16_t>::length(kEnsembles)),
              reinterpret_cast<BYTE*>(const_cast<char16_t*>(kEnsembles)), 1);
    LONG size = sizeof config_;
    ASSERT_EQ(hosted_->Execute(configure.data(), nullptr, &size, reinterpret_cast<BYTE*>(&config_), nullptr, nullptr, 0, 0),
              S_OK);
}

void ControlTest::MakeOnClock(clock::Clock& clock) {
    SControlServices services;
    services.clock = &clock;
    Make(services);
    StartUp();
}

void ControlTest::StartUp() {
    std::u16string version = u"0.01";
    // Here the size is in bytes with the terminator: "0.01" gives (4 + 1) * 2 = 10.
    SendEvent(BROADCAST_VERSION, static_cast<int>((version.size() + 1) * sizeof(char16_t)),
              reinterpret_cast<BYTE*>(version.data()));
    SendEvent(BROADCAST_STARTUP);
    host_->show();
    Pump();
}

HRESULT ControlTest::Command(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                             const void* sender) {
    return detail::PageCommandByName::Execute(*hosted_->PageCommand(), name, size1, data1, size2, data2, sender);
}

HRESULT ControlTest::SendEvent(ULONG code, int size, BYTE* data, int index) {
    int value = size;
    return hosted_->SendEvent(index, nullptr, &value, data, nullptr, code);
}

CTabView& ControlTest::View() {
    CTabView* view = hosted_->TabView();
    EXPECT_NE(view, nullptr);
    return *view;
}

// Gives null if the tab's window is not a RecordingPage.
RecordingPage* ControlTest::Page(int tab) { return dynamic_cast<RecordingPage*>(View().PageWindow(tab)); }

std::vector<BYTE> ControlTest::Result(int16_t goodBins, int16_t q, size_t extraBytes) {
    // With q = 2 this is (2 + 28) * 8 = 240 zeroed bytes. extraBytes makes the message longer than
    // its q calls for.
    std::vector<BYTE> bytes((static_cast<size_t>(q) + 28) * sizeof(double) + extraBytes, 0);
    std::memcpy(bytes.data() + 116, &goodBins, sizeof goodBins);
    std::memcpy(bytes.data() + 118, &q, sizeof q);
    return bytes;
}

void ControlTest::AddResult(const std::vector<BYTE>& bytes, const char16_t* array) {
    auto message = store::MakeMessage(bytes.data(), static_cast<ULONG>(bytes.size()));
    // release() hands the message over to the store, so it must not be used here afterwards.
    ASSERT_TRUE(app_->memory.AddMessage(array, message.release()));
}

}  // namespace velmora::pages::test
