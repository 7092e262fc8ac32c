// The frame of the launcher's dialogs: a title and a close button, no help button.
#pragma once

#include <Qt>

namespace gui {

inline constexpr Qt::WindowFlags DIALOG_FRAME =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace gui
