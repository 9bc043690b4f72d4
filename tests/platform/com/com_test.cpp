#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/test_interfaces.h"
#include "tests/support/test_support.h"

using velmora::com::ComPtr;
using velmora::com::CreateInstance;
using velmora::registry::Hive;

namespace {

std::string registrationCommand(const std::string& options) {
    return "VELMORA_ROOT='" + std::string(std::getenv("VELMORA_ROOT")) + "' '" + VELMORA_BIN_DIR +
           "/velmora-regsvr' " + options + " '" + VELMORA_MODULE_DIR + "/ComTestModule.so'";
}

}  // namespace

TEST(ComGuid, ParsesAndFormats) {
    constexpr GUID g = velmora::com::Guid("{393202BD-6667-4C27-929A-5024A5538D35}");
    EXPECT_EQ(g.Data1, 0x393202BDu);
    EXPECT_EQ(g.Data4[7], 0x35);
    EXPECT_EQ(velmora::com::GuidToString(g), u"{393202BD-6667-4C27-929A-5024A5538D35}");
    char16_t buffer[39];
    EXPECT_EQ(StringFromGUID2(g, buffer, 39), 39);
    EXPECT_EQ(StringFromGUID2(g, buffer, 38), 0);

    CLSID parsed;
    EXPECT_EQ(CLSIDFromString(u"{393202bd-6667-4c27-929a-5024a5538d35}", &parsed), S_OK);
    EXPECT_EQ(parsed, g);
    for (const char16_t* bad : {u"{393202BD-6667-4C27-929A-5024A5538D3}", u"{393202BD+6667-4C27-929A-5024A5538D35}",
                                u"{393202BD-6667-4C27-929A-5024A5538DXZ}"})
        EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING);
}

TEST(ComRegistration, CreatesByBothProgIdsOnlyWhileRegistered) {
    velmora::test::TestRoot root(/*withRegistrations=*/false);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"ComTestModule.Widget.1", &clsid), CO_E_CLASSSTRING);

    ASSERT_EQ(velmora::test::RunCommand(registrationCommand("/s")), 0);
    for (const char16_t* progId : {u"ComTestModule.Widget.1", u"ComTestModule.Widget"}) {
        ComPtr<ICounter> counter;
        ASSERT_EQ(CreateInstance(progId, &counter), S_OK);
        int32_t value = 0;
        EXPECT_EQ(counter->Increment(&value), S_OK);
        EXPECT_EQ(value, 1);  // a new object each time
    }
    EXPECT_EQ(velmora::registry::GetString(Hive::ClassesRoot, u"ComTestModule.Widget\\CurVer"),
              std::u16string(u"ComTestModule.Widget.1"));
    EXPECT_EQ(velmora::registry::GetString(Hive::ClassesRoot,
                                           u"CLSID\\{6A1C0F3E-2B7D-4E55-9C1A-0D3F5B7E9A03}\\InprocServer32",
                                           u"ThreadingModel"),
              std::u16string(u"Both"));

    ASSERT_EQ(velmora::test::RunCommand(registrationCommand("/s /u")), 0);
    ComPtr<ICounter> gone;
    EXPECT_EQ(CreateInstance(u"ComTestModule.Widget.1", &gone), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, ICounter::kIID, gone.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(velmora::registry::KeyExists(Hive::ClassesRoot, u"ComTestModule.Widget"));
}

// Several modules in one run: one that cannot be loaded and one without the entry point fail
// (the tool's exit code says so), and the good one between them is registered all the same.
TEST(ComRegistration, ToolReportsModulesItCannotRegisterAndRegistersTheOthers) {
    velmora::test::TestRoot root(false);
    EXPECT_NE(velmora::test::RunCommand("'" + std::string(VELMORA_BIN_DIR) + "/velmora-regsvr' /s /nonexistent.so 2>/dev/null"), 0);
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velmora-regsvr";
    const std::string noEntryPoint = std::string(VELMORA_BIN_DIR) + "/../lib/libVelmoraPlatform.so";
    EXPECT_NE(velmora::test::RunCommand("VELMORA_ROOT='" + std::string(std::getenv("VELMORA_ROOT")) + "' '" + tool +
                                        "' /s /nonexistent.so '" + VELMORA_MODULE_DIR + "/ComTestModule.so' '" +
                                        noEntryPoint + "' 2>/dev/null"),
              0);
    ComPtr<ICounter> counter;
    EXPECT_EQ(CreateInstance(u"ComTestModule.Widget.1", &counter), S_OK);
}

TEST(ComObjects, QueryInterfaceAndErrorInfo) {
    velmora::test::TestRoot root;
    ComPtr<ICounter> counter;
    ASSERT_EQ(CreateInstance(u"ComTestModule.Widget", &counter), S_OK);
    auto unknown = counter.As<IUnknown>();
    ASSERT_TRUE(unknown);
    ComPtr<IClassFactory> notThere;
    EXPECT_EQ(counter->QueryInterface(IID_IClassFactory, notThere.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(notThere);
    auto errorInfo = counter.As<ISupportErrorInfo>();
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(ICounter::kIID), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE);
}

TEST(ComSingleInstance, EveryCreationReturnsTheSameObject) {
    velmora::test::TestRoot root;
    ComPtr<ICounter> first, second;
    ASSERT_EQ(CreateInstance(u"ComTestModule.Singleton.1", &first), S_OK);
    ASSERT_EQ(CreateInstance(u"ComTestModule.Singleton", &second), S_OK);
    EXPECT_EQ(first.As<IUnknown>().Get(), second.As<IUnknown>().Get());
    int32_t a = 0, b = 0;
    first->Increment(&a);
    second->Increment(&b);
    EXPECT_EQ(b, a + 1);
}

TEST(ComSingleInstance, ConcurrentFirstCreationsMakeOneObject) {
    velmora::test::TestRoot root;
    std::vector<std::thread> threads;
    std::vector<ComPtr<ICounter>> objects(8);
    for (auto& o : objects)
        threads.emplace_back([&o] { CreateInstance(u"ComTestModule.Singleton.1", &o); });
    for (auto& t : threads) t.join();
    for (auto& o : objects) {
        ASSERT_TRUE(o);
        EXPECT_EQ(o.Get(), objects[0].Get());
    }
}

TEST(ComSingleInstance, AFailedFirstCreationFailsEveryLaterRequest) {
    velmora::test::TestRoot root;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ComPtr<ICounter> broken;
        EXPECT_EQ(CreateInstance(u"ComTestModule.Broken.1", &broken), E_OUTOFMEMORY) << attempt;
        EXPECT_FALSE(broken);
    }
}

TEST(ComInit, CountsPerThread) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}
