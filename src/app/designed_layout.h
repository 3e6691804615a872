// The window's designed layout as data: every control with its designed name, parent,
// position, size and design-time text, the way a form designer stores a form. The
// engineering pages' parameter rows are not listed here: they come from the catalogue
// (parameter_pages.h).
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <span>
#include <string_view>

namespace touch {

enum class ControlKind : uint8_t {
  kTabSheet,  // a page of PageControl1; text = tab caption
  kGroupBox,  // text = caption; width/height 0: sized to what it holds
  kPanel,
  kLabel,         // width/height 0: sized to the text, as labels size themselves
  kEdit,          // free-text field
  kReadOnlyEdit,  // shows a value, takes no typing
  kPathEdit,      // a file's path; text = the hint shown while it is empty
  kButton,
  kSpeedButton,
  kCheckBox,
  kRadioButton,
  kTrackBar,
  kMemo,
  kGrid,
};

struct DesignedControl {
  ControlKind kind;
  std::string_view name;
  std::string_view parent;  // a designed name, or kClientArea for the window itself
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::string_view text = {};
  bool enabled = true;
};

inline constexpr std::string_view kClientArea = "Client";
inline constexpr std::string_view kPageControl = "PageControl1";

// Heights every page uses, so that captions and fields share one baseline.
inline constexpr int kFieldHeight = 22;
inline constexpr int kButtonHeight = 25;
inline constexpr int kRowPitch = 28;

inline constexpr int kFirstSliderCaption = 183;  // Label183: the first slider row's caption

// The pages of PageControl1 in page order.
std::span<const DesignedControl> DesignedPages();
// Everything else, parents before children.
std::span<const DesignedControl> DesignedControls();

using ControlRegistry = QHash<QString, QObject*>;

// Creates the control under parent, named, placed and captioned as the design says, and
// registers it under its name.
QWidget* CreateControl(const DesignedControl& design, QWidget* parent, ControlRegistry& registry);

// The end-user sliders' rows of 'User Config' (caption, value edit, "<", bar, ">"), built
// from the slider table, then "Right Click Enable". The captions are Label183..Label187.
void CreateSliderRows(QWidget* userConfigGroup, ControlRegistry& registry);

// Labels size themselves to their text, never below one field's height, so a caption and
// the field beside it share a centre line.
void FitLabel(QWidget* label);
// A group box or panel declared without a size takes the size of what it holds.
void FitToContents(QWidget* container);

QString ToQString(std::string_view text);

// The window's own texts are looked up in one translation context, with the English text as
// the source string; tables mark theirs with QT_TRANSLATE_NOOP("Form1", ...) for lupdate.
inline constexpr const char* kTextContext = "Form1";
// The text in the user's language when the loaded translation has it, else as it is.
[[nodiscard]] QString Translated(std::string_view text);
// A caption (label, button, group box) shows its translation and keeps its English source
// beside it, so that the pages read back the text they wrote, whatever the language.
void SetCaption(QWidget* control, std::string_view text);
// The source text of a caption set with SetCaption, else what the control shows.
[[nodiscard]] QString CaptionSource(const QObject* control, const QString& shown);

}  // namespace touch
