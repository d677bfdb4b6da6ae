// Recognising which system icon a control shows (the icon of a message box): icons are objects of
// the other process, so the comparison is made on pixels, against the system icon drawn here on
// the control's own background.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tarvel::gui_test {

// The icon control of a message box or dialog (a static control with SS_ICON), or nullptr.
HWND FindIconControl(HWND dialog);

// The share of the control's pixels (0 to 1) that differ from the system icon `system_icon`
// (IDI_WARNING, IDI_ERROR, ...) drawn at the control's top left corner; nothing on failure.
std::optional<double> IconDifference(HWND icon_control, LPCWSTR system_icon, std::wstring* error);

}  // namespace tarvel::gui_test
