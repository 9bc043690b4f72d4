// The serial settings dialog: what it selects from the stored record, what OK gives back, and the
// driver's ShowDialog around it (Cancel leaves the port closed and fails).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "link/serial/settings_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/dialog_exits.h"
#include "tests/support/test_support.h"

namespace velmora::link {
namespace {

QComboBox* ListOf(CSerialPortDlg& dialog, int id) { return ui::FindControl<QComboBox>(&dialog, id); }

PortProbe Present(std::initializer_list<int> numbers) {
    std::vector<int> list(numbers);
    return [list](int n) { return std::find(list.begin(), list.end(), n) != list.end(); };
}

TEST(SerialSettingsDialog, ShowsTheStoredRecordAndOkGivesItBack) {
    struct Case {
        SerialDialogFields stored;
        std::vector<int> present;
        QString port, baud, parity, stop;
        std::vector<int> unselectable;
        SerialDialogFields ok;
    };
    const Case cases[] = {
        {{5, 9600, 2, 8, 1}, {2, 5, 7}, "COM 5", "9600", "Odd", "2", {}, {5, 9600, 2, 8, 1}},
        {{1, 115200, 1, 8, 0}, {1}, "COM 1", "115200", "Even", "1", {}, {1, 115200, 1, 8, 0}},
        // A stored port that is not present: the first entry, which OK then takes.
        {{9, 9600, 0, 8, 0}, {2, 5}, "COM 2", "9600", "None", "1", {}, {2, 9600, 0, 8, 0}},
        // A rate off the list shows 9600 and stays as it was.
        {{3, 14400, 0, 8, 0}, {3}, "COM 3", "9600", "None", "1", {}, {3, 14400, 0, 8, 0}},
        // Codes outside their lists and no port at all: nothing selected there, values kept.
        {{4, 9600, 7, 8, 3}, {}, "", "9600", "", "", {kIdcPortList, kIdcParityList, kIdcStopBitsList}, {4, 9600, 7, 8, 3}},
    };
    for (const Case& c : cases) {
        CSerialPortDlg dialog(c.stored, [&](int n) { return std::find(c.present.begin(), c.present.end(), n) != c.present.end(); });
        EXPECT_EQ(dialog.windowTitle(), "Serial Communication Settings");
        EXPECT_EQ(ListOf(dialog, kIdcPortList)->currentText(), c.port);
        EXPECT_EQ(ListOf(dialog, kIdcBaudList)->currentText(), c.baud);
        EXPECT_EQ(ListOf(dialog, kIdcDataBitsList)->currentText(), "8");
        EXPECT_EQ(ListOf(dialog, kIdcParityList)->currentText(), c.parity);
        EXPECT_EQ(ListOf(dialog, kIdcStopBitsList)->currentText(), c.stop);
        EXPECT_EQ(dialog.Unselectable(), c.unselectable);
        const auto f = dialog.Fields();
        EXPECT_EQ(f.port, c.ok.port);
        EXPECT_EQ(f.baudRate, c.ok.baudRate);
        EXPECT_EQ(f.parity, c.ok.parity);
        EXPECT_EQ(f.dataBits, c.ok.dataBits);
        EXPECT_EQ(f.stopBits, c.ok.stopBits);
        EXPECT_EQ(ListOf(dialog, kIdcPortList)->count(), static_cast<int>(c.present.size()));
    }
}

TEST(SerialSettingsDialog, TheOperatorsChoicesReplaceTheStoredValues) {
    CSerialPortDlg dialog({3, 14400, 0, 8, 0}, Present({3, 8}));
    ListOf(dialog, kIdcPortList)->setCurrentIndex(1);
    QComboBox* bauds = ListOf(dialog, kIdcBaudList);
    bauds->setCurrentIndex(7);
    emit bauds->activated(7);
    ListOf(dialog, kIdcParityList)->setCurrentIndex(4);
    ListOf(dialog, kIdcStopBitsList)->setCurrentIndex(1);
    const auto f = dialog.Fields();
    EXPECT_EQ(f.port, 8u);
    EXPECT_EQ(f.baudRate, 57600u);
    EXPECT_EQ(f.parity, 4u);
    EXPECT_EQ(f.stopBits, 1u);
}

TEST(SerialSettingsDialog, ShowDialogCancelLeavesThePortClosedAndOkStoresTheChoice) {
    test::TestRoot root(false);
    auto port = com::MakeObject<CSerialPort>();
    port->SetSettingsDialog(&RunSerialSettingsDialog);
    S_SERIAL_PORT_CONFIG config{1, 14400, 0, 8, 0, 5, 0};
    port->SetConfiguration(sizeof config, reinterpret_cast<BYTE*>(&config), 0);

    auto previous = ui::SetDialogResponder([](QDialog&) { return 0; });
    EXPECT_EQ(port->ShowDialog(0), E_FAIL);

    ui::SetDialogResponder([](QDialog& dialog) {
        auto* parity = ui::FindControl<QComboBox>(&dialog, kIdcParityList);
        parity->setCurrentIndex(2);
        return 1;
    });
    EXPECT_EQ(port->ShowDialog(0), S_OK);
    ui::SetDialogResponder(previous);

    LONG size = 0;
    BYTE* data = nullptr;
    ASSERT_EQ(port->GetConfiguration(&size, &data), S_OK);
    S_SERIAL_PORT_CONFIG stored{};
    std::memcpy(&stored, data, sizeof stored);
    CoTaskMemFree(data);
    EXPECT_EQ(uint32_t{stored.m_dwParity}, 2u);
    EXPECT_EQ(uint32_t{stored.m_dwBaudRate}, 14400u);   // not chosen: kept
    EXPECT_EQ(uint32_t{stored.m_dwFlowControl}, 5u);    // not in the dialog: kept
    port->Close();
}

// Left without OK in its own modal loop (Cancel, Escape, the window's close), the dialog ends at
// once with 0: the driver keeps the stored settings.
TEST(SerialSettingsDialog, CancelEscapeAndCloseEndItWithoutItsAnswer) {
    for (const ui::test::Leave how : ui::test::kEveryLeave) {
        SCOPED_TRACE(ui::test::NameOf(how));
        CSerialPortDlg dialog({5, 9600, 2, 8, 1}, Present({2, 5}));
        const auto outcome =
            ui::test::ExecAndLeave(dialog, how, [&] { return ui::FindControl<QPushButton>(&dialog, 2); });
        ASSERT_TRUE(outcome.result.has_value()) << "the dialog did not end";
        EXPECT_EQ(*outcome.result, 0);
    }
}

}  // namespace
}  // namespace velmora::link
