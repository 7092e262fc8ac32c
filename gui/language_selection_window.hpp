// The dialog in which the user picks the interface language.
#pragma once

#include <QDialog>

#include "gui/language.hpp"

class QComboBox;

namespace gui {

class LanguageSelectionWindow : public QDialog {
    Q_OBJECT

public:
    // Preselects the application's current language (its "language" property).
    explicit LanguageSelectionWindow(QWidget* parent = nullptr);

    // The language of the selected item.
    Language get_language() const;

private:
    QComboBox* combo_box_languages;
};

}  // namespace gui
