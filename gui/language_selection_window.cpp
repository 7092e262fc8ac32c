/*
 * Builds the language dialog: a combo box whose items carry each language's enum value as data,
 * and get_language reads that value back once exec returns.
 */
#include "gui/language_selection_window.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/dialog_frame.hpp"

namespace gui {

LanguageSelectionWindow::LanguageSelectionWindow(QWidget* parent) : QDialog(parent, DIALOG_FRAME) {
    setWindowTitle(QCoreApplication::translate("LanguagePY", "Выбор языка"));

    auto* label = new QLabel(QCoreApplication::translate("LanguagePY", "Выберите язык:"));
    combo_box_languages = new QComboBox;
    combo_box_languages->setObjectName("combo_box_languages");
    for (const auto& [language, name] : get_languages())
        combo_box_languages->addItem(name, QVariant::fromValue(language));
    // findData gives -1 when the property is unset or matches no item, and then the first item,
    // Russian, stays selected.
    const int current = combo_box_languages->findData(qApp->property("language"));
    if (current >= 0) combo_box_languages->setCurrentIndex(current);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(combo_box_languages);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

Language LanguageSelectionWindow::get_language() const {
    // The combo box is never empty, so some item is always current.
    return combo_box_languages->currentData().value<Language>();
}

}  // namespace gui
