// Stand-ins for the framework around the main program: an application manager, a user-interface
// manager that records what reaches it, a device manager with port behaviours, and a port driver
// whose answers a test scripts.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/include/measurement_keeper.h"
#include "framework/include/ui_manager.h"
#include "link/include/generic_port.h"
#include "link/include/port.h"
#include "platform/com/module.h"
#include "platform/text/text.h"
#include "platform/xml/document_object.h"

namespace velmora::test {

// Records every call made to the framework, in order.
struct CallLog {
    // Entries stay in call order. When the application manager and the user-interface manager are
    // built with the same log, their calls interleave here, so a test can check the order across
    // both.
    std::vector<std::string> calls;
    void Add(std::string call) { calls.push_back(std::move(call)); }
    // Matches whole entries only: after "Broadcast 5005" was added, Count("Broadcast 5005") gives
    // 1 and Count("Broadcast") gives 0.
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

struct Broadcast {
    // The flags argument of Execute, which is where the program puts the message number.
    uint32_t id = 0;
    // The message's data as UTF-16 text, empty when the call carried none.
    std::u16string payload;
};

// IBehavior with bodies that do nothing, for the stand-ins below to override what they need.
template <typename... Others>
class BehaviorStub : public com::Object<IBehavior, Others...> {
public:
    // The stubs here report success without writing to their out-parameters, GetID excepted, so a
    // caller reads back whatever it had put there itself.
    HRESULT Execute(LPWSTR, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) override { return S_OK; }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }
    HRESULT UnInitialize() override { return S_OK; }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int, IUnknown**, int*, BYTE*, SData*, ULONG) override { return S_OK; }
    HRESULT GetID(int* id) override { *id = eComponentUnknown; return S_OK; }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }
};

// A control's measurement as the program's menu sees it: its notes, whether it is under way, and a
// file that can be made to refuse the note.
class FakeMeasurementKeeper final : public com::Object<IMeasurementKeeper> {
public:
    // When false, GetNotes, AddNote and GetNumber answer S_FALSE. IsUnderWay does not look at it,
    // so a test has to set both flags consistently.
    bool measurement = true;  // there is a measurement a note goes to
    bool underWay = false;
    // Makes AddNote report a failed write, although the note is still kept in the list.
    bool fileFails = false;
    int32_t number = 4;  // the measurement's, as its files carry it
    std::vector<std::u16string> notes;

    // Each note is followed by an empty line: "a" and "b" come back as "a\r\n\r\nb\r\n\r\n". The
    // text is a fresh task allocation that becomes the caller's to free; with no measurement it
    // stays null.
    HRESULT GetNotes(LPWSTR* text) override {
        *text = nullptr;
        if (!measurement) return S_FALSE;
        std::u16string all;
        for (const auto& note : notes) all += note + u"\r\n\r\n";
        *text = com::TaskAllocString(all);
        return S_OK;
    }
    // Has three outcomes: S_FALSE with nothing stored, S_OK with the note stored, and E_FAIL with
    // the note stored and a problem text for the caller to free.
    HRESULT AddNote(LPCWSTR text, LPWSTR* problem) override {
        *problem = nullptr;
        if (!measurement) return S_FALSE;
        // Stored before the file is considered, so a refused write loses only the file's copy and
        // the note still shows in GetNotes.
        notes.emplace_back(text);
        if (!fileFails) return S_OK;
        *problem = com::TaskAllocString(u"The file \\Data\\Site_004w.xml could not be written: No space left on device");
        return E_FAIL;
    }
    HRESULT IsUnderWay() override { return underWay ? S_OK : S_FALSE; }
    // On S_FALSE the caller's variable is left as it was, so the result has to be checked before
    // the number is used.
    HRESULT GetNumber(int32_t* out) override {
        if (!measurement) return S_FALSE;
        *out = number;
        return S_OK;
    }
    HRESULT AskingToAbort(BOOL asking) override {
        if (onAsking) onAsking(asking != 0);
        return S_OK;
    }
    // Optional hook that lets a test see when the question about aborting opens and ends; without
    // it the call is simply accepted.
    std::function<void(bool asking)> onAsking;
};

class FakeUIManager final : public BehaviorStub<IUIManager, IManagerBehavior> {
public:
    explicit FakeUIManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    std::vector<Broadcast> broadcasts;
    // One entry for each SendEvent, with a zeroed block when the event came without a complete
    // one.
    std::vector<std::pair<uint32_t, S_MENUCOMMAND>> commands;  // (event code, block)
    S_TOOLBARINFO* toolbar = nullptr;
    // What the hosted control answers the program's search for its measurement (none: null).
    com::ComPtr<FakeMeasurementKeeper> keeper;

    // Sorts calls by method name and flags. A search for the measurement keeper is answered and
    // returns early, so it never appears in the broadcasts list; other broadcasts are recorded,
    // and other methods succeed without a trace.
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG ulFlags) override {
        if (std::u16string_view(pMethod) == u"Broadcast" && ulFlags == BROADCAST_FIND_MEASUREMENT_KEEPER) {
            if (keeper && pData1) {
                IUnknown* unknown = keeper->Unknown();
                // The receiver gets a reference of its own, separate from the one the keeper
                // member holds.
                unknown->AddRef();
                *reinterpret_cast<IUnknown**>(pData1) = unknown;
            }
            // Logged whether or not a keeper is set. With none the result is still S_OK and the
            // caller's pointer is untouched, so only that pointer tells the two cases apart.
            log_->Add("Find measurement keeper");
            return S_OK;
        }
        if (std::u16string_view(pMethod) == u"Broadcast") {
            Broadcast b{ulFlags, {}};
            if (pData1 && lSize1 && *lSize1 > 0) {
                // The size counts bytes, two to a character: 10 bytes make 5 characters. A
                // terminating zero that the sender counts in ends up in the payload too.
                std::u16string text(static_cast<size_t>(*lSize1) / 2, u'\0');
                std::memcpy(text.data(), pData1, static_cast<size_t>(*lSize1));
                b.payload = text;
            }
            broadcasts.push_back(b);
            log_->Add("Broadcast " + std::to_string(ulFlags));
        }
        return S_OK;
    }
    // The block is copied out because the sender's buffer need not outlive the call. Data shorter
    // than a whole block is ignored, but the event code is recorded all the same.
    HRESULT SendEvent(int, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) override {
        S_MENUCOMMAND block{};
        if (pData && iIntData && *iIntData >= static_cast<int>(sizeof block)) std::memcpy(&block, pData, sizeof block);
        commands.emplace_back(ulFlags, block);
        return S_OK;
    }
    HRESULT GetID(int* id) override { *id = eUIManager; return S_OK; }

    HRESULT Setup(LPWSTR, ULONG lhWnd, ULONG lhFrameWnd, ULONG, S_TOOLBARINFO* pToolbar) override {
        // Keeps the caller's pointer and not a copy, so a test may look through it only while the
        // program's toolbar data exists.
        toolbar = pToolbar;
        log_->Add("Setup");
        return S_OK;
    }
    HRESULT Invalidate(ULONG) override { return S_OK; }
    // Hands out this object without adding a reference, unlike the keeper search in Execute.
    HRESULT GetUIManager(IUnknown** p) override { *p = static_cast<IBehavior*>(this); return S_OK; }
    HRESULT UpdateLayout(LPWSTR) override { return S_OK; }

    HRESULT SetTask(LPWSTR) override { return S_OK; }
    // The behaviours its tasks made: the hosted control, or none when it could not be created.
    int behaviors = 1;
    // The filters are ignored and the count alone decides. The list comes from the task allocator
    // for the caller to free; a count of 0 gives a null list.
    HRESULT GetBehaviors(LPWSTR, LPWSTR, LPWSTR, int* count, SBehavior** list) override {
        *count = behaviors;
        *list = behaviors > 0 ? static_cast<SBehavior*>(CoTaskMemAlloc(sizeof(SBehavior) * static_cast<size_t>(behaviors)))
                              : nullptr;
        for (int i = 0; i < behaviors; ++i) {
            // Zeroed first, so the fields not set here read as empty. All entries point to this
            // same object.
            std::memset(&(*list)[i], 0, sizeof(SBehavior));
            (*list)[i].m_pIBeh = this;
        }
        return S_OK;
    }
    HRESULT LoadTasks(int, int, VARIANT*) override { return S_OK; }
    HRESULT GetTasks(int*, int*, VARIANT*) override { return S_OK; }

private:
    std::shared_ptr<CallLog> log_;
};

// A port driver whose Open results come from a script (S_OK once the script is used up).
class FakePort final : public com::Object<IPort, ISerialPort> {
public:
    std::u16string name = u"Serial Port COM 3";
    // Used from the front, one for each Open: {E_FAIL} makes the first Open fail and the next
    // succeed.
    std::deque<HRESULT> openResults;
    // What Write returns, the number of bytes taken: 1 fits the single test byte, 0 plays a port
    // that opens but takes nothing.
    HRESULT writeResult = 1;
    std::vector<uint32_t> openedPorts;  // the port number of each Open (0: the stored record)
    std::vector<std::vector<BYTE>> written;
    int closes = 0;
    // Starts on port 3 at 9600 baud. An Open that brings a record replaces it even if the scripted
    // result is a failure.
    S_SERIAL_PORT_CONFIG config{3, 9600, 0, 8, 0, 0, 0};

    // Accepts the record and drops it; only Open changes what GetConfiguration reports.
    HRESULT SetConfiguration(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT GetConfiguration(LONG* size, BYTE** data) override {
        *data = static_cast<BYTE*>(CoTaskMemAlloc(sizeof config));
        std::memcpy(*data, &config, sizeof config);
        *size = sizeof config;
        return S_OK;
    }
    HRESULT ShowDialog(ULONG) override { return E_NOTIMPL; }
    // Notes which port was asked for before the script decides the result, so failed attempts
    // appear in openedPorts too. A call without data leaves the settings alone and is noted as
    // port 0.
    HRESULT Open(LONG size, BYTE* data, ULONG) override {
        uint32_t port = 0;
        if (size >= 4 && data) {
            std::memcpy(&config, data, sizeof config);
            port = config.m_dwPort;
        }
        openedPorts.push_back(port);
        if (openResults.empty()) return S_OK;
        const HRESULT hr = openResults.front();
        openResults.pop_front();
        return hr;
    }
    HRESULT Close() override { ++closes; return S_OK; }
    HRESULT Read(DWORD, LONG*, BYTE**) override { return S_OK; }
    // The bytes are recorded even when writeResult says that none were taken, so a test can count
    // the attempts.
    HRESULT Write(DWORD count, BYTE* data) override {
        written.emplace_back(data, data + count);
        return writeResult;
    }
    HRESULT SendBreak() override { return S_OK; }
    HRESULT GetName(LPWSTR* buffer) override {
        *buffer = com::TaskAllocString(name);
        return S_OK;
    }
};

// A port behaviour that hands out its driver.
class FakePortBehaviour final : public BehaviorStub<IGenericPort> {
public:
    explicit FakePortBehaviour(com::ComPtr<IPort> driver) : driver_(std::move(driver)) {}
    // No reference is added for the caller: the driver lives as long as this behaviour or another
    // holder keeps it.
    HRESULT GetInterface(IUnknown** p) override { *p = driver_.Get(); return S_OK; }

private:
    com::ComPtr<IPort> driver_;
};

// A device manager listing its port behaviours for GetBehaviors("", "", "PORT").
class FakeDeviceManager final : public BehaviorStub<IManagerBehavior> {
public:
    // The same behaviour may stand here more than once, as it does when it serves several tasks.
    std::vector<com::ComPtr<IBehavior>> ports;
    std::u16string lastTypeFilter;

    // The type filter is only remembered for the test to check and is not applied: every entry of
    // ports is returned, marked "PORT".
    HRESULT GetBehaviors(LPWSTR, LPWSTR, LPWSTR type, int* count, SBehavior** list) override {
        lastTypeFilter = type ? type : u"";
        *count = static_cast<int>(ports.size());
        *list = static_cast<SBehavior*>(CoTaskMemAlloc(sizeof(SBehavior) * (ports.empty() ? 1 : ports.size())));
        for (size_t i = 0; i < ports.size(); ++i) {
            std::memset(&(*list)[i], 0, sizeof(SBehavior));
            (*list)[i].m_pIBeh = ports[i].Get();
            text::CopyTo((*list)[i].m_szType, u"PORT");
        }
        return S_OK;
    }
    HRESULT SetTask(LPWSTR) override { return S_OK; }
    HRESULT LoadTasks(int, int, VARIANT*) override { return S_OK; }
    HRESULT GetTasks(int*, int*, VARIANT*) override { return S_OK; }
    HRESULT GetID(int* id) override { *id = eDeviceManager; return S_OK; }
};

class FakeAppManager final : public com::Object<IAppManager> {
public:
    explicit FakeAppManager(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    com::ComPtr<FakeUIManager> ui;
    com::ComPtr<FakeDeviceManager> devices;
    com::ComPtr<IXmlDocument> document;
    // Set to a failure code to play a framework that cannot start; Create is logged either way.
    HRESULT createResult = S_OK;

    HRESULT Create(LPWSTR, ULONG, ULONG) override { log_->Add("Create"); return createResult; }
    HRESULT Execute() override { return S_OK; }
    // A manager that is not set gives S_OK with a null pointer, so callers have to test the
    // pointer and not only the result. A kind at or beyond eTOTALNMBOFMANAGERS leaves the pointer
    // unwritten.
    HRESULT GetManager(eCOMPONENT_TYPE kind, IUnknown** out) override {
        if (kind == eUIManager) *out = ui ? static_cast<IBehavior*>(ui.Get()) : nullptr;
        else if (kind == eDeviceManager) *out = devices ? static_cast<IBehavior*>(devices.Get()) : nullptr;
        else if (kind < eTOTALNMBOFMANAGERS) *out = nullptr;
        return S_OK;
    }
    HRESULT GetManagers(int*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetMemoryManager(ULONG**) override { return E_NOTIMPL; }
    HRESULT InitManagers(LONG, ULONG*) override { log_->Add("InitManagers"); return S_OK; }
    // Gives a null pointer with S_OK when no document is set.
    HRESULT GetSetupXMLDoc(IUnknown** out) override { *out = document.Get(); return S_OK; }
    HRESULT GetCurrentProjectName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT GetApplicationDirectory(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT LoadProject(LPWSTR name) override { log_->Add("LoadProject " + text::ToUtf8(name)); return S_OK; }
    HRESULT SaveProject(LPWSTR name, LONG close) override {
        // A null name is logged as "(null)" and the close value follows it: a null name with 1
        // gives "SaveProject (null) 1".
        log_->Add("SaveProject " + text::ToUtf8(name ? name : u"(null)") + " " + std::to_string(close));
        return S_OK;
    }

private:
    std::shared_ptr<CallLog> log_;
};

}  // namespace velmora::test
