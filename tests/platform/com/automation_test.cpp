#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "platform/com/com.h"

using velmora::com::BStr;
using velmora::com::TaskMem;
using velmora::com::Variant;

namespace {

// A byte-array variant over a descriptor that does not own its bytes, as callers build one on
// their stack before copying it.
void describeBytes(std::vector<uint8_t>& bytes, SAFEARRAY& descriptor, VARIANT& v) {
    descriptor = {};
    descriptor.cDims = 1;
    descriptor.fFeatures = FADF_AUTO | FADF_FIXEDSIZE;
    descriptor.cbElements = 1;
    descriptor.pvData = bytes.data();
    descriptor.rgsabound[0] = {static_cast<uint32_t>(bytes.size()), 0};
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = &descriptor;
}

}  // namespace

TEST(ComBstr, RoundTripsTextLengthAndEmbeddedZeros) {
    BStr s(u"Velmora");
    EXPECT_EQ(s.Length(), 7u);
    EXPECT_EQ(SysStringByteLen(s.Get()), 14u);
    EXPECT_EQ(s.Get()[7], u'\0');
    const char16_t withZero[] = {u'a', u'\0', u'b'};
    BStr z(std::u16string_view(withZero, 3));
    EXPECT_EQ(z.Length(), 3u);
    BStr copy = z;
    EXPECT_EQ(copy.View(), z.View());
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR r = SysAllocString(u"x");
    EXPECT_TRUE(SysReAllocString(&r, u"longer text"));
    EXPECT_EQ(SysStringLen(r), 11u);
    SysFreeString(r);
}

TEST(ComTaskMemory, AllocReallocFree) {
    TaskMem<char16_t> text(velmora::com::TaskAllocString(u"abc"));
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string_view(text.Get()), u"abc");
    void* p = CoTaskMemAlloc(0);
    ASSERT_NE(p, nullptr);
    p = CoTaskMemRealloc(p, 4096);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 4096);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
}

TEST(ComVariant, ByteArrayCopyOwnsItsBytesAndClearsWithoutLeak) {
    std::vector<uint8_t> bytes(300);
    std::iota(bytes.begin(), bytes.end(), 0);
    SAFEARRAY descriptor;
    VARIANT borrowed;
    describeBytes(bytes, descriptor, borrowed);

    Variant copy;
    ASSERT_EQ(VariantCopy(copy.Get(), &borrowed), S_OK);
    EXPECT_EQ(copy.Type(), VT_ARRAY | VT_UI1);
    SAFEARRAY* arr = copy.Get()->parray;
    ASSERT_NE(arr, &descriptor);
    EXPECT_EQ(velmora::com::SafeArrayElementCount(arr), 300u);
    int32_t lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(arr, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(arr, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 299);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(arr, &data), S_OK);
    EXPECT_NE(data, bytes.data());
    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(VariantClear(copy.Get()), DISP_E_ARRAYISLOCKED);  // not while it is being read
    SafeArrayUnaccessData(arr);
    bytes.assign(bytes.size(), 0);  // the copy does not share the caller's bytes

    Variant second(copy);  // a copy of a copy
    EXPECT_EQ(VariantClear(copy.Get()), S_OK);
    EXPECT_EQ(copy.Type(), VT_EMPTY);
    ASSERT_EQ(SafeArrayAccessData(second.Get()->parray, &data), S_OK);
    EXPECT_EQ(static_cast<uint8_t*>(data)[299], 299 % 256);
    SafeArrayUnaccessData(second.Get()->parray);
}

TEST(ComVariant, EmptyArrayAndOtherKinds) {
    std::vector<uint8_t> none;
    SAFEARRAY descriptor;
    VARIANT borrowed;
    describeBytes(none, descriptor, borrowed);
    Variant empty;
    ASSERT_EQ(VariantCopy(empty.Get(), &borrowed), S_OK);
    EXPECT_EQ(velmora::com::SafeArrayElementCount(empty.Get()->parray), 0u);

    Variant text;
    text.Get()->vt = VT_BSTR;
    text.Get()->bstrVal = SysAllocString(u"text");
    Variant textCopy(text);
    EXPECT_NE(textCopy.Get()->bstrVal, text.Get()->bstrVal);
    EXPECT_EQ(std::u16string_view(textCopy.Get()->bstrVal), u"text");

    Variant number;
    number.Get()->vt = VT_I4;
    number.Get()->lVal = -7;
    Variant numberCopy(number);
    EXPECT_EQ(numberCopy.Get()->lVal, -7);

    SAFEARRAY* vector = SafeArrayCreateVector(VT_I4, 0, 4);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(vector), 4u);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(vector, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    EXPECT_EQ(SafeArrayDestroy(vector), S_OK);
    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 4), nullptr);  // only plain elements
}
