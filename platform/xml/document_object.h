// A document handed across interfaces: the application manager's configuration document reaches
// the pages and the discharge behaviours as an IUnknown* ("GetSetupXMLDoc", "Initialize
// Control"). The component carries a shared Document; whoever holds a reference may use it.
#pragma once

#include <memory>

#include "platform/com/comptr.h"
#include "platform/com/unknown.h"
#include "platform/xml/xml.h"

struct IXmlDocument : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("A97E5802-708C-4A67-B566-3DD4A7086BE5");
    virtual std::shared_ptr<velmora::xml::Document> Document() = 0;

protected:
    ~IXmlDocument() = default;
};

namespace velmora::xml {

// A new component holding `document` (a new empty document when none is given).
com::ComPtr<IXmlDocument> MakeDocumentObject(std::shared_ptr<Document> document = nullptr);
// The document behind an interface pointer; null when it is not a document component.
std::shared_ptr<Document> DocumentOf(IUnknown* object);

}  // namespace velmora::xml
