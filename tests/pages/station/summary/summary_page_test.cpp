// The Summary page on the screen: stations arriving (from a worker too), the totals and the station
// table agreeing with the files, "% Total Q" once the measurement is complete, the newest
// station's new width and discharge, "ClearHistory", one station's detail from the menu, the
// export through the dialog next to a saved summary with the instrument that made the measurement,
// and screenshots with six stations.
#include "pages/station/summary/summary_page.h"
#include "pages/station/summary/summary_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QImage>

#include <fstream>
#include <thread>

#include "link/codec/ensemble_builder.h"
#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/lists/grid_list.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/station/summary/summary_fixture.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/pages/toolkit/fake_owner.h"
#include "tests/pages/toolkit/history/history_fixtures.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

namespace velmora::pages::station {
namespace {

// Gives a page the texts of the controls and the dialogs under a module name shared by both
// fixtures. Whoever calls this must unregister the handle, as each TearDown does, before the next
// test registers the same name.
std::shared_ptr<ui::ResourceModule> Module() {
    auto module = ui::ResourceModule::Register(u"SummaryPageTest");
    AddControlsResources(*module);
    AddDialogResources(*module);
    return module;
}

std::u16string Cell(CGridListCtrl* grid, int row, int column) { return grid->GetItemText(row, column); }
std::u16string ColumnCaption(CGridListCtrl* grid, int column) {
    return grid->model()->headerData(column, Qt::Horizontal).toString().toStdU16String();
}

// How many pixels of a grid cell are pure red (its text when it is drawn in red).
int RedPixels(CGridListCtrl* grid, int row, int column) {
    // GetCellRect fills this in viewport coordinates, which is why the picture is grabbed from the
    // grid's viewport and not from the grid with its header. A cell without a rectangle counts 0,
    // the same as a cell with no red in it.
    QRect rect;
    if (!grid->GetCellRect(row, column, LVIR_BOUNDS, rect)) return 0;
    const QImage image = grid->viewport()->grab(rect).toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pure red (255, 0, 0) counts. White (255, 255, 255) fails on green and blue, and so
            // does an edge pixel blended halfway to white (255, 128, 128), so a thin stroke may
            // count fewer pixels than it covers.
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    return red;
}

// Holds one live page that has its owner, units, site, folder and file prefix before a test sends
// the first station. Tests drive it by command name through Send, or call its menu handlers, then
// let events run and read the grids. Member order matters: page_ is built from module_, and being
// declared last it is destroyed first, before the owner it points to.
class SummaryPage : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.path() / "My Documents" / "Creek");
        page_.m_pOwner = &owner_;
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a page
        // that was not created.
        ASSERT_TRUE(page_.Create(nullptr));
        page_.resize(480, 640);
        page_.show();
        const S_UNITS units = pages::fixture::MetricUnits();
        // The data argument is an address. This one and the three below point to locals of SetUp,
        // so they are good only until it returns.
        Send(u"Change Units", sizeof units, PageData(&units));
        const S_WIZARD_DATA site = fixture::Site();
        Send(u"WizardData", 4, PageData(&site));
        const std::u16string folder = u"\\My Documents\\Creek\\", prefix = u"Creek_";
        Send(u"SetFolderPath", 0, PageData(folder.c_str()));
        Send(u"SetFileNamePrefix", 0, PageData(prefix.c_str()));
        QCoreApplication::processEvents();
    }
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }

    // The result is left to the caller. The tests here ignore it and judge a command by what the
    // page shows or writes afterwards.
    HRESULT Send(std::u16string_view name, uint32_t size1 = 0, PageValue data1 = 0, uint32_t size2 = 0,
                 PageValue data2 = 0) {
        return detail::PageCommandByName::Execute(page_, name, size1, data1, size2, data2, &owner_);
    }
    // The six stations, the last one completing the measurement.
    void AddSix() {
        const auto six = fixture::SixStations();
        // The fourth argument is 1 for the last station (i = 5) and 0 for the five before it. That
        // flag completes the measurement and turns the third column from "% Rated Q" into "% Total
        // Q".
        for (size_t i = 0; i < six.size(); ++i)
            Send(u"UpdateHistory", sizeof six[i], PageData(&six[i]), i + 1 == six.size() ? 1 : 0);
        QCoreApplication::processEvents();
    }
    // Copies the first row's texts, so a result taken before a command can still be compared after
    // it.
    std::array<std::u16string, 4> Totals() {
        return {Cell(page_.TotalsGrid(), 0, 0), Cell(page_.TotalsGrid(), 0, 1), Cell(page_.TotalsGrid(), 0, 2),
                Cell(page_.TotalsGrid(), 0, 3)};
    }

    test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    pages::fixture::FakeOwner owner_;
    CSummaryPage page_{PageResources(module_)};
};

TEST_F(SummaryPage, ShowsTotalsAndStationsAsTheFilesDo) {
    EXPECT_EQ(Totals(), (std::array<std::u16string, 4>{u"0.000", u"0.00", u"0.000", u"0.00"}));
    // Four stations come from the processing thread.
    const auto six = fixture::SixStations();
    // The lambda holds the records by reference, so they must outlive the thread; it is joined
    // before they are used again.
    std::thread processing([&] {
        for (size_t i = 0; i < 4; ++i) Send(u"UpdateHistory", sizeof six[i], PageData(&six[i]));
    });
    // A plain join would block this thread's event loop, and a command that the worker hands over
    // to it could then not finish. Pumping events while waiting lets both sides go on.
    ASSERT_TRUE(ui::test::JoinPumping(processing));
    QCoreApplication::processEvents();
    EXPECT_EQ(page_.StationGrid()->GetItemCount(), 4);
    for (size_t i = 4; i < six.size(); ++i)
        Send(u"UpdateHistory", sizeof six[i], PageData(&six[i]), i + 1 == six.size() ? 1 : 0);
    QCoreApplication::processEvents();

    // The figures agree with each other: 1.400 / 0.475 = 2.947, shown as 2.95.
    EXPECT_EQ(Totals(), (std::array<std::u16string, 4>{u"1.400", u"-6.67", u"0.475", u"2.95"}));
    const auto records = fixture::Pointers(six);
    // Built from the test's own records and not read from the page, so the file's total and the
    // screen's are reached separately.
    const std::string csv = BuildExportCsv(records, pages::fixture::MetricUnits(), fixture::Site());
    // The line end in the searched text closes the number: a file total of 1.4001 would not pass
    // for 1.400.
    EXPECT_NE(csv.find("Total_Q, " + text::ToUtf8(Totals()[0]) + "\r\n"), std::string::npos);

    CGridListCtrl* stations = page_.StationGrid();
    ASSERT_EQ(stations->GetItemCount(), 6);
    EXPECT_TRUE(page_.PercentOfTotal());
    EXPECT_EQ(ColumnCaption(stations, 2), u"% Total Q");
    // Rows count from 0, so row 4 is station 5. It is marked BAD and has no share of the total.
    EXPECT_EQ(Cell(stations, 4, 3), u"BAD");
    EXPECT_EQ(Cell(stations, 4, 2), u"0.00");
    // A share of the measured total: 0.6 of 1.4 is 42.857 percent, rounded to two decimals.
    EXPECT_EQ(Cell(stations, 2, 2), u"42.86");
    EXPECT_EQ(page_.TitleLabel()->m_item.m_strText, u"Summary Data");
}

TEST_F(SummaryPage, NewestStationTakesItsNewWidthAndDischarge) {
    AddSix();
    S_HISTORY_RECORD changed{};
    changed.MeasuredQ = 0.13;
    changed.TotalQ = 0.13;
    changed.StationWidth = 0.7;
    changed.TotalArea = 0.25;
    // The station number travels in the second data argument. Station 5 is no longer the newest
    // and station 7 does not exist, so both must be refused; had either been taken, the total
    // would not be 1.500.
    for (int32_t n : {5, 7, 6}) Send(u"UpdateHistoryWithNewWidthAndDischarge", sizeof changed, PageData(&changed), sizeof n,
                                     PageData(&n));
    QCoreApplication::processEvents();
    // Only station 6 of 6 changed: 1.4 - 0.03 + 0.13.
    EXPECT_EQ(Totals()[0], u"1.500");
    // Row 4 is station 5, whose update was refused; row 5 is station 6, which took the new values.
    EXPECT_EQ(Cell(page_.StationGrid(), 4, 1), u"0.250");
    EXPECT_EQ(Cell(page_.StationGrid(), 5, 5), u"0.25");
}

TEST_F(SummaryPage, ClearHistoryStartsAgain) {
    AddSix();
    // Leaves the station table first. Without this the checks of the view mode and of the two
    // grids' visibility would hold even if the clear did not touch the view.
    page_.OnShowStation(2);
    Send(u"ClearHistory");
    QCoreApplication::processEvents();
    EXPECT_EQ(page_.ViewMode(), 0);
    EXPECT_EQ(page_.History().GetCount(), 0u);
    EXPECT_EQ(page_.StationGrid()->GetItemCount(), 0);
    EXPECT_TRUE(page_.StationGrid()->isVisible());
    EXPECT_FALSE(page_.DetailGrid()->isVisible());
    // The caption falls back as well, so the clear also forgets that the measurement was complete.
    EXPECT_EQ(ColumnCaption(page_.StationGrid(), 2), u"% Rated Q");
    EXPECT_EQ(page_.RatedQ(), 0.0);
    EXPECT_EQ(Totals(), (std::array<std::u16string, 4>{u"0.000", u"0.00", u"0.000", u"0.00"}));
}

TEST_F(SummaryPage, ShowsOneStationsDetail) {
    AddSix();
    // Stations are named by number from 1 here, unlike grid rows: 2 gives the title "Station 002
    // Summary".
    page_.OnShowStation(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(page_.ViewMode(), 1);
    EXPECT_FALSE(page_.StationGrid()->isVisible());
    CGridListCtrl* detail = page_.DetailGrid();
    ASSERT_TRUE(detail->isVisible());
    EXPECT_EQ(page_.TitleLabel()->m_item.m_strText, u"Station 002 Summary");
    EXPECT_EQ(Cell(detail, 0, 0), u"Accum Q");
    // The blank at the end belongs to the cell's text; the comparison is exact.
    EXPECT_EQ(Cell(detail, 0, 1), u"1.070 ");
    EXPECT_EQ(Cell(detail, 8, 2), u"m\u00B2");
    // A flow direction spread above 20 degrees shows in red; another station's does not.
    EXPECT_GT(RedPixels(detail, 10, 1), 0);
    // The same grid shows every station's detail, so the red of the last one has to be taken off
    // again, not just left unset.
    page_.OnShowStation(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(RedPixels(detail, 10, 1), 0);
    page_.OnShowStation(2);
    // English units arrive: the units column follows at the next paint.
    const S_UNITS feet = pages::fixture::EnglishUnits();
    Send(u"Change Units", sizeof feet, PageData(&feet));
    // Paints at once instead of waiting for a paint event, since the unit texts are brought up to
    // date while painting.
    page_.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Cell(detail, 8, 2), u"ft\u00B2");
    EXPECT_EQ(Cell(detail, 3, 2), u"ft/s");
    page_.OnSummary();
    EXPECT_TRUE(page_.StationGrid()->isVisible());
}

TEST_F(SummaryPage, ExportBesideASavedSummaryTakesTheNextNumber) {
    AddSix();
    std::vector<std::u16string> proposed;
    // Accepts each save dialog with the name it proposes and notes that name. The responder refers
    // to a local of this test, so the previous one must be put back before the test ends.
    const auto previous = ui::SetDialogResponder([&](QDialog& dialog) {
        // A cast to a reference throws if any other kind of dialog opens, so an unexpected one
        // cannot be accepted unnoticed.
        proposed.push_back(dynamic_cast<CFileSaveDialog&>(dialog).m_strFile);
        return static_cast<int>(QDialog::Accepted);
    });
    // The ready Yes lets the run go on if a box appears, but each box seen is still reported as a
    // failure below.
    ui::ScriptedMessageBoxes boxes{ui::IDYES};
    page_.OnSaveSummary();
    page_.OnExportSummary();
    ui::SetDialogResponder(previous);
    for (const auto& box : boxes.Seen()) ADD_FAILURE() << text::ToUtf8(box.caption) << ": " << text::ToUtf8(box.text);
    // The number is shared across file types: 000 is taken by the saved .xml, so the .csv is
    // offered 001 although no 000 .csv exists.
    EXPECT_EQ(proposed, (std::vector<std::u16string>{u"Creek_Sum_000.xml", u"Creek_Sum_001.csv"}));
    const auto sum = fs::ReadFile(fs::MapDevicePath(u"\\My Documents\\Creek\\Creek_Sum_000.xml").path);
    ASSERT_TRUE(sum);
    EXPECT_NE(sum->find("<Station_005>"), std::string::npos);
    EXPECT_NE(sum->find("<Total_Q>1.400</Total_Q>"), std::string::npos);
    // The export took number 001 for both of its files; the summary is as it was saved.
    EXPECT_TRUE(fs::ReadFile(fs::MapDevicePath(u"\\My Documents\\Creek\\Creek_Sum_001.csv").path));
    const auto exported = fs::ReadFile(fs::MapDevicePath(u"\\My Documents\\Creek\\Creek_Sum_001.xml").path);
    ASSERT_TRUE(exported);
    EXPECT_NE(exported->find("<XmlRoot>"), std::string::npos);
    EXPECT_EQ(fs::ReadFile(fs::MapDevicePath(u"\\My Documents\\Creek\\Creek_Sum_000.xml").path), sum);
}

// The summary and the export name the measurement whose rows they write: its number (the one its
// files carry) and its first note, as its own configuration copy gives them, whatever site record
// the pages were sent last (the wizard's number, or after a replay the next free one). A copy that
// is not there leaves the site's.
TEST_F(SummaryPage, TheFilesNameTheMeasurementOfTheirRows) {
    const auto put = [&](const char* name, const std::string& xml) {
        const auto path = root_.path() / "My Documents" / "Project Files" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << xml;
    };
    // The expected number is 9, the current one, so taking the next one (10) would show. The
    // second note must stay out of the comments.
    put("Creek_009w.xml",
        "<Configuration><Recording><Filename_Prefix>Creek_</Filename_Prefix>"
        "<Current_Transect_Number>9</Current_Transect_Number><Next_Transect_Number>10</Next_Transect_Number>"
        "</Recording><Notes><Note_0>[06/14/2026 10:05 AM]\nGauge 1.30</Note_0><Note_1>later</Note_1></Notes>"
        "</Configuration>");
    // The name carries no number, so 12 can come only from the content. There are no notes, which
    // must give an empty comment and not the site's.
    put("Renamed.xml",
        "<Configuration><Recording><Filename_Prefix>Creek_</Filename_Prefix>"
        "<Current_Transect_Number>12</Current_Transect_Number></Recording></Configuration>");
    // The last case names a copy that is not written above, so its number and comment are the site
    // record's. In the first, the note's bare line feed is expected as a carriage return and line
    // feed; the former is written as a reference because an XML reader would otherwise drop it.
    const struct {
        const char16_t* copy;
        const char* number;
        const char* comments;  // as the export's XML writes them (a carriage return as a reference)
    } cases[] = {
        {u"\\My Documents\\Project Files\\Creek_009w.xml", "9", "[06/14/2026 10:05 AM]&#13;\nGauge 1.30"},
        {u"\\My Documents\\Project Files\\Renamed.xml", "12", ""},
        {u"\\My Documents\\Project Files\\Creek_004w.xml", "4", "Wind from the west.&#13;\nGauge read 1.25."},
    };
    std::vector<std::u16string> names;
    const auto previous = ui::SetDialogResponder([&](QDialog& dialog) {
        names.push_back(dynamic_cast<CFileSaveDialog&>(dialog).m_strFile);
        return static_cast<int>(QDialog::Accepted);
    });
    ui::ScriptedMessageBoxes boxes;
    // A file that is not there reads as empty, so the search in it fails with a message instead of
    // the test stopping.
    const auto read = [](const std::u16string& name) {
        return fs::ReadFile(fs::MapDevicePath(u"\\My Documents\\Creek\\" + name).path).value_or("");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.copy));
        // Removes the rows of the case before, whose records name another copy. The site record's
        // number and comment must survive this, as the last case relies on them.
        Send(u"ClearHistory");
        auto six = fixture::SixStations();
        for (size_t i = 0; i < six.size(); ++i) {
            SetRecordText(six[i].ConfigFile, c.copy);
            Send(u"UpdateHistory", sizeof six[i], PageData(&six[i]), i + 1 == six.size() ? 1 : 0);
        }
        QCoreApplication::processEvents();
        page_.OnSaveSummary();
        page_.OnExportSummary();
        // Guards the index below: with fewer than two names, the unsigned subtraction would wrap
        // around.
        ASSERT_GE(names.size(), 2u);
        const std::string number(c.number), comments(c.comments);
        // Names pile up over the cases, two for each: the summary's, then the export's. The first
        // case gets 000 and 001, the second 002 and 003, so the files are found by the names
        // proposed.
        EXPECT_NE(read(names[names.size() - 2]).find("<Meas_No>" + number + "</Meas_No>"), std::string::npos);
        const std::u16string csv = names.back();
        EXPECT_NE(read(csv).find("\r\nMeas_No, " + number + "\r\n"), std::string::npos) << read(csv);
        // Swaps the four characters of ".csv" for ".xml": Creek_Sum_001.csv leads to
        // Creek_Sum_001.xml.
        const std::string exported = read(csv.substr(0, csv.size() - 4) + u".xml");
        EXPECT_NE(exported.find("<Meas_No>" + number + "</Meas_No>"), std::string::npos) << exported;
        const std::string comment = comments.empty() ? "<Comments/>" : "<Comments>" + comments + "</Comments>";
        EXPECT_NE(exported.find(comment), std::string::npos) << exported;
    }
    ui::SetDialogResponder(previous);
    for (const auto& box : boxes.Seen()) ADD_FAILURE() << text::ToUtf8(box.caption) << ": " << text::ToUtf8(box.text);
}

// The export names the instrument that made the measurement, from the fixed leader of the
// measurement's raw data file: the control's store, which the export took it from, is emptied after
// every station, and a measurement just taken was exported as "firmware 0.00, 0.1 MHz".
TEST_F(SummaryPage, TheExportNamesTheInstrumentThatMadeTheMeasurement) {
    EnsembleSpec spec;
    spec.firmwareVersion = 10;
    spec.firmwareRevision = 16;
    spec.frequencyCode = 4;
    const auto raw = fs::MapDevicePath(u"\\My Documents\\Project Files\\Creek_004r.000").path;
    std::filesystem::create_directories(raw.parent_path());
    {
        // The stream's own block closes the file, so all its bytes are written before the export
        // reads it.
        std::ofstream file(raw, std::ios::binary);
        for (uint32_t n = 1; n <= 3; ++n) {
            spec.number = n;
            const auto bytes = BuildEnsemble(spec);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    // With nothing in the store, the 10.16 expected below can come only from the raw data file.
    ASSERT_TRUE(owner_.raws.empty());  // the store as "Clear Memory" left it
    AddSix();
    ui::ScriptedMessageBoxes boxes;
    // Exports under the name proposed (Creek_Sum_<n>); the XML file written.
    const auto exportAs = [&](const char16_t* name) {
        const auto previous = ui::SetDialogResponder([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
        page_.OnExportSummary();
        ui::SetDialogResponder(previous);
        return fs::ReadFile(fs::MapDevicePath(u"\\My Documents\\Creek\\" + std::u16string(name)).path).value_or("");
    };
    const std::string exported = exportAs(u"Creek_Sum_000.xml");
    EXPECT_NE(exported.find("<Firmware_Version>10.16</Firmware_Version>"), std::string::npos) << exported;
    EXPECT_NE(exported.find("<System_Frequency>1.2</System_Frequency>"), std::string::npos) << exported;

    // A measurement whose raw data file is gone: the store's newest ensemble, when it holds one.
    std::filesystem::remove(raw);
    // Revision 5 must read as 31.05, padded to two digits, which 10.16 could not show. The
    // frequency code stays 4, yet 2.0 is expected instead of 1.2: the code's meaning depends on
    // the firmware version.
    spec.firmwareVersion = 31;
    spec.firmwareRevision = 5;
    owner_.results.push_back(std::vector<uint8_t>(8));
    owner_.raws.push_back(BuildEnsemble(spec));
    const std::string second = exportAs(u"Creek_Sum_001.xml");
    EXPECT_NE(second.find("<Firmware_Version>31.05</Firmware_Version>"), std::string::npos) << second;
    EXPECT_NE(second.find("<System_Frequency>2.0</System_Frequency>"), std::string::npos) << second;
    for (const auto& box : boxes.Seen()) ADD_FAILURE() << text::ToUtf8(box.caption) << ": " << text::ToUtf8(box.text);
}

// Has no page of its own: the test builds it as a local, so it is gone before TearDown unregisters
// the module.
class SummaryOnAScreen : public ::testing::TestWithParam<QSize> {
protected:
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }
    test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    pages::fixture::FakeOwner owner_;
};

TEST_P(SummaryOnAScreen, SixStationsFitAndTheirTextsAreReadable) {
    CSummaryPage page{PageResources(module_)};
    page.m_pOwner = &owner_;
    ASSERT_TRUE(page.Create(nullptr));
    page.resize(views::Fill(page, GetParam()));
    page.show();
    const S_UNITS units = pages::fixture::MetricUnits();
    detail::PageCommandByName::Execute(page, u"Change Units", sizeof units, PageData(&units), 0, 0, &owner_);
    const S_WIZARD_DATA site = fixture::Site();
    detail::PageCommandByName::Execute(page, u"WizardData", 4, PageData(&site), 0, 0, &owner_);
    const auto six = fixture::SixStations();
    // No station is sent with the completing flag, so these pictures show a measurement still
    // under way.
    for (const S_HISTORY_RECORD& r : six)
        detail::PageCommandByName::Execute(page, u"UpdateHistory", sizeof r, PageData(&r), 0, 0, &owner_);
    QCoreApplication::processEvents();

    // Direct children only, because geometry() is relative to the parent and can be compared with
    // the page's rectangle for these alone. Hidden ones, such as the detail grid at this point,
    // are passed over.
    for (QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            EXPECT_TRUE(page.rect().contains(child->geometry())) << ui::ControlId(child);
        }
    }
    const int touch = ui::PageMetrics(1.0, ui::ScreenFacts::Of(&page)).MinimumTouchTarget();
    EXPECT_GE(page.MeasurementButton()->height(), touch);
    // The first station's cell must lie wholly inside the viewport, so a row can be read without
    // scrolling even on the smallest screen.
    QRect first;
    ASSERT_TRUE(page.StationGrid()->GetCellRect(0, 1, LVIR_BOUNDS, first));
    EXPECT_TRUE(page.StationGrid()->viewport()->rect().contains(first));
    views::Save(page, "summary-stations", GetParam());
    page.OnShowStation(2);
    QCoreApplication::processEvents();
    views::Save(page, "summary-detail", GetParam());
}

// Runs the test once for each entry of views::kScreens.
INSTANTIATE_TEST_SUITE_P(Screens, SummaryOnAScreen, views::kScreens, views::ScreenName);

}  // namespace
}  // namespace velmora::pages::station
