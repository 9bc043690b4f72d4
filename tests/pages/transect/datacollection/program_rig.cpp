#include "tests/pages/transect/datacollection/program_rig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QRadioButton>

#include <cstring>
#include <fstream>
#include <thread>

#include "framework/include/ui_manager.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/numeric_edit.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/playback/playback_page.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/tab_control/tab_view.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/transect/datacollection/edge_distance_dlg.h"
#include "pages/transect/history/history_page.h"
#include "pages/toolkit/setup/setup_page.h"
#include "pages/toolkit/test_page/test_model.h"
#include "platform/fs/fs.h"
#include "platform/serial/ports.h"
#include "platform/text/text.h"
#include "platform/ui/windows.h"

namespace velmora::pages::test {

namespace {

constexpr char kRiver[] = "river-1200k-5beam-variable-cells.pd0";
constexpr int kTestTab = 1;
constexpr int kDataCollectionTab = 2;
constexpr int kHistoryTab = 3;
constexpr int kPlaybackTab = 5;

// The widget of a class (by its meta-object's name) below `root`. The control's classes come from
// its module, whose meta-objects and type information are its own: they are matched by name.
template <class T>
T* FindByClass(QWidget* root, const char* className) {
    for (QWidget* child : root->findChildren<QWidget*>())
        if (std::string_view(child->metaObject()->className()) == className) return static_cast<T*>(child);
    return nullptr;
}

// The data folder the DataCollection page uses until the Setup page names another.
constexpr char16_t kDataFolder[] = u"\\My Documents\\Quellin Instruments\\Project Files\\";

// Runs `work`, the file dialog of a class it opens answered with a file of the data folder.
void ChoosingFile(const char* dialogClass, std::u16string_view fileName, const std::function<void()>& work) {
    const ui::DialogResponder previous = ui::SetDialogResponder([&](QDialog& shown) {
        if (std::string_view(shown.metaObject()->className()) != dialogClass) return static_cast<int>(QDialog::Rejected);
        auto& dialog = static_cast<FileDialogFrame&>(shown);
        dialog.m_strFolder = kDataFolder;
        dialog.m_strFile = fileName;
        return static_cast<int>(QDialog::Accepted);
    });
    work();
    ui::SetDialogResponder(previous);
}

}  // namespace

std::optional<std::vector<std::vector<uint8_t>>> ProgramRig::RiverEnsembles() {
    const auto path = velmora::test::Recording(kRiver);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return simulator::IntactEnsembles(bytes);
}

uint32_t ProgramRig::EnsembleNumberOf(const std::vector<uint8_t>& frame) {
    if (frame.size() < 6) return 0;
    const size_t types = frame[5];
    for (size_t i = 0; i < types && 7 + 2 * i < frame.size(); ++i) {
        const size_t at = frame[6 + 2 * i] | (frame[7 + 2 * i] << 8);
        if (at + 12 <= frame.size() && frame[at] == 0x80 && frame[at + 1] == 0x00)
            return static_cast<uint32_t>(frame[at + 2] | (frame[at + 3] << 8) | (frame[at + 11] << 16));
    }
    return 0;
}

ProgramRig::ProgramRig() : root_(true) {
    std::filesystem::create_directories(root_.path() / "Windows");
    for (const auto& entry : std::filesystem::directory_iterator(velmora::test::SourceDir() / "config"))
        std::filesystem::copy_file(entry.path(), root_.path() / "Windows" / entry.path().filename());
    std::filesystem::create_directories(DataFolder());
}

ProgramRig::~ProgramRig() {
    // The gate reads the program: it goes before the program does.
    if (simulator_) simulator_->GateEnsembles(nullptr);
    if (window_) {
        holder_.SaveAndClose();
        window_.reset();
    }
    simulator_.reset();
}

std::filesystem::path ProgramRig::DataFolder() const { return fs::MapDevicePath(root_.path(), kDataFolder).path; }

bool ProgramRig::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ProgramRig::StartRiver(const std::vector<std::vector<uint8_t>>& ensembles, uint32_t intervalMs, bool loop) {
    simulator::StreamOptions stream;
    stream.pingIntervalMs = intervalMs;
    return Start(std::make_unique<simulator::RecordedEnsembles>(ensembles, loop), stream);
}

bool ProgramRig::Start(std::unique_ptr<simulator::EnsembleSource> source, simulator::StreamOptions stream,
                       QSize size) {
    simulator_ = simulator::PtySimulator::Start({}, stream, std::move(source), &failure_);
    if (!simulator_) return false;
    std::string error;
    if (!serial::MapPort(1, simulator_->DevicePath(), &error)) {
        failure_ = "port 1 not mapped: " + error;
        return false;
    }

    window_ = std::make_unique<app::MainWindow>(holder_);
    window_->resize(size);
    window_->show();
    if (window_->StartApplication(app::kChooseMovingBoat) != S_OK) {
        failure_ = "the moving-boat application did not start";
        return false;
    }
    // The control starts up in one run on the GUI thread, its pages first: once they are there,
    // it has started.
    CTabView* view = nullptr;
    PumpUntil([&] {
        view = view_ = FindByClass<CTabView>(window_.get(), "velmora::pages::CTabView");
        page_ = FindByClass<CDataCollectionPage>(window_.get(), "CDataCollectionPage");
        history_ = view ? view->PageWindow(kHistoryTab) : nullptr;
        playback_ = view ? view->PageWindow(kPlaybackTab) : nullptr;
        return view && page_ && history_ && playback_;
    }, std::chrono::seconds(30));
    if (!view || !page_ || !history_ || !playback_) {
        failure_ = "the control's pages were not found";
        return false;
    }

    // The measurement configuration: the factory default, loaded on the Setup page as the operator
    // loads it (the page tells the others its settings: the depth axes follow its maximum depth),
    // with the river's file names.
    auto* setupPage = FindByClass<CSetupPage>(window_.get(), "velmora::pages::CSetupPage");
    if (!setupPage) {
        failure_ = "the Setup page was not found";
        return false;
    }
    setupPage->LoadFactoryDefaults();
    if (!setupPage->Model().ConfigurationLoaded()) {
        failure_ = "the factory default was not loaded";
        return false;
    }
    IUnknown* document = nullptr;
    page_->m_pOwner->GetSetupXMLDoc(&document);
    ConfigXml config = ConfigXml::FromObject(document);
    config.SetText(u"Recording", u"Output_Directory", kDataFolder);
    config.SetText(u"Recording", u"Filename_Prefix", prefix_);
    config.SetText(u"Recording", u"Next_Transect_Number", u"1");

    view->SelectPage(kDataCollectionTab);
    QCoreApplication::processEvents();
    if (view->CurrentPage() != kDataCollectionTab) {
        failure_ = "the DataCollection page is not on show";
        return false;
    }
    return true;
}

void ProgramRig::PaceByResults(uint32_t lead) {
    simulator_->GateEnsembles([this, lead](uint64_t made) { return made < uint64_t{EnsemblesTaken()} + lead; });
}

uint32_t ProgramRig::EnsemblesTaken() const {
    IPageCommand* owner = page_ ? page_->m_pOwner : nullptr;
    uint32_t count = 0;
    if (!owner || FAILED(owner->GetMessageCount(&count)) || count == 0) return 0;
    uint32_t size = 0;
    BYTE* data = nullptr;
    uint32_t taken = 0;
    if (SUCCEEDED(owner->GetMessage(0, count - 1, &size, &data)) && data && size >= sizeof(S_DISCHARGE_RESULT)) {
        S_DISCHARGE_RESULT result;
        std::memcpy(&result, data, sizeof result);
        taken = result.m_ulEnsembles;
    }
    CoTaskMemFree(data);
    return taken;
}

void ProgramRig::TapTransect(std::optional<EdgeEntry> entry) {
    const ui::DialogResponder previous = ui::SetDialogResponder([&](QDialog& shown) {
        if (std::string_view(shown.metaObject()->className()) != "CEdgeDistanceWnd" || !entry)
            return static_cast<int>(QDialog::Rejected);
        auto* window = static_cast<CEdgeDistanceWnd*>(&shown);
        window->OnInitDialog();
        window->Radio(entry->edge == 1)->click();
        window->Field(false)->setText(QString::number(static_cast<double>(entry->left), 'f', 2));
        window->Field(true)->setText(QString::number(static_cast<double>(entry->right), 'f', 2));
        window->OnOK();
        return window->result();
    });
    auto* button = qobject_cast<QAbstractButton*>(ui::FindControl(page_, static_cast<int>(datacollection::kTransectButton)));
    if (button) button->click();
    ui::SetDialogResponder(previous);
}

bool ProgramRig::MeasureTransect(uint64_t beforeStop) {
    const size_t rows = HistoryRows().size();
    TapTransect(EdgeEntry{0, 10.0f, 0.0f});
    if (!PumpUntil([&] { return page_->Flow().State() == kInTransect; })) return false;
    if (!PumpUntil([&] { return simulator_->EnsemblesSent() >= beforeStop; })) return false;
    TapTransect(EdgeEntry{1, 10.0f, 10.0f});
    return PumpUntil([&] { return HistoryRows().size() == rows + 1 && page_->Flow().State() == kIdle; });
}

void ProgramRig::SelectTab(int tab) {
    view_->SelectPage(tab);
    QCoreApplication::processEvents();
}

void ProgramRig::TestPing(bool start) {
    QWidget* page = view_->PageWindow(kTestTab);
    QWidget* button = page ? ui::FindControl(page, static_cast<int>(test_page::kInstrumentButton)) : nullptr;
    if (!button || std::string_view(button->metaObject()->className()) != "CIconButton") return;
    static_cast<CIconButton*>(button)->m_hMenuNotify(start ? test_page::kStartPinging : test_page::kStopPinging);
}

void ProgramRig::MenuCommand(uint32_t id) { window_->OnCommand(id); }

void ProgramRig::CapturePS0() { holder_.Broadcast(BROADCAST_CAPTURE_PS0); }

void ProgramRig::SaveSummary(std::u16string_view fileName) {
    if (std::string_view(history_->metaObject()->className()) != "velmora::pages::CHistoryPage") return;
    ChoosingFile("velmora::pages::CFileSaveDialog", fileName,
                 [&] { static_cast<CHistoryPage*>(history_)->WriteSummaryFile(); });
}

bool ProgramRig::Replay(std::u16string_view fileName, std::chrono::milliseconds limit) {
    if (std::string_view(playback_->metaObject()->className()) != "CPlaybackPage") return false;
    const size_t seen = boxes_.Seen().size();
    ChoosingFile("velmora::pages::CFileOpenDialog", fileName,
                 [&] { static_cast<CPlaybackPage*>(playback_)->OnCommand(ID_PB_LOAD); });
    return PumpUntil([&] {
        const auto boxes = boxes_.Seen();
        for (size_t i = seen; i < boxes.size(); ++i)
            if (boxes[i].text.starts_with(u"Loading File Completed")) return true;
        return false;
    }, limit);
}

std::pair<uint32_t, uint32_t> ProgramRig::ReplayedEnsembles() const {
    if (std::string_view(playback_->metaObject()->className()) != "CPlaybackPage") return {};
    const auto& model = static_cast<const CPlaybackPage*>(playback_)->Model();
    return {model.m_nStartEnsemble, model.m_nEndEnsemble};
}

std::string ProgramRig::Describe() const {
    std::string out;
    if (page_) {
        for (const uint32_t id : {datacollection::kStatusLine1, datacollection::kStatusLine2}) {
            QWidget* line = ui::FindControl(page_, static_cast<int>(id));
            if (line && std::string_view(line->metaObject()->className()) == "CLabelCtrl")
                out += "line: " + text::ToUtf8(static_cast<CLabelCtrl*>(line)->m_item.m_strText) + "\n";
        }
        out += "state " + std::to_string(page_->Flow().State()) + "\n";
    }
    for (const ui::MessageBoxRequest& box : boxes_.Seen())
        out += "box: " + text::ToUtf8(box.caption) + ": " + text::ToUtf8(box.text) + "\n";
    if (simulator_) {
        out += "commands:";
        for (const std::string& command : simulator_->Commands()) out += " " + command;
        out += "\nsent " + std::to_string(simulator_->EnsemblesSent()) + "\n";
    }
    return out;
}

std::vector<S_DISCHARGE_RESULT> ProgramRig::PublishedResults() const {
    std::vector<S_DISCHARGE_RESULT> results;
    IPageCommand* owner = page_ ? page_->m_pOwner : nullptr;
    uint32_t count = 0;
    if (!owner || FAILED(owner->GetMessageCount(&count))) return results;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        BYTE* data = nullptr;
        if (SUCCEEDED(owner->GetMessage(0, i, &size, &data)) && data && size >= sizeof(S_DISCHARGE_RESULT)) {
            S_DISCHARGE_RESULT r;
            std::memcpy(&r, data, sizeof r);
            results.push_back(r);
        }
        CoTaskMemFree(data);
    }
    return results;
}

std::vector<S_HISTORY_RECORD> ProgramRig::HistoryRows() const {
    std::vector<S_HISTORY_RECORD> rows;
    if (!history_ || std::string_view(history_->metaObject()->className()) != "velmora::pages::CHistoryPage")
        return rows;
    const auto* page = static_cast<CHistoryPage*>(history_);
    const CHistoryList& list = page->History();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (const S_HISTORY_RECORD* row = list.GetAt(i)) rows.push_back(*row);
    return rows;
}

}  // namespace velmora::pages::test
