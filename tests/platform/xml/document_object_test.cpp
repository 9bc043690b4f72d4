#include "platform/xml/document_object.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(XmlDocumentObject, CarriesOneSharedDocumentAcrossInterfaces) {
    auto document = xml::Document::Create();
    ASSERT_TRUE(document->Load(u"<Configuration><Recording/></Configuration>"));
    auto object = xml::MakeDocumentObject(document);
    ASSERT_TRUE(object);
    // A receiver that only has IUnknown* finds the same document.
    auto unknown = object.As<IUnknown>();
    EXPECT_EQ(xml::DocumentOf(unknown.Get()), document);
    EXPECT_EQ(xml::DocumentOf(nullptr), nullptr);
    // The document lives as long as a reference does.
    std::weak_ptr<xml::Document> weak = document;
    document.reset();
    EXPECT_FALSE(weak.expired());
    object = nullptr;
    unknown = nullptr;
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(xml::MakeDocumentObject()->Document());
}
