// An owner control for page tests: it records every command and broadcast a page sends, answers
// commands as a test scripts them, and holds the set-up document and the two message arrays the
// pages read.
#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pages/toolkit/records/page_command.h"
#include "platform/com/com.h"
#include "platform/text/text.h"
#include "platform/xml/document_object.h"

namespace velmora::pages::test {

// Plays the owner that a page sends its commands to: a test sets the answers and messages first,
// drives the page, then compares what arrived. Each command or broadcast becomes an OwnerCall, and
// the logs are handed out as copies, to compare or to print through Describe. Answers, message
// arrays and both logs share one mutex, so that a page may call from another thread while the test
// reads. Forget empties the logs but leaves the answers and messages as they were set.
struct OwnerCall {
    std::u16string name;
    uint32_t size1 = 0;
    PageValue data1 = 0;
    uint32_t size2 = 0;
    bool operator==(const OwnerCall&) const = default;
};

inline std::string Describe(const std::vector<OwnerCall>& calls) {
    std::string out;
    for (const auto& c : calls) out += text::ToUtf8(c.name) + "(" + std::to_string(c.size1) + "," +
                                       std::to_string(c.size2) + ") ";
    return out;
}

class RecordingOwner final : public IPageCommand {
public:
    RecordingOwner() : document_(xml::MakeDocumentObject()) {}

    // Loads the set-up document; an empty text leaves it empty.
    void LoadDocument(std::u16string_view text) { document_->Document()->Load(text); }
    std::shared_ptr<xml::Document> Document() { return document_->Document(); }
    // The answer of a command (S_OK unless set).
    void Answer(std::u16string name, HRESULT result) {
        std::lock_guard lock(mutex_);
        // Execute looks this up by the exact name; a second answer for the same name replaces the
        // first.
        answers_[std::move(name)] = result;
    }
    // The messages of array 0 (results) and 1 (raw ensembles).
    void SetMessages(uint32_t array, std::vector<std::vector<uint8_t>> messages) {
        std::lock_guard lock(mutex_);
        arrays_[array] = std::move(messages);
    }

    std::vector<OwnerCall> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<OwnerCall> Broadcasts() const {
        std::lock_guard lock(mutex_);
        return broadcasts_;
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        broadcasts_.clear();
    }

    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void*) override {
        std::lock_guard lock(mutex_);
        // A broadcast has a single size, so size2 is stored as 0 and an expected entry must hold 0
        // there too.
        broadcasts_.push_back({std::u16string(name), size, data, 0});
        return 0;
    }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue,
                    const void*) override {
        std::lock_guard lock(mutex_);
        // Logged before the answer is looked up, so a command scripted to fail is recorded as
        // well. The second data value and the pointer are dropped, so a comparison cannot tell
        // calls apart by them.
        calls_.push_back({std::u16string(name), size1, data1, size2});
        const auto it = answers_.find(std::u16string(name));
        return it == answers_.end() ? S_OK : it->second;
    }
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        *document = document_.Get();
        return S_OK;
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
        // The array number is tested first because only 0 and 1 may index arrays_. A refusal
        // leaves the size 0 and the null pointer set just above.
        if (array > 1 || index >= arrays_[array].size()) return E_FAIL;
        // The caller receives its own copy from CoTaskMemAlloc, to be released with CoTaskMemFree.
        // An empty message still asks for one byte, so it comes back as a block of size 0 and not
        // as the null of a refusal.
        const auto& m = arrays_[array][index];
        *data = static_cast<BYTE*>(CoTaskMemAlloc(m.empty() ? 1 : m.size()));
        if (!m.empty()) std::memcpy(*data, m.data(), m.size());
        *size = static_cast<uint32_t>(m.size());
        return S_OK;
    }

private:
    mutable std::mutex mutex_;
    com::ComPtr<IXmlDocument> document_;
    std::map<std::u16string, HRESULT> answers_;
    std::vector<OwnerCall> calls_;
    std::vector<OwnerCall> broadcasts_;
    std::vector<std::vector<uint8_t>> arrays_[2];
};

}  // namespace velmora::pages::test
