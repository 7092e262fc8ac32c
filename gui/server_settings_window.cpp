/*
 * Builds the server settings dialog: two read-only port fields, a spin box for the web port, and
 * OK and Cancel buttons tied to accept and reject.
 */
#include "gui/server_settings_window.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/dialog_frame.hpp"

namespace gui {

namespace {

// A read-only text field that shows a port as its number; the object name lets the field be found
// by name.
QLineEdit* read_only_field(const char* name, int port) {
    auto* field = new QLineEdit(QString::number(port));
    field->setObjectName(name);
    field->setReadOnly(true);
    return field;
}

}  // namespace

ServerSettingsWindow::ServerSettingsWindow(QWidget* parent, int server_port, int revealer_port,
                                           int web_port)
    : QDialog(parent, DIALOG_FRAME) {
    setWindowTitle(QCoreApplication::translate("ServerSettingsPY", "Настройки сервера"));

    spin_box_web_port = new QSpinBox;
    spin_box_web_port->setObjectName("spin_box_web_port");
    // The range is set before the value, so a web_port outside 8080 to 12000 is clamped to the
    // nearer bound.
    spin_box_web_port->setRange(MIN_WEB_PORT, MAX_WEB_PORT);
    spin_box_web_port->setValue(web_port);

    auto* form = new QFormLayout;
    form->addRow(QCoreApplication::translate("ServerSettingsPY", "Порт сервера"),
                 read_only_field("line_edit_port", server_port));
    form->addRow(QCoreApplication::translate("ServerSettingsPY", "Порт revealer-сервера"),
                 read_only_field("line_edit_revealer_port", revealer_port));
    form->addRow(QCoreApplication::translate("ServerSettingsPY", "Порт web-сервера"),
                 spin_box_web_port);

    // OK accepts and Cancel rejects the dialog; the chosen port is read afterwards through
    // get_web_server_port.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The dialog keeps the size its contents need and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The one field the user can change.
    spin_box_web_port->setFocus();
}

// Returns the spin box's value however the dialog was closed, Cancel included.
int ServerSettingsWindow::get_web_server_port() const {
    return spin_box_web_port->value();
}

}  // namespace gui
