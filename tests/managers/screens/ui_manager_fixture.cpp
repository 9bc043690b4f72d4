#include "tests/managers/screens/ui_manager_fixture.h"

#include <QApplication>

#include <chrono>
#include <thread>

#include "framework/include/event_codes.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/windows.h"
#include "tests/managers/core/task_records.h"

namespace velmora::test {

void ScreensTest::SetUp() {
    LoaderScript script;
    script.registered[eUIManager] = {{u"Transect", kFakeTransectProgId, u""},
                                     {u"Station", kFakeStationProgId, u""},
                                     {u"Configured", kFakeTransectProgId, u"TabCtrlConfig.xml"},
                                     {u"Broken", kBrokenControlProgId, u""},
                                     {u"Lifetime", kLifetimeControlProgId, u""},
                                     {u"Missing", u"VelmoraTest.NoSuchControl.1", u""}};
    loader_ = std::make_unique<FakeLoader>(std::move(script));
    app_ = com::MakeObject<FakeAppManager>();

    frame_ = std::make_unique<QWidget>();
    frame_->setGeometry(0, 0, kClientWidth, 20 + kClientHeight + 20);
    toolbar_ = new QToolBar(frame_.get());  // owned by the frame
    toolbar_->setGeometry(0, 0, kClientWidth, 20);
    toolbar_->hide();
    client_ = new QWidget(frame_.get());
    client_->setGeometry(0, 20, kClientWidth, kClientHeight);
    client_->setAutoFillBackground(true);
    QPalette palette = client_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    client_->setPalette(palette);
    status_ = new QStatusBar(frame_.get());
    status_->setGeometry(0, 20 + kClientHeight, kClientWidth, 20);
    frame_->show();
    toolbarInfo_ = {0x5A5A5A5A, ui::WindowHandle(toolbar_), 0, 43000};

    program_ = ui::ResourceModule::Register(u"ScreensTestProgram");
    program_->SetMenu(128, {{ui::MenuItem::Popup(u"&File", {ui::MenuItem::Command(u"Exit", 4310)}),
                             ui::MenuItem::Popup(u"View", {})}});

    ASSERT_EQ(com::CreateInstance(kUIManagerProgId, &manager_), S_OK);
    ui_ = manager_.As<IUIManager>();
    tasks_ = manager_.As<IManagerBehavior>();
    ASSERT_TRUE(ui_ && tasks_);
    ASSERT_EQ(manager_->Initialize(static_cast<IAppManager*>(app_.Get()), nullptr, nullptr, 0, nullptr), S_OK);
    ASSERT_EQ(ui_->Setup(nullptr, ui::WindowHandle(client_), ui::WindowHandle(frame_.get()), program_->Handle(),
                         &toolbarInfo_),
              S_OK);
}

void ScreensTest::TearDown() {
    if (manager_) manager_->UnInitialize();
    Pump();
    tasks_ = nullptr;
    ui_ = nullptr;
    manager_ = nullptr;
    frame_.reset();
    ui::ResourceModule::Unregister(program_->Handle());
}

HRESULT ScreensTest::Load(const std::vector<TaskSpec>& tasks) {
    TaskRecords records(tasks);
    auto image = records.Image();
    return tasks_->LoadTasks(records.Count(), records.Size(), image.Get());
}

StepSpec ScreensTest::HostedStep(std::u16string id, std::u16string name, std::vector<std::u16string> values) {
    StepSpec step = Step(std::move(id), u"ProcessEnsemble", std::move(name));
    for (auto& value : values) step.configuration.push_back({std::nullopt, std::move(value)});
    return step;
}

HRESULT ScreensTest::LoadTwoControls() {
    StepSpec transect = HostedStep(u"Transect", u"Velmora", {u"0", u"0", u"100", u"50", u"268435456"});
    transect.subscriptions = {{u"DischargeResults", std::nullopt, 0}, {u"Ensembles", std::nullopt, 0}};
    transect.publications = {{u"Screens", u"List", 0}};
    StepSpec station = HostedStep(u"Station", u"Velmora", {u"50", u"0", u"50", u"50", u"0"});
    TaskSpec display{u"UpdateDisplay", u"UIManager", std::nullopt, {transect, station}};
    return Load({display});
}

IBehavior* ScreensTest::Find(std::u16string_view name) {
    std::u16string text(name);
    int length = static_cast<int>(text.size());
    SData result{0, nullptr};
    manager_->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(text.data()), &result, eFIND_BEHAVIOR);
    return static_cast<IBehavior*>(result.pData);
}

com::ComPtr<IFakeControlProbe> ScreensTest::Probe(std::u16string_view name) {
    com::ComPtr<IFakeControlProbe> probe;
    if (IBehavior* behavior = Find(name)) behavior->QueryInterface(IFakeControlProbe::kIID, probe.PutVoid());
    return probe;
}

std::u16string ScreensTest::LogOf(IFakeControlProbe* probe) {
    if (!probe) return u"(no control)";
    LPWSTR text = nullptr;
    probe->GetLog(&text);
    std::u16string log(velmora::text::View(text));
    CoTaskMemFree(text);
    return log;
}

HRESULT ScreensTest::Execute(std::u16string_view method, IUnknown* caller, LONG* size1, void* data1, LONG* size2,
                             void* data2, ULONG flags) {
    std::u16string name(method);
    return manager_->Execute(name.data(), caller, size1, static_cast<BYTE*>(data1), size2, static_cast<BYTE*>(data2),
                             0, flags);
}

HRESULT ScreensTest::SendCommand(ULONG code, uint32_t id, uint32_t wParam, int32_t lParam) {
    S_MENUCOMMAND block{};
    block.m_dwCommandId = id;
    block.m_dwParam1 = wParam;
    block.m_dwParam2 = static_cast<uint32_t>(lParam);
    int size = sizeof(block);
    return manager_->SendEvent(0, nullptr, &size, reinterpret_cast<BYTE*>(&block), nullptr, code);
}

void ScreensTest::Pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace velmora::test
