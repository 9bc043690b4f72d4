// The page base and the owner's side of the page command interface: broadcasts reach the other
// pages in tab order, the page defaults answer E_FAIL with null outputs, the owner's message reads
// refuse what they cannot serve without writing, and the page background paints only once it has
// a colour.
#include "pages/toolkit/page/tab_page.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <string>
#include <vector>

#include "framework/store/memory_manager.h"
#include "pages/toolkit/page/page_owner.h"
#include "platform/com/automation.h"
#include "platform/ui/drawing.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

// What the pages heard: which page, which command, from whom.
struct Heard {
    std::u16string page;
    std::u16string command;
    const void* sender;
    bool operator==(const Heard&) const = default;
};

class FakePage : public CTabPage {
public:
    FakePage(std::u16string name, std::vector<Heard>& log) : m_name(std::move(name)), m_log(log) {
        for (const char16_t* command : {u"Clear Screen", u"Change Ruler"}) {
            detail::PageTableByName::OnGui(m_commands, command, [this, command](const PageCall& call) {
                m_log.push_back({m_name, command, call.sender});
                return S_OK;
            });
        }
    }
    using CTabPage::BroadcastToPages;
    using CTabPage::SendToOwner;
    bool m_initFails = false;
    int m_inits = 0;

protected:
    bool OnInitDialog() override {
        ++m_inits;
        return !m_initFails;
    }

private:
    std::u16string m_name;
    std::vector<Heard>& m_log;
};

// An owner control as far as its pages see it: broadcasts over its tab view, commands logged.
class FakeOwner : public IPageCommand {
public:
    std::vector<IPageCommand*> m_tabs;
    std::vector<Heard> m_commands;

    HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) override {
        return BroadcastToPages(m_tabs, name, size, data, sender);
    }
    HRESULT Execute(std::u16string_view name, uint32_t, PageValue, uint32_t, PageValue, const void* sender) override {
        m_commands.push_back({u"owner", std::u16string(name), sender});
        return S_OK;
    }
    HRESULT GetSetupXMLDoc(IUnknown**) override { return E_FAIL; }
    HRESULT GetMessageCount(uint32_t*) override { return E_FAIL; }
    HRESULT GetLastMessage(uint32_t*) override { return E_FAIL; }
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t*, BYTE**) override { return E_FAIL; }
};

struct ThreePages {
    std::vector<Heard> log;
    FakeOwner owner;
    FakePage setup{u"Setup", log}, data{u"Data", log}, expert{u"Expert", log};
    ThreePages() {
        // An empty slot in the middle of the tab view, as when a page could not be created.
        owner.m_tabs = {&setup, nullptr, &data, &expert};
        for (FakePage* page : {&setup, &data, &expert}) page->m_pOwner = &owner;
    }
};

TEST(PageBroadcast, ReachesEveryOtherPageOnceInTabOrderAndNeverItsSender) {
    ThreePages pages;
    EXPECT_EQ(pages.data.BroadcastToPages(kClearScreen), S_OK);
    const void* sender = pages.data.Sender();
    EXPECT_EQ(pages.log, (std::vector<Heard>{{u"Setup", u"Clear Screen", sender}, {u"Expert", u"Clear Screen", sender}}));

    // A page that names its own object rather than its page command part hears itself too.
    pages.log.clear();
    EXPECT_EQ(pages.owner.Broadcast(u"Change Ruler", 7, 0, &pages.expert), S_OK);
    ASSERT_NE(static_cast<const void*>(&pages.expert), pages.expert.Sender());
    EXPECT_EQ(pages.log.size(), 3u);
    EXPECT_EQ(pages.log.back().page, u"Expert");

    // A page never forwards a broadcast it is given.
    pages.log.clear();
    EXPECT_EQ(detail::PageCommandByName::Broadcast(pages.setup, u"Clear Screen", 0, 0, nullptr), S_OK);
    EXPECT_TRUE(pages.log.empty());
}

// A broadcast name no page hears as a notice is a misspelling: it reaches no page and is told
// once, however often it is sent.
TEST(PageBroadcast, AMisspeltNameReachesNoPageAndIsReportedOnce) {
    velmora::test::FakeErrorManager errors;
    ThreePages pages;
    constexpr PageCommand<payload::Nothing> kMisspelt{u"Clear Screan"};
    EXPECT_EQ(pages.data.BroadcastToPages(kMisspelt), E_NOTIMPL);
    EXPECT_EQ(pages.owner.Broadcast(u"Clear Screan", 0, 0, nullptr), E_NOTIMPL);
    EXPECT_TRUE(pages.log.empty());
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, u"unknown page command \"Clear Screan\" (Failed in method Execute())");
    EXPECT_EQ(reports[0].hr, E_NOTIMPL);
}

TEST(PageBroadcast, APageSendsToItsOwnerAsItselfAndWithoutAnOwnerSendsNothing) {
    ThreePages pages;
    EXPECT_EQ(pages.setup.SendToOwner(kSendBreak, 4, 0, 12), S_OK);
    EXPECT_EQ(pages.owner.m_commands, (std::vector<Heard>{{u"owner", u"SendBreak", pages.setup.Sender()}}));

    std::vector<Heard> log;
    FakePage orphan(u"Orphan", log);
    EXPECT_EQ(orphan.SendToOwner(kSendBreak, 4), E_FAIL);
    EXPECT_EQ(orphan.BroadcastToPages(kClearScreen), E_FAIL);
    EXPECT_TRUE(log.empty());
}

TEST(PageDefaults, ThePagesReadsAnswerEFailWithNullOutputs) {
    std::vector<Heard> log;
    FakePage page(u"Page", log);
    uint32_t size = 77;
    BYTE junk = 0;
    BYTE* data = &junk;
    EXPECT_EQ(page.GetMessage(0, 0, &size, &data), E_FAIL);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);  // a caller that tests only the result never frees anything
    IUnknown* document = reinterpret_cast<IUnknown*>(&junk);
    EXPECT_EQ(page.GetSetupXMLDoc(&document), E_FAIL);
    EXPECT_EQ(document, nullptr);
    uint32_t count = 5, time = 5;
    EXPECT_EQ(page.GetMessageCount(&count), E_FAIL);
    EXPECT_EQ(page.GetLastMessage(&time), E_FAIL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(time, 0u);
    // Null out-parameters are not written through.
    EXPECT_EQ(page.GetMessage(1, 2, nullptr, nullptr), E_FAIL);
}

// A notice the page has nothing to do with passes; any other name it does not hold is told.
TEST(PageDefaults, ExecuteRunsThePagesCommandsByExactNameAndReportsOthers) {
    velmora::test::FakeErrorManager errors;
    std::vector<Heard> log;
    FakePage page(u"Page", log);
    EXPECT_EQ(detail::PageCommandByName::Execute(page, u"Clear Screen", 0, 0, 0, 0, nullptr), S_OK);
    EXPECT_EQ(detail::PageCommandByName::Execute(page, u"UpdatePage", 0, 0, 0, 0, nullptr), S_OK);
    EXPECT_EQ(detail::PageCommandByName::Execute(page, u"clear screen", 0, 0, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(detail::PageCommandByName::Execute(page, u"Unknown", 0, 0, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(errors.Reports().size(), 2u);
}

TEST(PageCreate, BuildsTheControlsOnceAsAChildAndRefusesAPageThatCannotBeMade) {
    QWidget tabView;
    std::vector<Heard> log;
    FakePage page(u"Page", log);
    EXPECT_TRUE(page.isWindow());
    EXPECT_TRUE(page.Create(&tabView));
    EXPECT_TRUE(page.Create(&tabView));
    EXPECT_EQ(page.m_inits, 1);
    EXPECT_EQ(page.parentWidget(), &tabView);
    EXPECT_FALSE(page.isWindow());

    FakePage broken(u"Compass", log);
    broken.m_initFails = true;
    EXPECT_FALSE(broken.Create(&tabView));
    EXPECT_FALSE(broken.IsCreated());
}

// --- The owner's message reads ------------------------------------------------------------------

class OwnerMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.CreateMessageArray(u"List", m_first.c_str(), 10));
        ASSERT_TRUE(m_store.CreateMessageArray(u"List", m_second.c_str(), 10));
        const BYTE result[] = {1, 2, 3, 4, 5};
        m_store.AddMessage(m_first.c_str(), store::MakeMessage(result, 5, 1000).release());
        m_store.AddMessage(m_first.c_str(), store::MakeMessage(result + 1, 3, 1001).release());
        m_store.AddMessage(m_second.c_str(), store::MakeMessage(result, 2, 2000).release());
    }
    void TearDown() override {
        m_store.DestroyMessageArray(m_first.c_str());
        m_store.DestroyMessageArray(m_second.c_str());
    }
    CMemoryManager m_store;
    const std::u16string m_first = u"TabPageTest.Results." + Unique();
    const std::u16string m_second = u"TabPageTest.Raw." + Unique();

private:
    static std::u16string Unique() {
        static int n = 0;
        const std::string s = std::to_string(++n);
        return std::u16string(s.begin(), s.end());
    }
};

TEST_F(OwnerMessages, ACopyOfTheMessageComesFromTheTaskAllocator) {
    uint32_t size = 0;
    BYTE* data = nullptr;
    ASSERT_EQ(OwnerMessage(&m_store, m_first, m_second, 0, 1, &size, &data), S_OK);
    EXPECT_EQ(std::vector<BYTE>(data, data + size), (std::vector<BYTE>{2, 3, 4}));
    CoTaskMemFree(data);
    ASSERT_EQ(OwnerMessage(&m_store, m_first, m_second, 1, 0, &size, &data), S_OK);
    EXPECT_EQ(size, 2u);
    CoTaskMemFree(data);

    uint32_t count = 0, time = 0;
    EXPECT_EQ(OwnerMessageCount(&m_store, m_first, &count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(OwnerLastMessage(&m_store, m_first, &time), S_OK);
    EXPECT_EQ(time, 1001u);
}

TEST_F(OwnerMessages, WhatCannotBeServedAnswersEFailAndWritesNothing) {
    BYTE junk = 0;
    struct Case {
        const char* what;
        uint32_t array, index;
        std::u16string_view first, second;
    };
    const Case cases[] = {
        {"array 2", 2, 0, m_first, m_second},
        {"array 2 with nothing named", 2, 0, u"", u""},
        {"array 0 without a name", 0, 0, u"", m_second},
        {"array 1 without a name", 1, 0, m_first, u""},
        {"a missing message", 0, 2, m_first, m_second},
        {"an array the store does not hold", 0, 0, u"TabPageTest.Nowhere", m_second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t size = 77;
        BYTE* data = &junk;
        EXPECT_EQ(OwnerMessage(&m_store, c.first, c.second, c.array, c.index, &size, &data), E_FAIL);
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(data, &junk);
    }
    // Array 2 is refused before the store is asked: there need not be a store at all.
    uint32_t size = 77;
    BYTE* data = &junk;
    EXPECT_EQ(OwnerMessage(nullptr, m_first, m_second, 2, 0, &size, &data), E_FAIL);

    uint32_t count = 9, time = 9;
    EXPECT_EQ(OwnerMessageCount(&m_store, u"", &count), E_FAIL);
    EXPECT_EQ(OwnerLastMessage(&m_store, u"", &time), E_FAIL);
    m_store.EmptyMessageArray(m_first.c_str());
    EXPECT_EQ(OwnerLastMessage(&m_store, m_first, &time), E_FAIL);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(time, 9u);
}

// --- The page background ---------------------------------------------------------------------------

TEST(PageBackground, PaintsNothingBeforeAColourAndOnlyTheLastColourAfter) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    CPageBackground background;
    {
        QPainter painter(&image);
        EXPECT_EQ(background.Paint(painter, image.rect()), 0);  // the default erase runs
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));

    EXPECT_EQ(background.SetColor(ui::MakeColorRef(255, 0, 0)), 1);
    EXPECT_EQ(background.SetColor(ui::MakeColorRef(0, 0, 160)), 1);
    EXPECT_EQ(background.m_nKind, 1);
    ASSERT_TRUE(background.m_hBrush.has_value());  // one brush, of the last colour
    EXPECT_EQ(background.m_hBrush->color(), QColor(0, 0, 160));
    {
        QPainter painter(&image);
        EXPECT_EQ(background.Paint(painter, QRect(0, 0, 10, 10)), 1);
    }
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 160));
    EXPECT_EQ(image.pixelColor(15, 5), QColor(Qt::white));
}

class ColouredPage : public CTabPage {
public:
    void SetBackground(uint32_t color) { m_background.SetColor(color); }
};

TEST(PageBackground, APageShowsItsColourOrElseThePalettesWindowColour) {
    ColouredPage page;
    page.resize(60, 40);
    const QColor window = page.palette().color(QPalette::Window);
    EXPECT_EQ(page.grab().toImage().pixelColor(30, 20), window);
    page.SetBackground(ui::MakeColorRef(0, 128, 0));
    EXPECT_EQ(page.grab().toImage().pixelColor(30, 20), QColor(0, 128, 0));
}

}  // namespace
}  // namespace velmora::pages
