#include "platform/xml/document_object.h"

#include "platform/com/module.h"

namespace velmora::xml {

namespace {
class DocumentObject final : public com::Object<IXmlDocument> {
public:
    explicit DocumentObject(std::shared_ptr<xml::Document> document) : document_(std::move(document)) {}
    std::shared_ptr<xml::Document> Document() override { return document_; }

private:
    std::shared_ptr<xml::Document> document_;
};
}  // namespace

com::ComPtr<IXmlDocument> MakeDocumentObject(std::shared_ptr<Document> document) {
    if (!document) document = Document::Create();
    auto object = com::MakeObject<DocumentObject>(std::move(document));
    return object ? com::ComPtr<IXmlDocument>(object.Get()) : nullptr;
}

std::shared_ptr<Document> DocumentOf(IUnknown* object) {
    if (!object) return nullptr;
    com::ComPtr<IXmlDocument> document;
    if (FAILED(object->QueryInterface(IXmlDocument::kIID, document.PutVoid())) || !document) return nullptr;
    return document->Document();
}

}  // namespace velmora::xml
