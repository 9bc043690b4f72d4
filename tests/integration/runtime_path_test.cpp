// The discharge behaviours as the project runs them: the real runtime manager, created by its
// ProgID, loads the shipped project's runtime task (read through the real set-up loader, the
// configuration record made by the real schema parser), creates the real behaviour, and runs its
// chain on its task thread whenever ensembles arrive in the subscription array. The next steps of
// the chain call the device and user-interface managers, stood in for here by behaviours that do
// what the recording port and the display do with the arrays: take what is new as it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "discharge/behaviours/section_discharge.h"
#include "discharge/behaviours/station_info.h"
#include "discharge/engine/discharge_proto.h"
#include "framework/include/application.h"
#include "framework/include/behavior.h"
#include "framework/store/memory_manager.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/text/text.h"
#include "platform/xml/document_object.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/integration/integration_support.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/fake_app_manager.h"
#include "tests/managers/core/fake_behavior.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/project_setup.h"

using namespace velmora;
using namespace velmora::test;
using velmora::com::ComPtr;

namespace {

constexpr char kRiver[] = "river-1200k-5beam-variable-cells.pd0";
constexpr char16_t kEnsembles[] = u"Ensembles";
// The device behaviour's list, much smaller than a transect: it is full nearly all the time.
constexpr ULONG kEnsembleListSize = 8;
// The results list, read as it fills.
constexpr ULONG kResultListSize = 4;
constexpr ULONG kAhead = std::min(kEnsembleListSize, kResultListSize);

// The tasks of a shipped project as the set-up loader reads them from the user configuration.
std::vector<TaskSpec> ShippedProject(const char16_t* name) {
    ComPtr<IApplication> loader;
    EXPECT_EQ(com::CreateInstance(kApplicationProgId, &loader), S_OK);
    if (!loader) return {};
    EXPECT_EQ(loader->LoadUserConfigFile(), S_OK);
    int count = 0, size = 0;
    com::Variant array;
    std::u16string project = name;
    EXPECT_EQ(loader->LoadProject(project.data(), &count, &size, array.Get()), S_OK);
    loader->Close();
    return ReadTasks(array.Get(), count, size);
}

StepSpec* FindStep(std::vector<TaskSpec>& tasks, std::u16string_view task, std::u16string_view name) {
    for (auto& t : tasks)
        if (t.name == task)
            for (auto& s : t.steps)
                if (s.name == name) return &s;
    return nullptr;
}

std::u16string TextOf(const ExecuteCall& call) {
    std::u16string text(call.data1.size() / 2, u'\0');
    std::memcpy(text.data(), call.data1.data(), text.size() * 2);
    return std::u16string(text.c_str());
}

// The geometry of an ensemble as the codec reads it.
struct Geometry {
    uint32_t number = 0;
    int cells = 0, cellLength = 0, firstCellTop = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

Geometry GeometryOf(const Frame& ensemble) {
    CEnsembleCodec codec;
    Geometry g;
    if (codec.SetData(ensemble) != CodecResult::Ok) return g;
    void* record = nullptr;
    uint32_t size = 0;
    const RecordAllocator alloc = HeapAllocator();
    if (codec.GetData(eEnsVelocities, alloc, &record, &size) != CodecResult::Ok) return g;
    const auto* v = static_cast<const sENSVELOCITIES*>(record);
    g = {v->m_ulEnsembleNumber, v->m_usNumCells, v->m_usCellLength, v->m_usFirstCellTop};
    for (double* a : {v->m_pdMagnitude, v->m_pdVelocity1, v->m_pdVelocity2, v->m_pdVelocity3, v->m_pdVelocity4})
        alloc.release(a);
    alloc.release(record);
    return g;
}

void PrintTo(const Geometry& g, std::ostream* os) {
    *os << "#" << g.number << " cells " << g.cells << " of " << g.cellLength << " cm from " << g.firstCellTop;
}

S_DISCHARGE_RESULT ResultOf(const Frame& bytes) {
    S_DISCHARGE_RESULT r{};
    EXPECT_GE(bytes.size(), sizeof r);
    std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

std::optional<::sSTATIONINFO> StationBlockOf(const Frame& ensemble) {
    CEnsembleCodec codec;
    if (codec.SetData(ensemble) != CodecResult::Ok) return std::nullopt;
    void* block = nullptr;
    uint32_t size = 0;
    const RecordAllocator alloc = HeapAllocator();
    if (codec.GetDataPerIndex(0, 2, alloc, &block, &size) != CodecResult::Ok || size != sizeof(::sSTATIONINFO))
        return std::nullopt;
    ::sSTATIONINFO s;
    std::memcpy(&s, block, sizeof s);
    alloc.release(block);
    return s;
}

// The runtime manager with a project loaded from the shipped files, an application manager that
// hands out the store, the measurement document and the two stand-in managers.
class RuntimePath : public ::testing::Test {
protected:
    void SetUp() override {
        InstallShippedConfig(root);
        app->memory.Clear();
        app->document = document.Get();
        app->slots[eUIManager] = ui->AsUnknown();
        app->slots[eDeviceManager] = device->AsUnknown();
        ASSERT_EQ(com::CreateInstance(u"TAVO_Scheduler.RuntimeManager", &manager), S_OK);
        ASSERT_EQ(manager.As(&tasks), S_OK);
        ASSERT_EQ(manager->Initialize(static_cast<IAppManager*>(app.Get()), nullptr, nullptr, 0, nullptr), S_OK);
    }
    void TearDown() override {
        if (manager) {
            EXPECT_EQ(manager->UnInitialize(), S_OK);
        }
    }

    void Load(const std::vector<TaskSpec>& project) {
        TaskRecords records(project);
        com::Variant image = records.Image();
        ASSERT_EQ(tasks->LoadTasks(records.Count(), records.Size(), image.Get()), S_OK);
    }
    void Execute(const char16_t* method) {
        std::u16string m = method;
        manager->Execute(m.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    void SetTask(const char16_t* task) {
        std::u16string t = task;
        ASSERT_EQ(tasks->SetTask(t.data()), S_OK);
    }
    IBehavior* Behavior(const char16_t* task, const char16_t* name) {
        int count = 0;
        SBehavior* list = nullptr;
        std::u16string t = task, n = name, type;
        tasks->GetBehaviors(t.data(), n.data(), type.data(), &count, &list);
        IBehavior* found = count == 1 ? list[0].m_pIBeh : nullptr;
        CoTaskMemFree(list);
        return found;
    }
    void Settings(std::u16string_view xml) { ASSERT_TRUE(static_cast<bool>(document->Document()->Load(xml))); }
    // The "SetTask" calls a stand-in manager received, by task name.
    static std::vector<std::u16string> TasksSetOn(FakeBehavior& stand_in) {
        std::vector<std::u16string> out;
        for (const auto& call : stand_in.Calls())
            if (call.method == u"SetTask") out.push_back(TextOf(call));
        return out;
    }
    // The event ids of the "Broadcast" calls a stand-in manager received, from its call `from` on.
    static std::vector<ULONG> Broadcasts(FakeBehavior& stand_in, size_t from = 0) {
        std::vector<ULONG> out;
        const auto calls = stand_in.Calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].method == u"Broadcast") out.push_back(calls[i].flags);
        return out;
    }

    TestRoot root;
    FakeErrorManager errors;
    clock::FakeClock clock;
    clock::ScopedDefault useClock{clock};
    ComPtr<FakeAppManager> app = com::MakeObject<FakeAppManager>();
    ComPtr<IXmlDocument> document = xml::MakeDocumentObject();
    // The display: on "SetTask" it reads what is new in the result list.
    std::u16string resultList;
    // Set by the test while the manager's task thread may be running a chain.
    std::atomic<ListReader*> display{nullptr};
    ComPtr<FakeBehavior> ui = com::MakeObject<FakeBehavior>(
        [this](FakeBehavior&, const ExecuteCall& call, LONG*, BYTE*, LONG*, BYTE*) {
            ListReader* reader = display.load();
            if (call.method == u"SetTask" && reader) reader->ReadNew(app->memory);
            return S_OK;
        });
    // The recording port: on "SetTask" it takes every raw ensemble waiting in the recording queue.
    std::mutex recordedLock;
    std::vector<Frame> recorded;
    ComPtr<FakeBehavior> device = com::MakeObject<FakeBehavior>(
        [this](FakeBehavior&, const ExecuteCall& call, LONG*, BYTE*, LONG*, BYTE*) {
            if (call.method != u"SetTask") return S_OK;
            while (CMessage* m = app->memory.GetMessageW(u"RecordEnsembles", 0, true)) {
                store::MessagePtr owned(m);
                std::lock_guard lock(recordedLock);
                recorded.emplace_back(m->m_pData, m->m_pData + m->m_ulSize);
            }
            return S_OK;
        });
    ComPtr<IBehavior> manager;
    ComPtr<IManagerBehavior> tasks;
};

// Puts the ensembles into the subscription list one by one, each followed by the task request the
// device manager's chain makes, never running further ahead of what the display has seen than the
// ensemble list and the result list hold (one processing call may take every ensemble waiting);
// then waits until the display has read as many results as it was given ensembles.
void Feed(CMemoryManager& store, const ListReader& display, const std::vector<Frame>& ensembles,
          size_t alreadyRead, const std::function<void()>& request) {
    size_t posted = 0;
    for (const Frame& e : ensembles) {
        ASSERT_TRUE(Eventually([&] { return posted - (display.Count() - alreadyRead) < kAhead; }));
        store::MessagePtr m = store::MakeMessage(e.data(), static_cast<ULONG>(e.size()));
        ASSERT_TRUE(store.AddMessage(kEnsembles, m.get()));
        m.release();
        ++posted;
        request();
    }
    ASSERT_TRUE(Eventually([&] { return display.Count() - alreadyRead >= ensembles.size(); }))
        << display.Count() - alreadyRead << " of " << ensembles.size();
}

const char16_t kTransectSettings[] =
    u"<Configuration><Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg><Power_Curve_Coef>0.1667</Power_Curve_Coef>"
    u"<Top_Discharge_Estimate>0</Top_Discharge_Estimate><Bottom_Discharge_Estimate>0</Bottom_Discharge_Estimate>"
    u"</Discharge><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.1</ADCP_Transducer_Depth_Q4HmH4Q></Offsets>"
    u"<Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank><Begin_Shore_Distance>3</Begin_Shore_Distance>"
    u"<End_Shore_Distance>4</End_Shore_Distance></Edge_Estimates></Configuration>";

}  // namespace

// A whole recorded bank-to-bank transect, whose cell size and count change from ensemble to
// ensemble, goes through the shipped "ProcessEnsembles" chain while the device behaviour's list
// stays full: one result per ensemble, in order, each with that ensemble's own geometry, and the
// display, reading a four-message result list as it fills, misses none.
TEST_F(RuntimePath, MovingBoatChainPublishesEveryRecordedEnsembleOnceInOrder) {
    const auto ensembles = RecordedEnsembles(kRiver);
    if (!ensembles) GTEST_SKIP() << "recordings absent";
    ASSERT_EQ(ensembles->size(), 273u);

    auto project = ShippedProject(u"Velmora");
    StepSpec* step = FindStep(project, u"ProcessEnsembles", u"Discharge Component");
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->publications.size(), 1u);
    ASSERT_EQ(step->subscriptions.size(), 1u);
    EXPECT_EQ(step->subscriptions[0].name, kEnsembles);
    EXPECT_EQ(step->configuration.size(), 15u);
    step->publications[0].size = kResultListSize;
    resultList = step->publications[0].name;
    ListReader results(resultList);
    display = &results;

    // The device manager made the ensemble list before the runtime manager loads.
    ASSERT_TRUE(app->memory.CreateMessageArray(u"List", kEnsembles, kEnsembleListSize));
    Load(project);
    IBehavior* discharge = Behavior(u"ProcessEnsembles", u"Discharge Component");
    ASSERT_NE(discharge, nullptr);

    // The step's configuration values reached the real behaviour as its 68-byte record.
    DischargeProcessingParamsType params{};
    LONG size = 0;
    char16_t get[] = u"GetDischargeProcessingParams";
    ASSERT_EQ(discharge->Execute(get, nullptr, &size, reinterpret_cast<BYTE*>(&params), nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(size, 68);
    EXPECT_EQ(params.m_bBegLeft, 1);
    EXPECT_EQ(params.m_sShorePingsAvg, 10);
    EXPECT_DOUBLE_EQ(params.m_dBegSlopeCoeff, 0.3535);
    EXPECT_DOUBLE_EQ(params.m_dPowerCurveCoeff, 0.1667);

    // A transect begins: the control hands the measurement settings to the behaviours.
    Settings(kTransectSettings);
    Execute(u"Initialize Controls");
    ASSERT_EQ(discharge->Execute(get, nullptr, &size, reinterpret_cast<BYTE*>(&params), nullptr, nullptr, 0, 0), S_OK);
    EXPECT_DOUBLE_EQ(params.m_dBegDistance, 3.0);
    EXPECT_DOUBLE_EQ(params.m_dEndDistance, 4.0);
    Execute(u"Start");

    Feed(app->memory, results, *ensembles, 0, [&] { SetTask(u"ProcessEnsembles"); });

    const auto published = results.Messages();
    EXPECT_EQ(results.Dropped(), 0u);
    ASSERT_EQ(published.size(), ensembles->size());
    std::set<int> cellSizes, cellCounts;
    for (size_t i = 0; i < published.size(); ++i) {
        const Geometry expected = GeometryOf((*ensembles)[i]);
        const S_DISCHARGE_RESULT r = ResultOf(published[i]);
        const Geometry got{r.m_ulEnsembleNumber, r.m_sCells, r.m_sCellSize, r.m_sBin1Top};
        EXPECT_EQ(got, expected) << "ensemble " << i;
        EXPECT_EQ(published[i].size(), discharge::ResultMessageSize(+r.m_sQCount)) << i;
        EXPECT_EQ(+r.m_ulEnsembles, i + 1) << i;  // the engine saw each once
        cellSizes.insert(expected.cellLength);
        cellCounts.insert(expected.cells);
    }
    EXPECT_GT(cellSizes.size(), 1u);
    EXPECT_GT(cellCounts.size(), 1u);
    const S_DISCHARGE_RESULT last = ResultOf(published.back());
    EXPECT_TRUE(std::isfinite(+last.m_dTotalQ));
    EXPECT_GT(+last.m_dDistance, 0.0);

    // A behaviour of its own, given the same settings and the whole transect in one call, publishes
    // the same bytes: however the task thread happened to batch the ensembles, nothing changed.
    ComPtr<IBehavior> alone;
    ASSERT_EQ(com::CreateInstance(u"FlowCalc.Discharge2.1", &alone), S_OK);
    std::u16string aloneName = u"Alone", aloneType, aloneIn = u"AloneIn", aloneOut = u"AloneOut";
    alone->Initialize(static_cast<IAppManager*>(app.Get()), aloneName.data(), aloneType.data(), 0, nullptr);
    ASSERT_TRUE(app->memory.CreateMessageArray(u"List", aloneIn.c_str(), 1000));
    ASSERT_TRUE(app->memory.CreateMessageArray(u"List", aloneOut.c_str(), 1000));
    for (auto [code, array] : {std::pair{21u, &aloneIn}, std::pair{22u, &aloneOut}}) {
        int length = static_cast<int>(array->size());
        alone->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(array->data()), nullptr, code);
    }
    char16_t initialize[] = u"Initialize Control", process[] = u"ProcessEnsemble";
    alone->Execute(initialize, nullptr, nullptr, reinterpret_cast<BYTE*>(static_cast<IUnknown*>(document.Get())), nullptr,
                   nullptr, 0, 0);
    for (const Frame& e : *ensembles) {
        store::MessagePtr m = store::MakeMessage(e.data(), static_cast<ULONG>(e.size()));
        ASSERT_TRUE(app->memory.AddMessage(aloneIn.c_str(), m.get()));
        m.release();
    }
    EXPECT_EQ(alone->Execute(process, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    ASSERT_EQ(app->memory.GetSize(aloneOut.c_str()), published.size());
    for (size_t i = 0; i < published.size(); ++i) {
        auto m = app->memory.CopyMessage(aloneOut.c_str(), static_cast<ULONG>(i));
        ASSERT_TRUE(m);
        EXPECT_EQ(Frame(m->m_pData, m->m_pData + m->m_ulSize), published[i]) << "ensemble " << i;
    }

    // Every processing chain that published went on to the display's task, none other.
    const auto displayTasks = TasksSetOn(*ui.Get());
    EXPECT_EQ(displayTasks.size(), results.Reads());
    EXPECT_TRUE(std::all_of(displayTasks.begin(), displayTasks.end(), [](auto& t) { return t == u"UpdateDisplay"; }));
    for (const auto& call : ui->Calls()) EXPECT_EQ(call.caller, static_cast<IUnknown*>(discharge));
    EXPECT_TRUE(errors.Reports().empty());
}

namespace {

// One vertical of a section-by-section measurement: where it is, its neighbours, whether it is an
// edge, and the recorded ensembles measured there.
struct Station {
    double distance, previous, next;
    bool edge;
    size_t first, count;  // ensembles of the recording
};

const Station kStations[] = {
    {3.0, 0.0, 6.0, false, 10, 3},
    {6.0, 3.0, 9.0, false, 60, 3},
    {9.0, 6.0, 12.0, false, 110, 3},
    {12.0, 9.0, 12.0, true, 160, 3},
};

std::u16string LiveSettings(const Station& s) {
    return text::Format(
        u"<Configuration><Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate>"
        u"<Power_Curve_Coef>0.1667</Power_Curve_Coef><Edge_Measurement>%s</Edge_Measurement>"
        u"<Section_Distance>%.1f</Section_Distance><Prev_Section_Distance>%.1f</Prev_Section_Distance>"
        u"<Next_Section_Distance>%.1f</Next_Section_Distance><Use_Edge_Shape>0</Use_Edge_Shape></Discharge>"
        u"<Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.1</ADCP_Transducer_Depth_Q4HmH4Q></Offsets>"
        u"<Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank></Edge_Estimates>"
        u"<SiteConfiguration><LeftEdgeDistance>0</LeftEdgeDistance><RightEdgeDistance>12</RightEdgeDistance>"
        u"<SectFlowAngle>0</SectFlowAngle></SiteConfiguration></Configuration>",
        s.edge ? u"YES" : u"NO", s.distance, s.previous, s.next);
}

// The measurement file's station list, as a replay loads it.
std::u16string ReplaySettings() {
    std::u16string stations;
    int n = 0;
    for (const Station& s : kStations) {
        ++n;
        stations += text::Format(u"<Meas_%d><Validation>Accepted</Validation><DistanceFromIP>%.1f</DistanceFromIP></Meas_%d>",
                                 n, s.distance, n);
    }
    return u"<Configuration><Stations>" + stations +
           u"</Stations><Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate>"
           u"<Power_Curve_Coef>0.1667</Power_Curve_Coef></Discharge>"
           u"<Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank></Edge_Estimates>"
           u"<SiteConfiguration><LeftEdgeDistance>0</LeftEdgeDistance><RightEdgeDistance>12</RightEdgeDistance>"
           u"</SiteConfiguration></Configuration>";
}

}  // namespace

// A section measured station by station with real ensembles (numbered from 1 at each station, as
// the instrument numbers a new run of pings), through the shipped "ProcessStations" chain: live,
// each ensemble gives one result and one recorded ensemble carrying its station block, and no
// broadcast; replaying what was recorded, the behaviour follows the stations from their blocks and
// tells the user-interface manager where the replay stands, in the documented order, the edge
// station's deferral taken on the fake clock.
TEST_F(RuntimePath, SectionChainRecordsStationsLiveAndFollowsThemInAReplay) {
    const auto river = RecordedEnsembles(kRiver);
    if (!river) GTEST_SKIP() << "recordings absent";

    auto project = ShippedProject(u"SectionbySection");
    StepSpec* step = FindStep(project, u"ProcessStations", u"SectionDischarge Component");
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->publications.size(), 2u);
    EXPECT_EQ(step->publications[1].name, u"RecordEnsembles");
    step->publications[0].size = kResultListSize;
    resultList = step->publications[0].name;
    ListReader results(resultList);
    display = &results;
    ASSERT_TRUE(app->memory.CreateMessageArray(u"List", kEnsembles, kEnsembleListSize));
    Load(project);
    IBehavior* section = Behavior(u"ProcessStations", u"SectionDischarge Component");
    ASSERT_NE(section, nullptr);
    Execute(u"Start");

    // Live: the pages configure each station and start it; the instrument pings.
    std::vector<std::vector<Frame>> stationEnsembles;
    size_t read = 0;
    for (const Station& s : kStations) {
        std::vector<Frame> pings((*river).begin() + s.first, (*river).begin() + s.first + s.count);
        for (size_t k = 0; k < pings.size(); ++k) ASSERT_TRUE(Renumber(pings[k], static_cast<uint32_t>(k + 1)));
        Settings(LiveSettings(s));
        Execute(u"Initialize Controls");
        Feed(app->memory, results, pings, read, [&] { SetTask(u"ProcessStations"); });
        read += pings.size();
        stationEnsembles.push_back(std::move(pings));
    }
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(recordedLock);
        return recorded.size() >= read;
    }));
    EXPECT_TRUE(Broadcasts(*ui.Get()).empty());
    EXPECT_EQ(results.Dropped(), 0u);

    // One result per ensemble, in order, with its station's distance and running count; one
    // recorded ensemble per ensemble: the instrument's bytes with the station's block added.
    const auto live = results.Messages();
    ASSERT_EQ(live.size(), read);
    std::vector<Frame> recording;
    {
        std::lock_guard lock(recordedLock);
        recording = recorded;
    }
    ASSERT_EQ(recording.size(), read);
    size_t i = 0;
    for (size_t st = 0; st < std::size(kStations); ++st) {
        for (size_t k = 0; k < stationEnsembles[st].size(); ++k, ++i) {
            const S_DISCHARGE_RESULT r = ResultOf(live[i]);
            EXPECT_EQ(live[i].size(), 224u);
            EXPECT_EQ(+r.m_ulEnsembleNumber, k + 1) << i;
            EXPECT_EQ(+r.m_ulEnsembles, k + 1) << i;
            EXPECT_DOUBLE_EQ(+r.m_dDistance, kStations[st].distance) << i;
            EXPECT_EQ(GeometryOf(recording[i]), GeometryOf(stationEnsembles[st][k])) << i;
            EXPECT_EQ(recording[i].size(), stationEnsembles[st][k].size() + 2 + sizeof(::sSTATIONINFO)) << i;
            const auto block = StationBlockOf(recording[i]);
            ASSERT_TRUE(block) << i;
            EXPECT_DOUBLE_EQ(+block->m_dStationDistance, kStations[st].distance) << i;
            EXPECT_EQ(+block->m_lEdge, kStations[st].edge ? 1 : 0) << i;
        }
    }
    const auto devTasks = TasksSetOn(*device.Get());
    EXPECT_TRUE(!devTasks.empty() &&
                std::all_of(devTasks.begin(), devTasks.end(), [](auto& t) { return t == u"RecordData"; }));

    // Replay: the playback empties the store, loads the measurement's station list and starts the
    // behaviours again; the recorded ensembles come back one processing call each.
    app->memory.Clear();
    const size_t replayCalls = ui->CallCount();
    ListReader replay(resultList);
    display = &replay;
    Settings(ReplaySettings());
    Execute(u"Initialize Controls");
    std::vector<uint32_t> waitedAt;
    for (size_t k = 0; k < recording.size(); ++k) {
        const uint32_t before = clock.TickCount();
        Feed(app->memory, replay, {recording[k]}, k, [&] { SetTask(u"ProcessStations"); });
        if (clock.TickCount() - before == discharge::CSectionDischargeEx::kEdgeDeferralMs)
            waitedAt.push_back(static_cast<uint32_t>(k + 1));
    }
    const std::vector<ULONG> expected = {
        BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_UPDATED,  // station at 3 m
        BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_STATION,                             // 6 m begins
        BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_UPDATED,
        BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_STATION,                             // 9 m begins
        BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_UPDATED,
        BROADCAST_SECTION_UPDATED,                             // the edge at 12 m: the call waits instead
        BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_EDGE,     // the next call announces the edge
        BROADCAST_SECTION_UPDATED, BROADCAST_SECTION_STATION,  // and the one after the pending station
    };
    EXPECT_EQ(Broadcasts(*ui.Get(), replayCalls), expected);
    EXPECT_EQ(waitedAt, std::vector<uint32_t>{10});
    for (const auto& call : ui->Calls()) {
        if (call.method == u"Broadcast") {
            EXPECT_EQ(call.caller, nullptr);
        }
    }

    // The replay publishes one result per recorded ensemble, follows the stations by their blocks
    // and records nothing again.
    const auto again = replay.Messages();
    ASSERT_EQ(again.size(), recording.size());
    i = 0;
    for (size_t st = 0; st < std::size(kStations); ++st)
        for (size_t k = 0; k < stationEnsembles[st].size(); ++k, ++i) {
            const S_DISCHARGE_RESULT r = ResultOf(again[i]);
            EXPECT_EQ(+r.m_ulEnsembles, k + 1) << i;
            EXPECT_DOUBLE_EQ(+r.m_dDistance, kStations[st].distance) << i;
        }
    {
        std::lock_guard lock(recordedLock);
        EXPECT_EQ(recorded.size(), recording.size());
    }
    EXPECT_TRUE(errors.Reports().empty());
}
