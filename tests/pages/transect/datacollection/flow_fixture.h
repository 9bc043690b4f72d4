// The DataCollection flow without its window: an owner that records the page's commands and answers
// them as a test says, a view that records what the page would show and answers its boxes and the
// edge dialog from a script, and a fresh device root with a loaded measurement configuration.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "pages/transect/datacollection/datacollection_resources.h"
#include "pages/transect/datacollection/transect_flow.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/xml/document_object.h"
#include "tests/support/test_support.h"

namespace velmora::pages::test {

struct SentCommand {
    std::string name;
    uint32_t size1 = 0;
    uint32_t size2 = 0;
    std::vector<uint8_t> data;  // the record of a command that sends one
};

// The owner control as the page sees it. Commands are recorded by name with their codes; a handler
// may stand in for what the control would do (the file port appending to the raw file).
class FlowOwner final : public IPageCommand {
public:
    FlowOwner() : document_(xml::MakeDocumentObject()) {}

    void Load(std::u16string_view text) { document_->Document()->Load(text); }
    ConfigXml Config() { return ConfigXml(document_->Document()); }
    void Answer(const std::string& name, HRESULT result) {
        std::lock_guard lock(mutex_);
        answers_[name] = result;
    }
    void On(const std::string& name, std::function<void(const SentCommand&)> handler) {
        std::lock_guard lock(mutex_);
        handlers_[name] = std::move(handler);
    }
    std::vector<SentCommand> Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // "Name(size1,size2)" of every command, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const SentCommand& c : Sent()) names.push_back(c.name + "(" + std::to_string(c.size1) + "," +
                                                            std::to_string(c.size2) + ")");
        return names;
    }
    std::vector<SentCommand> SentNamed(const std::string& name) const {
        std::vector<SentCommand> out;
        for (const SentCommand& c : Sent())
            if (c.name == name) out.push_back(c);
        return out;
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }

    HRESULT Broadcast(std::u16string_view, uint32_t, PageValue, const void*) override { return 0; }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue,
                    const void*) override {
        SentCommand command{text::ToUtf8(name), size1, size2, {}};
        if (data1 && size1 > 8) {
            const auto* bytes = PagePointer<const uint8_t>(data1);
            command.data.assign(bytes, bytes + size1);
        } else if (data1 && size1 == 8) {
            command.data.resize(8);
            std::memcpy(command.data.data(), PagePointer<const uint8_t>(data1), 8);
        }
        std::function<void(const SentCommand&)> handler;
        HRESULT answer = S_OK;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(command);
            if (const auto it = handlers_.find(command.name); it != handlers_.end()) handler = it->second;
            if (const auto it = answers_.find(command.name); it != answers_.end()) answer = it->second;
        }
        if (handler) handler(command);
        return answer;
    }
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        *document = document_.Get();
        return S_OK;
    }
    // The messages of array 0 (results) and 1 (raw ensembles).
    void SetMessages(uint32_t array, std::vector<std::vector<uint8_t>> messages) {
        std::lock_guard lock(mutex_);
        arrays_[array] = std::move(messages);
    }
    HRESULT GetMessageCount(uint32_t* count) override {
        std::lock_guard lock(mutex_);
        *count = static_cast<uint32_t>(arrays_[0].size());
        return S_OK;
    }
    HRESULT GetLastMessage(uint32_t* timeStamp) override {
        *timeStamp = 0;
        return E_FAIL;
    }
    HRESULT GetMessage(uint32_t array, uint32_t index, uint32_t* size, BYTE** data) override {
        std::lock_guard lock(mutex_);
        *size = 0;
        *data = nullptr;
        if (array > 1 || index >= arrays_[array].size()) return E_FAIL;
        const auto& m = arrays_[array][index];
        *data = static_cast<BYTE*>(CoTaskMemAlloc(m.empty() ? 1 : m.size()));
        if (!m.empty()) std::memcpy(*data, m.data(), m.size());
        *size = static_cast<uint32_t>(m.size());
        return S_OK;
    }

private:
    mutable std::mutex mutex_;
    com::ComPtr<IXmlDocument> document_;
    std::map<std::string, HRESULT> answers_;
    std::map<std::string, std::function<void(const SentCommand&)>> handlers_;
    std::vector<SentCommand> sent_;
    std::vector<std::vector<uint8_t>> arrays_[2];
};

using ShownLine = PanelLine;

struct Box {
    std::u16string text, caption;
    uint32_t type = 0;
};

// What the page would show, and the operator's scripted answers.
class RecordingView final : public TransectFlowView {
public:
    // As the page shows it: the newest picture, whatever order they come in.
    void ShowPanel(const TransectPanel& panel) override {
        std::lock_guard lock(mutex_);
        ++panelsGiven;
        if (panel.sequence <= shownSequence) return;
        shownSequence = panel.sequence;
        pictures.push_back(panel);
        lines[0] = panel.lines[0];
        lines[1] = panel.lines[1];
        buttonText = panel.button;
        buttonEnabled = panel.buttonEnabled;
        checkCleared = static_cast<int>(panel.checkClears);
    }
    void EnableAbort(bool enabled) override {
        std::lock_guard lock(mutex_);
        abortEnabled = enabled;
    }
    void ShowLamp(int row, int column) override {
        std::lock_guard lock(mutex_);
        lamp = {row, column};
    }
    void FlashLamp(uint32_t ms) override {
        std::lock_guard lock(mutex_);
        flashes.push_back(ms);
    }
    void SetProgressRange(uint32_t maximum) override {
        std::lock_guard lock(mutex_);
        progressMax = maximum;
    }
    void SetProgress(uint32_t position) override {
        std::lock_guard lock(mutex_);
        progress = position;
    }
    void StepProgress() override {
        std::lock_guard lock(mutex_);
        ++progress;
    }
    void ShowEdgeArrow(bool shown, bool towardsLeft) override {
        std::lock_guard lock(mutex_);
        arrowShown = shown;
        arrowLeft = towardsLeft;
    }
    void RefreshValues() override {}
    void RedrawProfileBar() override {}
    int Message(std::u16string_view text, std::u16string_view caption, uint32_t type) override {
        if (onMessage) onMessage();
        std::lock_guard lock(mutex_);
        boxes.push_back({std::u16string(text), std::u16string(caption), type});
        if (answers.empty()) return ui::IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    EdgeAnswer AskEdgeDistance(const EdgeQuestion& question) override {
        if (onAsk) onAsk();
        std::lock_guard lock(mutex_);
        questions.push_back(question);
        if (edgeAnswers.empty()) return {ui::IDCANCEL, question.edge, question.left, question.right};
        const EdgeAnswer answer = edgeAnswers.front();
        edgeAnswers.pop_front();
        return answer;
    }
    bool StartThread(std::function<void()> start) override {
        if (threaded) {
            thread = std::thread(std::move(start));
        } else {
            start();
        }
        ++starts;
        return true;
    }
    void Join() {
        if (thread.joinable()) thread.join();
    }
    ~RecordingView() override { Join(); }

    std::vector<Box> Boxes() const {
        std::lock_guard lock(mutex_);
        return boxes;
    }

    mutable std::mutex mutex_;
    uint64_t shownSequence = 0;
    int panelsGiven = 0;
    std::vector<TransectPanel> pictures;  // every panel shown, in order
    ShownLine lines[2];
    std::u16string buttonText;
    bool buttonEnabled = true;
    int checkCleared = 0;
    bool abortEnabled = false;
    std::pair<int, int> lamp{-1, -1};
    std::vector<uint32_t> flashes;
    uint32_t progressMax = 10;
    uint32_t progress = 0;
    bool arrowShown = false;
    bool arrowLeft = false;
    std::vector<Box> boxes;
    std::deque<int> answers;
    std::function<void()> onMessage;  // runs as each box opens
    std::function<void()> onAsk;      // runs as each edge dialog opens
    std::vector<EdgeQuestion> questions;
    std::deque<EdgeAnswer> edgeAnswers;
    bool threaded = false;
    std::thread thread;
    int starts = 0;
};

// The page's texts in a module of the tests' own.
inline PageResources DataCollectionTexts() {
    static auto module = [] {
        auto m = ui::ResourceModule::Register(u"DataCollectionPageTest");
        AddDataCollectionPageResources(*m);
        return m;
    }();
    return PageResources(module);
}

// The i-th result of a crossing as the discharge behaviour publishes it: half a metre further each
// time, a depth and a speed that wander, every 17th ensemble bad, good bins 0 to 7 in turn.
inline std::vector<uint8_t> CrossingResult(int i) {
    S_DISCHARGE_RESULT r{};
    r.m_dDistance = i * 0.5;
    r.m_dDepth = 2.0 + std::sin(i * 0.05);
    r.m_dMeanWaterSpeed = i % 17 == 0 ? -32768.0 : 0.6 + 0.2 * std::sin(i * 0.1);
    r.m_dTotalQ = i * 0.9;
    r.m_sGoodBins = static_cast<int16_t>(i % 8);
    r.m_dBoatEast = i * 0.4;
    r.m_dBoatNorth = std::sin(i * 0.03) * 5;
    std::vector<uint8_t> bytes(sizeof r);
    std::memcpy(bytes.data(), &r, sizeof r);
    return bytes;
}

// The measurement configuration a Setup page would have loaded.
inline std::u16string Configuration(std::u16string_view prefix = u"River_", int next = 1) {
    return text::Format(
        u"<Configuration><Recording><Filename_Prefix>%s</Filename_Prefix><Next_Transect_Number>%d"
        u"</Next_Transect_Number><Current_Transect_Number>0</Current_Transect_Number>"
        u"<Output_Directory>\\Data\\</Output_Directory></Recording>"
        u"<Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank><Begin_Shore_Distance>4.5</Begin_Shore_Distance>"
        u"<End_Shore_Distance>7</End_Shore_Distance></Edge_Estimates>"
        u"<Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg></Discharge><Notes/></Configuration>",
        prefix, next);
}

// A fresh device root with the data folder \Data\ and the build's component registrations (the stop
// reads the raw data file through the file reader), a resource module with the page's texts, and a
// flow over a recording owner and view.
class FlowTest : public ::testing::Test {
public:
    FlowTest()
        : root_(true),
          module_(MakeModule()),
          flow_(&owner_, &owner_, values_, view_, PageResources(module_)) {
        std::filesystem::create_directories(root_.path() / "Data");
        flow_.SetFolderPath(u"\\Data\\");
        owner_.Load(Configuration());
        S_UNITS units{};
        InitDefaultUnits(&units);
        values_.SetUnits({reinterpret_cast<const uint8_t*>(&units), sizeof units});
    }

    static std::shared_ptr<ui::ResourceModule> MakeModule() {
        auto module = ui::ResourceModule::Register(u"DataCollectionFlowTest");
        AddDataCollectionPageResources(*module);
        return module;
    }

    std::filesystem::path HostPath(const std::string& relative) const { return root_.path() / relative; }
    // An empty data folder, the configuration loaded again and the page back at rest.
    void Afresh() {
        std::filesystem::remove_all(HostPath("Data"));
        std::filesystem::create_directories(HostPath("Data"));
        owner_.Load(Configuration());
        flow_.ResetPage();
    }
    void WriteFile(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(HostPath(relative).parent_path());
        std::ofstream(HostPath(relative), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& relative) const {
        std::ifstream in(HostPath(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A key of a configuration copy written to the data folder.
    std::optional<std::u16string> KeyOfFile(const std::string& relative, std::u16string_view section,
                                            std::u16string_view key) const {
        ConfigXml copy(xml::Document::Create());
        if (!copy.LoadFile(text::FromUtf8(relative))) return std::nullopt;
        return copy.Text(section, key);
    }

    // Operator: Transect button, the dialog confirmed at an edge with two distances.
    void Start(uint32_t edge = 0, float left = 10.0f, float right = 12.0f) {
        view_.edgeAnswers.push_back({ui::IDOK, edge, left, right});
        flow_.OnTransectButton();
        view_.Join();
    }
    // Operator: Transect button while moving across, the dialog confirmed at the far edge.
    void Stop(uint32_t endEdge = 1, float left = 10.0f, float right = 12.0f) {
        view_.edgeAnswers.push_back({ui::IDOK, endEdge, left, right});
        flow_.OnTransectButton();
    }
    // Where the operator and the watchdog bring a transect from rest: a start confirmed, the start
    // edge begun, moving across, a stop confirmed, the end edge begun.
    enum Route { kAtRest, kStartConfirmed, kAtStartEdge, kMovingAcross, kStopConfirmed, kAtEndEdge };
    void Follow(Route route) {
        if (route >= kStartConfirmed) Start();
        if (route >= kAtStartEdge) flow_.OnSetStatus(1);
        if (route >= kMovingAcross) flow_.OnSetStatus(15);
        if (route >= kStopConfirmed) Stop();
        if (route >= kAtEndEdge) flow_.OnSetStatus(3);
    }
    // The watchdog through the start edge and the transect to the end edge's collection.
    void RunToEndEdge(uint32_t endEdge = 1, float left = 10.0f, float right = 12.0f) {
        flow_.OnSetStatus(1);
        flow_.OnSetStatus(15);
        view_.edgeAnswers.push_back({ui::IDOK, endEdge, left, right});
        flow_.OnTransectButton();
        flow_.OnSetStatus(3);
    }

    velmora::test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_;
    FlowOwner owner_;
    RecordingView view_;
    TransectValues values_;
    TransectFlow flow_;
};

}  // namespace velmora::pages::test
