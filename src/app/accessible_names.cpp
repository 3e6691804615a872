#include "app/accessible_names.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QWidget>
#include <array>
#include <string>

#include "app/pages/slider_controls.h"
#include "app/parameter_pages.h"
#include "model/sliders.h"

namespace touch {
namespace {

// Captions whose field the pages' naming scheme does not find, and the captions of the
// labels that show a value (a screen reader reads the value as the caption's target).
struct CaptionOf {
  std::string_view label;
  std::string_view field;
};
constexpr std::array kDesignedBuddies = std::to_array<CaptionOf>({
    {"Label173", "Edit172"},
    {"Label174", "Edit173"},
    {"Label171", "EditReg"},
    {"Label172", "EditDat"},
    {"Label179", "Label180"},
    {"Label182", "Label181"},
    {"Label169", "Label170"},
    {"Label175", "Label177"},
});

// Controls that have no caption beside them, or a symbol or a repeated word for a caption.
struct SpokenName {
  std::string_view control;
  std::string_view name;
  bool tip = false;  // the caption is a symbol: the name is its tooltip too
};
constexpr std::array kSpokenNames = std::to_array<SpokenName>({
    {"Button5", QT_TRANSLATE_NOOP("Form1", "Browse for the binary (*.fw) file"), true},
    {"Button6", QT_TRANSLATE_NOOP("Form1", "Browse for the parameters (*.par) file"), true},
    {"Button9", QT_TRANSLATE_NOOP("Form1", "Browse for the full binary (*.bin) file"), true},
    {"Button13", QT_TRANSLATE_NOOP("Form1", "Browse for the full binary (*.bin) file"), true},
    {"Edit169", QT_TRANSLATE_NOOP("Form1", "Binary (*.fw) file path")},
    {"Edit170", QT_TRANSLATE_NOOP("Form1", "Parameters file (*.par) path")},
    {"Edit171", QT_TRANSLATE_NOOP("Form1", "Full binary file (*.bin) path")},
    {"Edit174", QT_TRANSLATE_NOOP("Form1", "Full binary file (*.bin) path")},
    {"Button3", QT_TRANSLATE_NOOP("Form1", "Read register")},
    {"Button4", QT_TRANSLATE_NOOP("Form1", "Write register")},
    {"StringGrid1", QT_TRANSLATE_NOOP("Form1", "Register bank")},
    {"Memo1", QT_TRANSLATE_NOOP("Form1", "Firmware update messages")},
    {"MemoTrace", QT_TRANSLATE_NOOP("Form1", "Protocol trace log")},
});

template <class T = QWidget>
T* Widget(const ControlRegistry& registry, std::string_view name) {
  return qobject_cast<T*>(registry.value(ToQString(name)));
}

void SetBuddy(const ControlRegistry& registry, std::string_view label, std::string_view field) {
  auto* caption = Widget<QLabel>(registry, label);
  QWidget* target = Widget(registry, field);
  if (caption == nullptr || target == nullptr) return;
  caption->setBuddy(target);
  // An array element's caption reads better as words than as its brackets.
  const QString spoken = SpokenCaption(caption->text().toStdString());
  if (spoken != caption->text().trimmed()) target->setAccessibleName(spoken);
}

void Name(const ControlRegistry& registry, std::string_view control, const QString& name,
          bool tip) {
  QWidget* widget = Widget(registry, control);
  if (widget == nullptr) return;
  widget->setAccessibleName(name);
  if (tip) widget->setToolTip(name);
}

// The register bank's cells say which register they hold after their value: rows 1..8 hold
// registers 0x00..0x7F, rows 9..16 registers 0x100..0x17F, a column per low digit.
void DescribeBankCells(QTableWidget* grid) {
  for (int row = 1; row < grid->rowCount(); ++row) {
    const int rowBase = row <= 8 ? (row - 1) * 0x10 : 0x100 + (row - 9) * 0x10;
    for (int column = 1; column < grid->columnCount(); ++column) {
      QTableWidgetItem* cell = grid->item(row, column);
      if (cell == nullptr) continue;
      const QString address = QString("%1").arg(rowBase + column - 1, 2, 16, QChar('0')).toUpper();
      cell->setData(Qt::AccessibleDescriptionRole,
                    Translated(QT_TRANSLATE_NOOP("Form1", "Register 0x%1")).arg(address));
    }
  }
}

}  // namespace

QString SpokenCaption(std::string_view caption) {
  static const QRegularExpression element(R"(^(.*)\[(\d+)\]$)");
  const QString text = ToQString(caption).trimmed();
  const QRegularExpressionMatch match = element.match(text);
  return match.hasMatch() ? match.captured(1) + ' ' + match.captured(2) : text;
}

void NameControls(const ControlRegistry& registry) {
  // The catalogue's fields and their captions.
  for (auto it = registry.begin(); it != registry.end(); ++it) {
    if (!it.key().startsWith("Edit")) continue;
    const std::string field = it.key().toStdString();
    SetBuddy(registry, CaptionLabelName(field), field);
  }
  for (const CaptionOf& designed : kDesignedBuddies) {
    SetBuddy(registry, designed.label, designed.field);
  }

  // A slider row: its caption names the bar, the value beside it and the two steps.
  int captionNumber = kFirstSliderCaption;
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const QString caption = SpokenCaption(kSliders[i].caption);
    const SliderControls& slider = kSliderControls[i];
    SetBuddy(registry, "Label" + std::to_string(captionNumber++), slider.trackBar);
    Name(registry, slider.trackBar, caption, false);
    Name(registry, slider.edit, Translated(QT_TRANSLATE_NOOP("Form1", "%1 value")).arg(caption),
         false);
    Name(registry, "Button" + std::to_string(slider.downButton),
         Translated(QT_TRANSLATE_NOOP("Form1", "%1 down")).arg(caption), true);
    Name(registry, "Button" + std::to_string(slider.upButton),
         Translated(QT_TRANSLATE_NOOP("Form1", "%1 up")).arg(caption), true);
  }

  for (const SpokenName& spoken : kSpokenNames) {
    Name(registry, spoken.control, Translated(spoken.name), spoken.tip);
  }
  if (auto* grid = Widget<QTableWidget>(registry, "StringGrid1")) DescribeBankCells(grid);
}

}  // namespace touch
