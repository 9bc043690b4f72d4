// Layout records made and given back through the shipped layout schema, as the application
// manager sets the manager up with the setup file's "UILayout.xml".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/managers/core/task_records.h"
#include "tests/managers/screens/ui_manager_fixture.h"

namespace velmora::test {
namespace {

// Gives the manager a layout schema on top of the usual setup. The schema files are copied into a
// "Windows" folder below the test's root, and the manager is then told the bare file name, so the
// copy has to come first.
class ScreensSchemaTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        const auto windows = root_.path() / "Windows";
        std::filesystem::create_directories(windows);
        for (const char* name : {"UILayout.xml", "TabCtrlConfig.xml"})
            std::filesystem::copy_file(SourceDir() / "config" / name, windows / name);
        std::u16string schema = u"UILayout.xml";
        manager_->SetMember(schema.data(), eSCHEMA);
    }

    // Reads the tasks back from the task manager and returns one step of the first task as
    // "name=value" texts, with "?" for a value without a name. A step that does not exist gives an
    // empty list, so the comparison fails instead of indexing past the end.
    std::vector<std::string> SavedValues(size_t step) {
        int count = 0, size = 0;
        com::Variant array;
        EXPECT_EQ(tasks_->GetTasks(&count, &size, array.Get()), S_OK);
        const auto saved = ReadTasks(array.Get(), count, size);
        std::vector<std::string> out;
        if (saved.empty() || saved[0].steps.size() <= step) return out;
        for (const auto& p : saved[0].steps[step].configuration)
            out.push_back(text::ToUtf8(p.name.value_or(u"?")) + "=" + text::ToUtf8(p.value));
        return out;
    }
};

// Returns a null rectangle when the probe, its widget or the host is missing, so the caller's
// comparison fails without a crash.
QRect HostOf(IFakeControlProbe* probe) {
    QWidget* widget = nullptr;
    if (probe) probe->GetWidget(&widget);
    return widget && widget->parentWidget() ? widget->parentWidget()->geometry() : QRect();
}

TEST_F(ScreensSchemaTest, ShippedStepIsPlacedAndTheRestConfiguresTheControl) {
    // The moving-boat project's step: eight layout values, then the control's own configuration.
    StepSpec step = HostedStep(u"Configured", u"Velmora",
                               {u"0", u"0", u"100", u"100", u"0", u"0", u"202", u"205", u"Serial Port COM 1",
                                u"Record Port", u"Playback Port", u"1", u"1", u"", u"10"});
    ASSERT_EQ(Load({TaskSpec{u"UpdateDisplay", u"UIManager", std::nullopt, {step}}}), S_OK);
    auto control = Probe(u"Velmora");
    EXPECT_EQ(HostOf(control.Get()), QRect(0, 0, 240, 268));
    EXPECT_NE(LogOf(control.Get()).find(u"Configure 2052\n"), std::u16string::npos) << text::ToUtf8(LogOf(control.Get()));
    // Of the fifteen values given, the eight layout values come back under the schema's names, and
    // the control's seven are not among them.
    EXPECT_EQ(SavedValues(0), (std::vector<std::string>{"Top=0", "Left=0", "Width=100", "Height=100", "Absolute=0",
                                                        "Style=0", "Menu=202", "Toolbar=205"}));
}

// The values come as top, left, width, height, while QRect takes x first, so 10, 20, 30, 40
// becomes (20, 10, 30, 40). Read as percentages of 240 by 268, the left edge would be 48.
TEST_F(ScreensSchemaTest, AbsoluteLayoutStaysInPixels) {
    StepSpec step = HostedStep(u"Transect", u"Pixels", {u"10", u"20", u"30", u"40", u"1", u"0", u"202", u"205"});
    ASSERT_EQ(Load({TaskSpec{u"UpdateDisplay", u"UIManager", std::nullopt, {step}}}), S_OK);
    EXPECT_EQ(HostOf(Probe(u"Pixels").Get()), QRect(20, 10, 30, 40));
    // A resize of the main window leaves it where it is.
    client_->resize(480, 640);
    EXPECT_EQ(HostOf(Probe(u"Pixels").Get()), QRect(20, 10, 30, 40));
    client_->resize(kClientWidth, kClientHeight);
    // Read after both resizes: the saved values are still the pixels that were given.
    EXPECT_EQ(SavedValues(0), (std::vector<std::string>{"Top=10", "Left=20", "Width=30", "Height=40", "Absolute=1",
                                                        "Style=0", "Menu=202", "Toolbar=205"}));
}

}  // namespace
}  // namespace velmora::test
