// The serial port driver's settings dialog "Serial Communication Settings": port, baud rate, data
// bits, parity and stop bits of the driver's stored record.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "link/serial/serial_port.h"
#include "platform/serial/ports.h"

class QComboBox;

namespace velmora::link {

// Control ids of the dialog.
inline constexpr int kIdcPortList = 201;
inline constexpr int kIdcBaudList = 202;
inline constexpr int kIdcDataBitsList = 203;
inline constexpr int kIdcParityList = 204;
inline constexpr int kIdcStopBitsList = 205;
inline constexpr int kIdcSettingsFrame = 206;

// Whether port n (1 to 32) is present on the machine.
// The default probe is serial::PortPresent.
using PortProbe = std::function<bool(int number)>;

class CSerialPortDlg : public QDialog {
public:
    CSerialPortDlg(const SerialDialogFields& fields, PortProbe probe = &serial::PortPresent, QWidget* parent = nullptr);

    // The fields as OK leaves them: the port number from the selected port entry, the rate the
    // operator chose (the stored one until the selection changes), parity and stop bits by list
    // position; a list without a selection leaves its field as it was.
    SerialDialogFields Fields() const;
    // The lists whose stored value could not be selected when the dialog opened (they beeped).
    const std::vector<int>& Unselectable() const { return unselectable_; }

private:
    void Select(QComboBox* list, int index);

    SerialDialogFields fields_;
    bool baudChosen_ = false;
    QComboBox* ports_ = nullptr;
    QComboBox* bauds_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    std::vector<int> unselectable_;
};

// The dialog as the driver runs it (ShowDialog): modal, owned by the window `parent`, on the GUI
// thread whichever thread asks; true on OK with the fields updated.
bool RunSerialSettingsDialog(uint32_t parent, SerialDialogFields& fields);

}  // namespace velmora::link
