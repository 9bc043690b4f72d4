// What the playback page's tests share: an owner that records the commands it is sent and holds
// stored results, a configuration document and a history list as the two controls do; a widget
// stand-in that answers message boxes and the file dialog; result records built with chosen values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/playback/playback_model.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "platform/com/com.h"
#include "platform/xml/document_object.h"
#include "platform/xml/xml.h"

namespace velmora::pages::test {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes BytesOf(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

template <typename T>
T RecordOf(const Bytes& bytes) {
    T value{};
    EXPECT_EQ(bytes.size(), sizeof value);
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

// One command the owner received.
struct OwnerCall {
    bool broadcast = false;
    std::u16string name;
    uint32_t size1 = 0;
    PageValue data1 = 0;
    Bytes bytes1;  // what data1 pointed to, for commands that pass a record or a text
    uint32_t size2 = 0;
    const void* sender = nullptr;
};

// The owner control as the page sees it: Broadcast reaches the page itself (it names itself as the
// sender), "UpdateHistory" appends to the history list, "ClearHistory" empties it (the
// section-by-section control's), "Clear Memory" empties the stored results.
class FakeOwner final : public IPageCommand {
public:
    CPlaybackModel* page = nullptr;
    bool clearsHistory = false;
    std::vector<OwnerCall> calls;
    std::vector<Bytes> results;
    std::vector<Bytes> history;
    std::vector<uint32_t> historyFlags;
    com::ComPtr<IXmlDocument> document = xml::MakeDocumentObject();
    bool withDocument = true;
    // Runs for every Execute after it is recorded (the replay rig points the playback port here).
    std::function<void(const OwnerCall&)> onExecute;

    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) override {
        calls.push_back(Record(true, name, size, data, 0, sender));
        if (page) page->Execute({name, size, data, 0, 0, sender});
        return 0;
    }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue,
                    const void* sender) override {
        const OwnerCall& call = calls.emplace_back(Record(false, name, size1, data1, size2, sender));
        if (name == u"UpdateHistory") {
            history.push_back(call.bytes1);
            historyFlags.push_back(size2);
        } else if (name == u"ClearHistory" && clearsHistory) {
            history.clear();
            historyFlags.clear();
        } else if (name == u"Clear Memory") {
            results.clear();
        }
        if (onExecute) onExecute(calls.back());
        return 0;
    }
    HRESULT GetSetupXMLDoc(IUnknown** out) override {
        *out = withDocument ? document.Get() : nullptr;
        return withDocument ? S_OK : E_FAIL;
    }
    HRESULT GetMessageCount(uint32_t* count) override {
        *count = static_cast<uint32_t>(results.size());
        return S_OK;
    }
    HRESULT GetLastMessage(uint32_t* stamp) override {
        *stamp = 0;
        return E_FAIL;
    }
    HRESULT GetMessage(uint32_t array, uint32_t index, uint32_t* size, BYTE** data) override {
        *size = 0;
        *data = nullptr;
        if (array != 0 || index >= results.size() || results[index].empty()) return E_FAIL;
        *data = static_cast<BYTE*>(CoTaskMemAlloc(results[index].size()));
        std::memcpy(*data, results[index].data(), results[index].size());
        *size = static_cast<uint32_t>(results[index].size());
        return S_OK;
    }

    std::vector<std::u16string> Names(bool broadcasts) const {
        std::vector<std::u16string> names;
        for (const OwnerCall& c : calls)
            if (c.broadcast == broadcasts) names.push_back(c.name);
        return names;
    }
    std::vector<const OwnerCall*> Calls(std::u16string_view name) const {
        std::vector<const OwnerCall*> found;
        for (const OwnerCall& c : calls)
            if (c.name == name) found.push_back(&c);
        return found;
    }
    xml::Document& Config() { return *document->Document(); }

private:
    static OwnerCall Record(bool broadcast, std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                            const void* sender) {
        static const std::set<std::u16string, std::less<>> kRecords = {
            u"UpdateHistory", u"SetScrollInfo", u"SetStartEnsembleNmb", u"SetEndEnsembleNmb", u"MaxStreamDepth",
            u"ConfigurePlaybackPort", u"Change Units"};
        OwnerCall call{broadcast, std::u16string(name), size1, data1, {}, size2, sender};
        if (data1 && kRecords.count(name)) {
            const auto* p = PagePointer<const uint8_t>(data1);
            call.bytes1.assign(p, p + size1);
        } else if (data1 && name == u"Coordinate System") {
            const auto* p = PagePointer<const uint8_t>(data1);
            call.bytes1.assign(p, p + size1 * 2);
        }
        return call;
    }
};

// A message box the page showed.
struct Box {
    std::u16string text, caption;
    uint32_t type = 0;
    bool overPage = true;
};

// The widget's part: message boxes answered OK (and kept), the file dialog's choice, the axis
// dialog's answer, busy work run at once.
class FakeView final : public IPlaybackView {
public:
    std::vector<Box> boxes;
    std::deque<int> answers;  // the answers to the next boxes; OK once they are used up
    std::optional<std::u16string> choice;
    std::u16string folderShown;
    std::function<bool(AxisDialogFields&)> axisDialog = [](AxisDialogFields&) { return false; };
    std::optional<AxisDialogFields> axesShown;
    int waitCursor = 0;
    int busyWork = 0;
    int updates = 0;

    int Message(std::u16string_view text, std::u16string_view caption, uint32_t type, bool overPage) override {
        boxes.push_back({std::u16string(text), std::u16string(caption), type, overPage});
        if (answers.empty()) return 1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::u16string> ChooseFile(std::u16string_view, std::u16string_view filter,
                                             std::u16string_view folder) override {
        EXPECT_EQ(filter, u"*r.000");
        folderShown = folder;
        return choice;
    }
    bool EditAxes(AxisDialogFields& fields) override {
        axesShown = fields;
        return axisDialog(fields);
    }
    void RunBusy(const std::function<void()>& work) override {
        ++busyWork;
        work();
    }
    // The work with its report: what it shows before it runs and after, and, with cancelFirst,
    // Cancel tapped before it runs.
    std::vector<std::u16string> statuses;
    bool cancelFirst = false;
    void RunBusy(const std::function<void()>& work, const std::function<std::u16string()>& status,
                 const std::function<void()>& cancel) override {
        ++busyWork;
        statuses.push_back(status());
        if (cancelFirst && cancel) cancel();
        work();
        statuses.push_back(status());
    }
    void SetWaitCursor(bool on) override { waitCursor += on ? 1 : -1; }
    void Update(bool) override { ++updates; }

    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (const Box& b : boxes) texts.push_back(b.text);
        return texts;
    }
};

inline std::shared_ptr<ui::ResourceModule> PlaybackTestModule() {
    static const std::shared_ptr<ui::ResourceModule> module = [] {
        auto m = ui::ResourceModule::Register(u"PlaybackTestPages");
        AddPlaybackPageResources(*m);
        return m;
    }();
    return module;
}

inline S_UNITS MetricUnits() {
    S_UNITS units{};
    InitDefaultUnits(&units);
    return units;
}

inline S_UNITS EnglishUnits() {
    S_UNITS units = MetricUnits();
    units.Units[eUNIT_LENGTH].Factor = 3.280839895013123;
    units.Units[eUNIT_VELOCITY].Factor = 3.280839895013123;
    units.Units[eUNIT_DISCHARGE].Factor = 35.31466672148858;
    SetRecordText(units.Units[eUNIT_LENGTH].Abbreviation, u"ft");
    SetRecordText(units.Units[eUNIT_VELOCITY].Abbreviation, u"ft/s");
    SetRecordText(units.Units[eUNIT_DISCHARGE].Abbreviation, u"ft\u00B3/s");
    return units;
}

// A result record as a discharge behaviour publishes it.
struct ResultSpec {
    uint32_t ensemble = 1;
    double depth = 2.0;
    double total = 0.0;
    double distance = 0.0;
    double speed = 0.5;
    double meanVelocity = 0.5;
    double midQ = 0.0;
    int16_t goodBins = 6;
    double east = 0.0, north = 0.0;
    double area = 0.0;
    double angle = 0.0;  // section flow angle, radians
    double width = 0.0;
    double totalTime = 0.0;
    SYSTEMTIME begin{}, end{};
    uint32_t ensembles = 0, bad = 0;
    double spread = 0.0;
    uint16_t missed = 0;  // ensembles the discharge never took so far
};

inline Bytes ResultBytes(const ResultSpec& spec) {
    S_DISCHARGE_RESULT r{};
    r.m_ulEnsembleNumber = spec.ensemble;
    r.m_dDepth = spec.depth;
    r.m_dTotalQ = spec.total;
    r.m_dDistance = spec.distance;
    r.m_dMeanWaterSpeed = spec.speed;
    r.m_dMeanRiverVel = spec.meanVelocity;
    r.m_dMidQ = spec.midQ;
    r.m_sGoodBins = spec.goodBins;
    r.m_dBoatEast = spec.east;
    r.m_dBoatNorth = spec.north;
    r.m_dArea = spec.area;
    r.m_dBoatSpeed = spec.angle;
    r.m_dWidth = spec.width;
    r.m_dTotalTime = spec.totalTime;
    r.m_stBegTime = spec.begin;
    r.m_stEndTime = spec.end;
    r.m_ulEnsembles = spec.ensembles;
    r.m_ulBadEnsembles = spec.bad;
    r.m_dBoatStepEast = spec.spread;
    r.m_usMissedEnsembles = spec.missed;
    return BytesOf(r);
}

// The page's model over a fake owner and view, with metric units and averaging over one result.
struct PlaybackRig {
    explicit PlaybackRig(bool stationMode)
        : page(stationMode, resources, view, &page) {
        owner.page = &page;
        owner.clearsHistory = stationMode;
        page.m_pOwner = &owner;
        page.OnInitDialog();
        Units(MetricUnits());
        Averaging(1);
        owner.calls.clear();
    }
    void Units(const S_UNITS& units) { page.Execute({u"Change Units", sizeof units, PageData(&units)}); }
    void Averaging(intptr_t n) { page.Execute({u"SetAveraging", 0, static_cast<PageValue>(n)}); }
    void Results(const std::vector<ResultSpec>& specs) {
        owner.results.clear();
        for (const ResultSpec& s : specs) owner.results.push_back(ResultBytes(s));
    }
    // The end of a replay as the owner reports it (the page started one).
    void EndOfReplay(uint32_t size1 = 0) {
        page.m_bReplayPending = true;
        page.Execute({u"InitPlaybackControls", size1});
    }

    PageResources resources{PlaybackTestModule()};
    FakeView view;
    FakeOwner owner;
    CPlaybackModel page;
};

}  // namespace velmora::pages::test
