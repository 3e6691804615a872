// The window's question when several controllers with its ids are attached: which one to use.
#pragma once

#include <QtGlobal>
#include <cstddef>
#include <optional>
#include <vector>

#include "device/identity.h"

class QWidget;

namespace touch {

inline constexpr const char* kChooserCaption = QT_TRANSLATE_NOOP("Form1", "Choose a controller");
inline constexpr const char* kChooserQuestion = QT_TRANSLATE_NOOP(
    "Form1", "Several controllers are attached. Which one shall this window use?");

// One row of the chooser: port (or path), serial, ids, and the firmware version when known.
[[nodiscard]] std::string ChooserRow(const ControllerIdentity& unit);

// A modal dialog listing units, the first selected; the index of the one chosen, nullopt when
// cancelled.
[[nodiscard]] std::optional<size_t> AskWhichController(
    QWidget* parent, const std::vector<ControllerIdentity>& units);

}  // namespace touch
