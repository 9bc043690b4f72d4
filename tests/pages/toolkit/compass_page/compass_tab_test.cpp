// The Compass page as the controls build it: their factory makes it a child of the tab window with
// its owner set, and the port the control hands through the port role is the one the page's run
// uses.
#include "pages/toolkit/compass_page/compass_tab.h"

#include "tests/pages/toolkit/compass_page/compass_fakes.h"
#include "tests/pages/toolkit/compass_page/compass_page_fixture.h"

namespace velmora::pages {
namespace {

TEST(CompassTab, TheFactoryBuildsThePageWithTheControlsPortRole) {
    test::TestRoot root(false);
    fakes::FakeOwner owner;
    QWidget tab;
    const PageResources resources = fakes::Resources();
    PageContext context;
    context.owner = &owner;
    context.parent = &tab;
    context.resources = &resources;

    for (const uint32_t edition : {0u, 1u}) {
        SCOPED_TRACE(edition);
        context.edition = edition;
        std::unique_ptr<QWidget> made(MakeCompassPage(context));
        auto* page = dynamic_cast<CCompassPage*>(made.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parentWidget(), &tab);
        EXPECT_EQ(page->m_pOwner, &owner);

        auto* role = PageRole<IPortPageRole>(made.get());
        ASSERT_NE(role, nullptr);
        auto port = com::MakeObject<fakes::ResponderPort>();
        const ULONG before = port->References();
        role->SetPort(port.Get());
        EXPECT_TRUE(page->Run().Port().HasPort());
        EXPECT_GT(port->References(), before);  // the page keeps a reference of its own
        role->SetPort(nullptr);
        EXPECT_FALSE(page->Run().Port().HasPort());
        EXPECT_EQ(port->References(), before);
    }

    context.resources = nullptr;  // a control without resources gets no page
    EXPECT_EQ(MakeCompassPage(context), nullptr);
}

}  // namespace
}  // namespace velmora::pages
