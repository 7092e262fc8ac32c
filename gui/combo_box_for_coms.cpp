/*
 * Offers the serial ports for the measurer: typed text is accepted only when it matches the
 * platform's device pattern, and each time the list opens it asks its PortLister afresh and shows
 * the sorted names followed by the virtual measurer's name.
 */
#include "gui/combo_box_for_coms.hpp"

#include <utility>

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSerialPortInfo>

#include "mdserver/measurers/measurer_interface.hpp"

namespace gui {

namespace {

#ifdef Q_OS_WIN
constexpr const char* PORT_PATTERN = R"(COM\d+)";
constexpr const char* PORT_TOOL_TIP = "Input format: COMx";
#else
constexpr const char* PORT_PATTERN = R"(/dev/tty(ACM|S|USB)\d+)";
constexpr const char* PORT_TOOL_TIP = "Input format: /dev/ttyACMx, /dev/ttySx, /dev/ttyUSBx";
#endif

}  // namespace

// On Windows the bare port name (such as COM3) is what the pattern accepts; elsewhere it is the
// full device path (such as /dev/ttyUSB0).
QStringList system_serial_ports() {
    QStringList names;
    for (const auto& port : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        names << port.portName();
#else
        names << port.systemLocation();
#endif
    }
    return names;
}

ComboBoxForCOMs::ComboBoxForCOMs(QWidget* parent, PortLister list_ports)
    : QComboBox(parent),
      list_ports_(list_ports ? std::move(list_ports) : PortLister(&system_serial_ports)) {
    setEditable(true);
    setMinimumWidth(MIN_WIDTH);
    // Room for a whole device name such as /dev/ttyUSB10.
    setMinimumContentsLength(13);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setStyleSheet("color: black");
    setToolTip(PORT_TOOL_TIP);
    setValidator(new QRegularExpressionValidator(QRegularExpression(PORT_PATTERN), this));
}

void ComboBoxForCOMs::showPopup() {
    QStringList ports = list_ports_();
    ports.sort();
    clear();
    addItems(ports);
    addItem(QString::fromUtf8(mdserver::VIRTUAL_MEASURER));
    QComboBox::showPopup();
}

}  // namespace gui
