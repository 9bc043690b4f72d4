// What the discharge behaviour tests share: an application manager that hands out a real message
// store, a configuration document and a user-interface manager that records broadcasts; a
// behaviour created by ProgID and wired to its arrays as the runtime manager wires it; ensembles
// built with chosen values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/store/memory_manager.h"
#include "link/codec/ensemble_builder.h"
#include "platform/com/comptr.h"
#include "platform/com/module.h"
#include "platform/xml/document_object.h"
#include "platform/xml/xml.h"

namespace velmora::test {

// The user-interface manager as a behaviour: it keeps the event id of every "Broadcast".
class RecordingUiManager final : public com::Object<IBehavior> {
public:
    std::vector<ULONG> events;
    HRESULT Execute(LPWSTR pMethod, IUnknown* caller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG, ULONG ulFlags) override {
        if (pMethod && std::u16string_view(pMethod) == u"Broadcast") {
            EXPECT_EQ(caller, nullptr);
            EXPECT_EQ(pData1, nullptr);
            EXPECT_EQ(pData2, nullptr);
            EXPECT_TRUE(lSize1 && *lSize1 == 0 && lSize2 && *lSize2 == 0);
            events.push_back(ulFlags);
        }
        return S_OK;
    }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }
    HRESULT UnInitialize() override { return S_OK; }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int, IUnknown**, int*, BYTE*, SData*, ULONG) override { return S_OK; }
    HRESULT GetID(int* id) override { return id ? (*id = eUIManager, S_OK) : E_POINTER; }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }
};

// An application manager with the one message store, a document and the user-interface manager.
class FakeAppManager final : public com::Object<IAppManager> {
public:
    CMemoryManager store;
    com::ComPtr<RecordingUiManager> ui = com::MakeObject<RecordingUiManager>();
    com::ComPtr<IXmlDocument> document = xml::MakeDocumentObject();

    HRESULT Create(LPWSTR, ULONG, ULONG) override { return E_NOTIMPL; }
    HRESULT Execute() override { return E_NOTIMPL; }
    HRESULT GetManager(eCOMPONENT_TYPE which, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = which == eUIManager ? static_cast<IBehavior*>(ui.Get()) : nullptr;
        return S_OK;
    }
    HRESULT GetManagers(int*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetMemoryManager(ULONG** out) override {
        *out = reinterpret_cast<ULONG*>(&store);
        return S_OK;
    }
    HRESULT InitManagers(LONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT GetSetupXMLDoc(IUnknown** out) override {
        *out = document.Get();
        return S_OK;
    }
    HRESULT GetCurrentProjectName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT GetApplicationDirectory(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT LoadProject(LPWSTR) override { return E_NOTIMPL; }
    HRESULT SaveProject(LPWSTR, LONG) override { return E_NOTIMPL; }
};

inline LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

// Creates the behaviour by ProgID and wires it as the runtime manager does: Initialize, then the
// subscription (code 21) and each publication (code 22, numbered), each array made first.
inline com::ComPtr<IBehavior> MakeBehaviour(const char16_t* progId, FakeAppManager* app, const char16_t* type,
                                            const std::u16string& subscription,
                                            const std::vector<std::u16string>& publications,
                                            const char16_t* subscriptionType = u"List", ULONG subscriptionSize = 100) {
    com::ComPtr<IBehavior> b;
    EXPECT_EQ(com::CreateInstance(progId, &b), S_OK);
    if (!b) return b;
    EXPECT_EQ(b->Initialize(app->Unknown(), W(u"Discharge"), W(type), 0, nullptr), S_OK);
    app->store.CreateMessageArray(subscriptionType, subscription.c_str(), subscriptionSize);
    int length = static_cast<int>(subscription.size());
    b->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(const_cast<char16_t*>(subscription.c_str())), nullptr,
                 21);
    for (size_t k = 0; k < publications.size(); ++k) {
        app->store.CreateMessageArray(u"List", publications[k].c_str(), 100000);
        length = static_cast<int>(publications[k].size());
        b->SendEvent(static_cast<int>(k), nullptr, &length,
                     reinterpret_cast<BYTE*>(const_cast<char16_t*>(publications[k].c_str())), nullptr, 22);
    }
    return b;
}

inline HRESULT Invoke(IBehavior* b, const char16_t* method, void* data1 = nullptr, LONG* size1 = nullptr,
                   void* data2 = nullptr, LONG* size2 = nullptr) {
    return b->Execute(W(method), nullptr, size1, static_cast<BYTE*>(data1), size2, static_cast<BYTE*>(data2), 0, 0);
}

// Adds a copy of the bytes to the named array.
inline void Post(CMemoryManager& store, const std::u16string& array, const std::vector<uint8_t>& bytes,
                 ULONG time = 0) {
    store::MessagePtr m = store::MakeMessage(bytes.data(), static_cast<ULONG>(bytes.size()), time);
    ASSERT_TRUE(store.AddMessage(array.c_str(), m.get()));
    m.release();
}

// Every message of a list, oldest first, as byte vectors.
inline std::vector<std::vector<uint8_t>> Messages(CMemoryManager& store, const std::u16string& array) {
    std::vector<std::vector<uint8_t>> out;
    const ULONG n = store.GetSize(array.c_str());
    for (ULONG i = 0; i < n; ++i) {
        auto m = store.CopyMessage(array.c_str(), i);
        out.emplace_back(m->m_pData, m->m_pData + m->m_ulSize);
    }
    return out;
}

inline S_DISCHARGE_RESULT ResultOf(const std::vector<uint8_t>& bytes) {
    S_DISCHARGE_RESULT r{};
    EXPECT_GE(bytes.size(), sizeof r);
    std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
    return r;
}

// Loads measurement settings into the fake application manager's document.
inline void LoadSettings(FakeAppManager* app, std::u16string_view xmlText) {
    ASSERT_TRUE(static_cast<bool>(app->document->Document()->Load(xmlText)));
}

// An ensemble of `cells` cells with a uniform earth velocity (mm/s), bottom track and clock.
inline EnsembleSpec RiverEnsemble(uint32_t number, uint8_t cells = 8, int16_t eastMm = 100, int16_t northMm = 600) {
    EnsembleSpec s;
    s.number = number;
    s.cells = cells;
    s.cellLength = 25;
    s.distCell1 = 50;
    s.pulseLength = 30;
    s.lag = 20;
    s.time = {24, 3, 15, 12, static_cast<uint8_t>(number / 60 % 60), static_cast<uint8_t>(number % 60), 0};
    s.velocity.assign(cells, {eastMm, northMm, 0, 0});
    s.btRangeCm = {400, 400, 400, 400};
    s.btVelocity = {-1000, 50, 0, 0};
    return s;
}

}  // namespace velmora::test
