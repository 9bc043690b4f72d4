// An owner control for the moving-boat pages' tests: it holds a configuration document and the
// messages of its two subscribed arrays, and records every command and broadcast a page sends,
// with the text or value the command carries.
#pragma once

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/com/automation.h"
#include "platform/xml/document_object.h"
#include "platform/xml/xml.h"

namespace velmora::pages::fixture {

class FakeOwner final : public IPageCommand {
public:
    struct Call {
        bool broadcast = false;
        std::u16string name;
        uint32_t size1 = 0;
        PageValue data1 = 0;
        uint32_t size2 = 0;
        std::u16string text;  // the text of a command that carries one
        float number = 0.0f;  // the float a "MaxStreamDepth" points to
        std::vector<uint8_t> bytes;  // the record of "Change Units" and "UpdateHistory"
    };

    std::shared_ptr<xml::Document> document = xml::Document::Create();
    com::ComPtr<IXmlDocument> object = xml::MakeDocumentObject(document);
    bool withDocument = true;
    std::vector<std::vector<uint8_t>> results, raws;  // arrays 0 and 1

    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void*) override {
        Record(true, name, size, data, 0);
        if (onBroadcast) onBroadcast(name);
        return 0;
    }
    // Runs at each broadcast, as the other pages take it (they may take a while).
    std::function<void(std::u16string_view)> onBroadcast;
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue,
                    const void*) override {
        Record(false, name, size1, data1, size2);
        return 0;
    }
    HRESULT GetSetupXMLDoc(IUnknown** out) override {
        *out = withDocument ? object.Get() : nullptr;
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
        const auto& list = array == 0 ? results : raws;
        if (array > 1 || index >= list.size()) return E_FAIL;
        *data = static_cast<BYTE*>(CoTaskMemAlloc(list[index].size()));
        std::memcpy(*data, list[index].data(), list[index].size());
        *size = static_cast<uint32_t>(list[index].size());
        return S_OK;
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The names in order, broadcasts marked with a leading "*".
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> out;
        for (const Call& c : Calls()) out.push_back((c.broadcast ? u"*" : u"") + c.name);
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    void Record(bool broadcast, std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2) {
        Call c;
        c.broadcast = broadcast;
        c.name = name;
        c.size1 = size1;
        c.data1 = data1;
        c.size2 = size2;
        if (name == u"SetFolderPath" || name == u"SetFileNamePrefix") {
            const auto* text = PagePointer<const char16_t>(data1);
            if (text) c.text = std::u16string(text);
        } else if (name == u"MaxStreamDepth" && data1) {
            std::memcpy(&c.number, PagePointer<const void>(data1), sizeof(float));
        } else if ((name == u"Change Units" || name == u"UpdateHistory") && data1) {
            const auto* bytes = PagePointer<const uint8_t>(data1);
            c.bytes.assign(bytes, bytes + size1);
        }
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(c));
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace velmora::pages::fixture
