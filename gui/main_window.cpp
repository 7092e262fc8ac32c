/*
 * Builds the main window and keeps its texts, size and controls in step with the chosen language
 * and the server's state. Every visible text is set in translate_ui, which runs at the end of
 * _init_ui and again on each LanguageChange event, so swapping the translator in select_language
 * relabels the whole window. _set_sizes picks the window's size from which of the log view and the
 * server box are shown, and _remember_size keeps the user's size across hiding the log view.
 * show_log appends coloured lines to the log view, and the settings menu attaches or detaches the
 * log file sink.
 */
#include "gui/main_window.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/combo_box_for_coms.hpp"
#include "gui/language_file.hpp"
#include "gui/language_selection_window.hpp"
#include "gui/log_file.hpp"
#include "gui/main_window_texts.hpp"
#include "gui/program_dir.hpp"
#include "gui/server_settings_window.hpp"
#include "gui/service_ports.hpp"
#include "mdserver/common/logger.hpp"

namespace gui {

namespace {

// The maker's product pages of the instrument, one per interface language.
constexpr const char* PRODUCT_PAGE_RU = "https://lumeria.example/ru/product/Lumeria_K42";
constexpr const char* PRODUCT_PAGE_EN = "https://lumeria.example/en/product/Lumeria_K42";

// The about box's width including its layout margins; the spacer in show_info takes the rest.
constexpr int ABOUT_BOX_WIDTH = 800;

// Reads the property that _install_translation sets; an unset property yields a default Language,
// which is RU.
Language current_language() {
    return qApp->property("language").value<Language>();
}

QIcon resource_icon(const char* name) {
    return QIcon(resource_file(name));
}

// Returns the widget it is given, so a widget can be created and named in one expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

MainWindow::MainWindow(int web_port, QWidget* parent, const QString& localhost_ip)
    : QMainWindow(parent), web_server_port(web_port), localhost_ip_(localhost_ip) {
    _init_ui();
    // _init_ui runs first, so every widget exists before _start_threads is called.
    _start_threads();
}

void MainWindow::_init_ui() {
    // The saved language is installed before any widget exists, so the application's language
    // property is set from the start.
    _install_translation(read_language_auto());

    setWindowTitle(QString("Lumeria K42 ") + mdserver::VERSION);
    setWindowIcon(resource_icon("icon.png"));

    // Menus, actions, labels and buttons are created with empty texts; translate_ui at the end
    // fills them all.
    menu_settings = named(menuBar()->addMenu(QString()), "menu_settings");
    action_show_logs = named(menu_settings->addAction(resource_icon("show_logs.png"), QString()),
                             "action_show_logs");
    action_show_logs->setCheckable(true);
    connect(action_show_logs, &QAction::toggled, this,
            &MainWindow::show_or_hide_text_edit_with_logs);
    action_save_logs = named(menu_settings->addAction(resource_icon("save_logs.png"), QString()),
                             "action_save_logs");
    action_save_logs->setCheckable(true);
    connect(action_save_logs, &QAction::toggled, this,
            &MainWindow::add_or_remove_file_handler_for_logs);
    menu_settings->addSeparator();
    action_select_language =
        named(menu_settings->addAction(resource_icon("language.png"), QString()),
              "action_select_language");
    connect(action_select_language, &QAction::triggered, this, &MainWindow::select_language);
    action_set_server_settings =
        named(menu_settings->addAction(resource_icon("settings.png"), QString()),
              "action_set_server_settings");
    connect(action_set_server_settings, &QAction::triggered, this,
            &MainWindow::set_server_settings);
    menu_info = named(menuBar()->addMenu(QString()), "menu_info");
    action_show_info =
        named(menu_info->addAction(resource_icon("about.png"), QString()), "action_show_info");
    connect(action_show_info, &QAction::triggered, this, &MainWindow::show_info);

    label_com_ports = named(new QLabel, "label_com_ports");
    combo_box_com_ports = named(new ComboBoxForCOMs, "combo_box_com_ports");
    label_network_interface = named(new QLabel, "label_network_interface");
    combo_box_network_interface = named(new QComboBox, "combo_box_network_interface");
    combo_box_network_interface->setMinimumWidth(120);
    // Wide enough for its items in either language.
    combo_box_network_interface->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    button_start_stop = named(new QPushButton, "button_start_stop");
    // Its checked state stands for a running server, and translate_ui picks Stop or Start from it.
    button_start_stop->setCheckable(true);
    connect(button_start_stop, &QPushButton::clicked, this, &MainWindow::start_or_stop_server);

    auto* row = new QHBoxLayout;
    row->addWidget(label_com_ports);
    row->addWidget(combo_box_com_ports);
    row->addWidget(label_network_interface);
    row->addWidget(combo_box_network_interface);
    row->addWidget(button_start_stop);
    row->addStretch();

    text_edit_info = named(new QTextEdit, "text_edit_info");
    text_edit_info->setReadOnly(true);
    // Hidden until action_show_logs is checked.
    text_edit_info->hide();

    group_box_info = named(new QGroupBox, "group_box_info");
    label_ip_address = named(new QLabel, "label_ip_address");
    line_edit_ip_address = named(new QLineEdit, "line_edit_ip_address");
    line_edit_ip_address->setReadOnly(true);
    line_edit_ip_address->setMaximumWidth(120);
    label_port = named(new QLabel, "label_port");
    line_edit_port = named(new QLineEdit, "line_edit_port");
    line_edit_port->setReadOnly(true);
    line_edit_port->setMaximumWidth(120);
    button_open_site = named(new QPushButton, "button_open_site");
    button_open_site->setEnabled(false);
    connect(button_open_site, &QPushButton::clicked, this, &MainWindow::open_server_site);
    auto* info_row = new QHBoxLayout(group_box_info);
    info_row->addWidget(label_ip_address);
    info_row->addWidget(line_edit_ip_address);
    info_row->addWidget(label_port);
    info_row->addWidget(line_edit_port);
    info_row->addWidget(button_open_site);
    info_row->addStretch();
    // Shown only while the server runs, through _set_widgets_for_running_server.
    group_box_info->hide();

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->addLayout(row);
    column->addWidget(group_box_info);
    // Stretch factor 1 gives the log view the window's spare height while it is shown.
    column->addWidget(text_edit_info, 1);
    column->addStretch();
    setCentralWidget(central);

    _set_sizes();
    translate_ui();
}

void MainWindow::_install_translation(Language language) {
    // Russian is the source language, so no translator is installed for it and the texts stay as
    // written.
    if (language != Language::RU) {
        // A missing file leaves the translator empty: the texts stay Russian.
        (void)translator_.load(get_translator_file(language).value_or(QString()));
        qApp->installTranslator(&translator_);
    }
    // Set for every language, Russian included, so current_language sees the choice just made.
    qApp->setProperty("language", QVariant::fromValue(language));
}

void MainWindow::translate_ui() {
    menu_settings->setTitle(tr_main("Настройки"));
    action_show_logs->setText(tr_main("Показать логи"));
    action_save_logs->setText(tr_main("Сохранять логи"));
    action_select_language->setText(tr_main("Выбрать язык"));
    action_set_server_settings->setText(tr_main("Настройки сервера"));
    menu_info->setTitle(tr_main("Справка"));
    action_show_info->setText(tr_main("О программе"));
    label_com_ports->setText(tr_main("COM-порт"));
    label_network_interface->setText(tr_main("Сетевой интерфейс"));

    // Rebuilt in the new language with the user's choice kept.
    const int index = std::max(combo_box_network_interface->currentIndex(), 0);
    combo_box_network_interface->clear();
    combo_box_network_interface->addItem("localhost");
    combo_box_network_interface->addItem(tr_main("реальный адаптер"));
    combo_box_network_interface->setCurrentIndex(index);

    button_start_stop->setText(button_start_stop->isChecked() ? tr_main("Стоп") : tr_main("Старт"));
    group_box_info->setTitle(tr_main("Сервер"));
    label_ip_address->setText(tr_main("IP адрес"));
    label_port->setText(tr_main("Порт"));
    button_open_site->setText(tr_main("Открыть веб-страницу"));
}

void MainWindow::changeEvent(QEvent* event) {
    // Qt sends this whenever a translator is installed in or removed from the application.
    if (event->type() == QEvent::LanguageChange) translate_ui();
    QMainWindow::changeEvent(event);
}

void MainWindow::_remember_size() {
    _width = width();
    _height = height();
}

// Three layouts: with the log view shown the window becomes resizable again and returns to the
// remembered size; otherwise it is fixed at MIN_WIDTH with the stopped or the running height,
// depending on whether the server box shows.
void MainWindow::_set_sizes() {
    if (!text_edit_info->isHidden()) {
        // setFixedSize sets both limits, so both are lifted before resizing.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(_width, _height);
    } else if (group_box_info->isHidden()) {
        setFixedSize(MIN_WIDTH, MIN_HEIGTH_DISCONNECTED);
    } else {
        setFixedSize(MIN_WIDTH, MIN_HEIGHT_CONNECTED);
    }
}

void MainWindow::show_or_hide_text_edit_with_logs(bool on) {
    text_edit_info->setVisible(on);
    // The size is taken before _set_sizes fixes it, so showing the logs again restores it.
    if (!on) _remember_size();
    _set_sizes();
}

void MainWindow::_set_widgets_for_running_server(bool running) {
    combo_box_com_ports->setEnabled(!running);
    combo_box_network_interface->setEnabled(!running);
    action_set_server_settings->setEnabled(!running);
    button_start_stop->setText(running ? tr_main("Стоп") : tr_main("Старт"));
    group_box_info->setVisible(running);
    if (!running) {
        line_edit_ip_address->clear();
        line_edit_port->clear();
    }
    // Only the web server's start enables it.
    button_open_site->setEnabled(false);
    // While the log view shows, the size the user has now is kept, since _set_sizes resizes to the
    // remembered one.
    if (!text_edit_info->isHidden()) _remember_size();
    _set_sizes();
}

void MainWindow::_set_info_about_server() {
    line_edit_ip_address->setText(server_ip);
    // The port shown is SERVER_PORT, not web_server_port.
    line_edit_port->setText(QString::number(SERVER_PORT));
}

void MainWindow::show_log(const QString& line) {
    // WARNING is tested first, so a line holding both words is blue.
    const char* colour = line.contains("WARNING") ? "blue"
                         : line.contains("ERROR") ? "red"
                                                  : "black";
    QTextCharFormat format;
    format.setForeground(QColor(colour));
    // Inserted as plain text, so that a message holding markup shows as written; through a
    // cursor of its own, so that the view does not scroll by itself.
    QTextCursor cursor(text_edit_info->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is started only after existing text, so the view never begins with an empty
    // line.
    if (!text_edit_info->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(line, format);
}

void MainWindow::add_or_remove_file_handler_for_logs(bool on) {
    const auto& sink = log_file_sink();
    // A null sink means log.txt could not be opened, and the menu entry then changes nothing.
    if (!sink) return;
    if (on)
        mdserver::add_log_sink(sink);
    else
        mdserver::remove_log_sink(sink);
}

void MainWindow::select_language() {
    LanguageSelectionWindow dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    const Language language = dialog.get_language();
    // Cancelling, or picking the current language, leaves the translator and config.ini untouched.
    if (language == current_language()) return;

    // The display name is saved, since read_language_auto looks languages up by that name.
    save_language_auto(get_language(language).value_or(QString()));
    // Removing before installing keeps the one translator object from being installed twice; for
    // Russian nothing is reinstalled, so the texts return to the source.
    qApp->removeTranslator(&translator_);
    _install_translation(language);
}

void MainWindow::set_server_settings() {
    ServerSettingsWindow dialog(this, SERVER_PORT, REVEALER_SERVER_PORT, web_server_port);
    // Only the web port comes back from the dialog; a cancelled dialog keeps the old one.
    if (dialog.exec() == QDialog::Accepted) web_server_port = dialog.get_web_server_port();
}

void MainWindow::show_info() {
    const QString lead = tr_main(
        "Программное обеспечение для работы с прибором Lumeria K42, предназначенным для поиска "
        "неисправных "
        "электронных компонентов. Для более подробной информации об Lumeria K42 перейдите на наш ");
    const QString link_text = tr_main("сайт");
    const char* page = current_language() == Language::RU ? PRODUCT_PAGE_RU : PRODUCT_PAGE_EN;

    QMessageBox box(this);
    box.setWindowTitle(tr_main("О программе"));
    box.setWindowIcon(resource_icon("icon.png"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The texts are escaped because the box shows rich text, so only the link is markup.
    box.setText(lead.toHtmlEscaped() +
                QString("<a href=\"%1\">%2</a>.").arg(page, link_text.toHtmlEscaped()));

    auto* copy_button = new QPushButton(resource_icon("copy.png"), QString());
    copy_button->setObjectName("button_copy_info");
    box.addButton(copy_button, QMessageBox::NoRole);
    box.setDefaultButton(box.addButton(QMessageBox::Ok));
    // The clipboard gets the same sentence without the link markup.
    const QString plain_text = lead + link_text + ".";
    connect(copy_button, &QPushButton::clicked, this,
            [this, plain_text] { copy_info(plain_text); });

    // The box sizes itself to its layout, so the width is held by a spacer across it.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(ABOUT_BOX_WIDTH - margins.left() - margins.right(), 0,
                                  QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

void MainWindow::copy_info(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

void MainWindow::open_server_site() {
    // English gets index_en.html and every other language index.html; for example an English
    // session with web_server_port 8080 opens port 8080 on server_ip at /index_en.html.
    const QString page = current_language() == Language::EN ? "index_en.html" : "index.html";
    QDesktopServices::openUrl(
        QUrl(QString("http://%1:%2/%3").arg(server_ip).arg(web_server_port).arg(page)));
}

}  // namespace gui
