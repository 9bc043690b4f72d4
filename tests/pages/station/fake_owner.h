// A stand-in for the section-by-section control as the station code sees it: it hands out a
// configuration document, answers the width recalculation with a chosen discharge, and records
// every command and broadcast it is given, with copies of the records they carry.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pages/station/records/wizard_data.h"
#include "pages/toolkit/records/page_command.h"
#include "pages/toolkit/records/page_records.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/xml/document_object.h"

namespace velmora::pages::station::fakes {

// One flat record serves commands and broadcasts alike. A field that the call's name does not use
// keeps its default, so a width of 0.0 may only mean that no width was carried.
struct OwnerCall {
    std::u16string name;
    uint32_t size1 = 0;
    uint32_t size2 = 0;
    S_HISTORY_RECORD record{};  // "UpdateHistory", "UpdateHistoryWithNewWidthAndDischarge"
    int32_t station = 0;        // "UpdateHistoryWithNewWidthAndDischarge": the station number
    double width = 0.0;         // "ReCalcDischgWithNewWidth"
    S_WIZARD_DATA wizard;       // broadcast "WizardData"
    bool broadcast = false;
};

// The document is shared state: what the station code writes through GetSetupXMLDoc is what a test
// reads back through Config(). Commands and broadcasts go into one list, so their relative order
// can be checked.
class FakeOwner : public IPageCommand {
public:
    explicit FakeOwner(std::u16string_view configuration = u"<Configuration/>")
        : document_(xml::MakeDocumentObject()) {
        if (!configuration.empty()) document_->Document()->Load(configuration);
    }

    // Wraps the live document, not a snapshot, so edits through the result are seen by the code
    // under test. Not to be called after DropDocument, since document_ is dereferenced.
    ConfigXml Config() const { return ConfigXml(document_->Document()); }
    // From here on GetSetupXMLDoc yields null and E_FAIL.
    void DropDocument() { document_ = nullptr; }

    double recalculatedQ = 0.0;  // what "ReCalcDischgWithNewWidth" answers
    std::vector<OwnerCall> calls;

    // Copies in call order, matched on the bare name without the star that Names() adds. The
    // result is empty when nothing matched, so check its size before indexing.
    std::vector<OwnerCall> Calls(std::u16string_view name) const {
        std::vector<OwnerCall> found;
        for (const auto& call : calls)
            if (call.name == name) found.push_back(call);
        return found;
    }
    // The star tells broadcasts from commands: a ResetTransect command followed by a WizardData
    // broadcast reads "ResetTransect", "*WizardData".
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> names;
        for (const auto& call : calls) names.push_back(call.broadcast ? u"*" + call.name : call.name);
        return names;
    }

    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void*) override {
        OwnerCall call;
        call.name = name;
        call.size1 = size;
        call.broadcast = true;
        // Copied during the call, so the test does not depend on the sender's record afterwards.
        // The size is not compared with the record's: the starting edge test expects 4 here.
        if (name == u"WizardData" && data) call.wizard = *PagePointer<const S_WIZARD_DATA>(data);
        calls.push_back(std::move(call));
        return 0;
    }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void*) override {
        OwnerCall call;
        call.name = name;
        call.size1 = size1;
        call.size2 = size2;
        // A record of another size is not copied: the call is still listed, with its size1 and a
        // zeroed record.
        if ((name == u"UpdateHistory" || name == u"UpdateHistoryWithNewWidthAndDischarge") && data1 &&
            size1 == sizeof(S_HISTORY_RECORD))
            std::memcpy(&call.record, PagePointer<const void>(data1), sizeof call.record);
        if (name == u"UpdateHistoryWithNewWidthAndDischarge" && data2)
            std::memcpy(&call.station, PagePointer<const void>(data2), sizeof call.station);
        // The one command that answers: data1 is read as the new width and data2 receives
        // recalculatedQ, so both must point to a double.
        if (name == u"ReCalcDischgWithNewWidth") {
            std::memcpy(&call.width, PagePointer<const void>(data1), sizeof call.width);
            std::memcpy(PagePointer<void>(data2), &recalculatedQ, sizeof recalculatedQ);
        }
        calls.push_back(std::move(call));
        return 0;
    }
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        *document = document_.Get();
        return document_ ? S_OK : E_FAIL;
    }
    // The three message queries report an empty log: outputs are cleared and the result is E_FAIL.
    HRESULT GetMessageCount(uint32_t* count) override {
        *count = 0;
        return E_FAIL;
    }
    HRESULT GetLastMessage(uint32_t* stamp) override {
        *stamp = 0;
        return E_FAIL;
    }
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t* size, BYTE** data) override {
        *size = 0;
        *data = nullptr;
        return E_FAIL;
    }

private:
    com::ComPtr<IXmlDocument> document_;
};

}  // namespace velmora::pages::station::fakes
