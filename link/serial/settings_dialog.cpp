/*
 * Builds the modal dialog that edits a serial port's settings and hands the choice back to the
 * driver. RunSerialSettingsDialog goes through ui::Invoke to the GUI thread, seeds the dialog with
 * the caller's fields and copies Fields() back only after OK. The constructor fills the lists and
 * preselects the stored values through Select; Fields later turns parity and stop bit positions
 * straight into codes, so the order of those entries matters.
 */
#include "link/serial/settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "platform/serial/ports.h"
#include "platform/ui/application.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"

namespace velmora::link {

namespace {

constexpr int kHighestListedPort = 32;
constexpr uint32_t kBaudRates[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kDefaultBaudIndex = 4;  // 9600

std::shared_ptr<ui::ResourceModule> Strings() {
    // The strings are registered once, on the first call, and the static pointer keeps the module
    // alive for later ones.
    static const auto module = [] {
        auto m = ui::ResourceModule::Register(u"ComLink");
        m->SetStrings({{101, u"Serial Communication Settings"},
                       {102, u"Comm.Settings"},
                       {103, u"Comm. Port"},
                       {104, u"Baudrate"},
                       {105, u"Databits"},
                       {106, u"Parity"},
                       {107, u"Stopbits"}});
        return m;
    }();
    return module;
}

QString Text(uint32_t id) {
    const auto text = Strings()->StringOr(id, u"");
    return QString::fromStdU16String(text);
}

QComboBox* List(QWidget* parent, int id, const QStringList& items) {
    auto* list = new QComboBox(parent);
    ui::SetControlId(list, id);
    list->addItems(items);
    return list;
}

// The number behind "COM" in a port entry ("COM 7" -> 7); 0 when there is none.
uint32_t PortNumberOfEntry(const QString& entry) {
    const auto at = entry.indexOf(QStringLiteral("COM"));
    if (at < 0) return 0;
    bool ok = false;
    const int n = entry.mid(at + 3).trimmed().toInt(&ok);
    return ok && n > 0 ? static_cast<uint32_t>(n) : 0;
}

}  // namespace

CSerialPortDlg::CSerialPortDlg(const SerialDialogFields& fields, PortProbe probe, QWidget* parent)
    : QDialog(parent), fields_(fields) {
    setObjectName("SerialSettings");
    setWindowTitle(Text(101));
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(Text(102), this);
    ui::SetControlId(frame, kIdcSettingsFrame);
    auto* form = new QFormLayout(frame);

    QStringList portEntries;
    int portIndex = -1;
    for (int n = 1; n <= kHighestListedPort; ++n) {
        if (!probe || !probe(n)) continue;
        // The index is taken before the entry is added, so it is that entry's position: with COM 3
        // and COM 7 present and port 7 stored, it is 1.
        if (static_cast<uint32_t>(n) == fields.port) portIndex = static_cast<int>(portEntries.size());
        portEntries << QStringLiteral("COM %1").arg(n);
    }
    ports_ = List(frame, kIdcPortList, portEntries);
    QStringList rates;
    // A stored rate missing from the table, say 250000, is shown as 9600, yet Fields returns
    // 250000 until the operator picks an entry.
    int baudIndex = kDefaultBaudIndex;
    for (size_t i = 0; i < std::size(kBaudRates); ++i) {
        rates << QString::number(kBaudRates[i]);
        if (kBaudRates[i] == fields.baudRate) baudIndex = static_cast<int>(i);
    }
    bauds_ = List(frame, kIdcBaudList, rates);
    auto* dataBits = List(frame, kIdcDataBitsList, {QStringLiteral("8")});
    // Positions equal the codes LineSettingsFor reads, 0 for none up to 4 for space, so reordering
    // the entries would change the parity set on the line.
    parity_ = List(frame, kIdcParityList, {"None", "Even", "Odd", "Mark", "Space"});
    stopBits_ = List(frame, kIdcStopBitsList, {"1", "2"});

    const std::pair<int, QComboBox*> rows[] = {{103, ports_}, {104, bauds_}, {105, dataBits}, {106, parity_}, {107, stopBits_}};
    int labelId = 349;
    for (const auto& [text, list] : rows) {
        auto* label = new QLabel(Text(static_cast<uint32_t>(text)), frame);
        ui::SetControlId(label, labelId++);
        form->addRow(label, list);
    }
    layout->addWidget(frame);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ui::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    ui::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    layout->addWidget(buttons);
    // RunSerialSettingsDialog takes only a result of 1 as OK.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(0); });

    // If the stored port is not present, the first entry is selected and Fields returns that one;
    // with no port at all, -1 leaves nothing selected and Fields keeps the stored number.
    Select(ports_, portEntries.isEmpty() ? -1 : (portIndex >= 0 ? portIndex : 0));
    Select(bauds_, baudIndex);
    Select(dataBits, 0);
    Select(parity_, fields.parity < 5 ? static_cast<int>(fields.parity) : -1);
    Select(stopBits_, fields.stopBits < 2 ? static_cast<int>(fields.stopBits) : -1);
    // Only a rate the operator picks replaces the stored one (a rate off the list stays).
    connect(bauds_, &QComboBox::activated, this, [this] { baudChosen_ = true; });
}

void CSerialPortDlg::Select(QComboBox* list, int index) {
    if (index >= 0 && index < list->count()) {
        list->setCurrentIndex(index);
        return;
    }
    // addItems has already made the first entry current, so the selection must be cleared, or
    // Fields would read that entry as a choice.
    list->setCurrentIndex(-1);
    unselectable_.push_back(ui::ControlId(list));
    ui::MessageBeep(0xFFFFFFFFu);
    list->setFocus();
}

SerialDialogFields CSerialPortDlg::Fields() const {
    // Starting from the seeded copy carries through whatever no list replaces, the data bits among
    // them.
    SerialDialogFields f = fields_;
    if (ports_->currentIndex() >= 0) {
        if (const uint32_t n = PortNumberOfEntry(ports_->currentText())) f.port = n;
    }
    if (baudChosen_ && bauds_->currentIndex() >= 0) f.baudRate = kBaudRates[bauds_->currentIndex()];
    if (parity_->currentIndex() >= 0) f.parity = static_cast<uint32_t>(parity_->currentIndex());
    if (stopBits_->currentIndex() >= 0) f.stopBits = static_cast<uint32_t>(stopBits_->currentIndex());
    return f;
}

bool RunSerialSettingsDialog(uint32_t parent, SerialDialogFields& fields) {
    const auto result = ui::Invoke([parent, &fields]() -> bool {
        CSerialPortDlg dialog(fields, &serial::PortPresent, ui::WindowFromHandle(parent));
        if (ui::ExecDialog(dialog) != 1) return false;
        fields = dialog.Fields();
        return true;
    });
    // No value from Invoke counts as a cancelled dialog.
    return result.value_or(false);
}

}  // namespace velmora::link
