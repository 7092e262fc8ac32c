// The serial-port box: typed text limited to serial device names, and a list refilled
// from the system's serial ports, plus "virtual", each time it opens.
#pragma once

#include <functional>

#include <QComboBox>
#include <QStringList>

namespace gui {

class ComboBoxForCOMs : public QComboBox {
    Q_OBJECT

public:
    static constexpr int MIN_WIDTH = 100;
    using PortLister = std::function<QStringList()>;

    // `list_ports` names the system's serial devices; by default Qt's enumeration.
    explicit ComboBoxForCOMs(QWidget* parent = nullptr, PortLister list_ports = {});

    void showPopup() override;

private:
    PortLister list_ports_;
};

// The device names of the serial ports that the system lists.
QStringList system_serial_ports();

}  // namespace gui
