/*
 * Turns the designed layout tables into live Qt widgets. kPages and kControls hold each control's
 * kind, designed name, parent, geometry and source text. CreateControl builds one entry:
 * MakeWidget picks the Qt class, then the widget is registered by name in the shared
 * ControlRegistry, captioned, placed, sized and enabled. CreateSliderRows generates the 'User
 * Config' rows from the slider tables rather than from kControls, and FitLabel and FitToContents
 * size widgets that carry no designed size. Captions keep their untranslated text in a widget
 * property, so CaptionSource can read back what SetCaption wrote in any language.
 */
#include "app/designed_layout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <string>

#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "device/known_controllers.h"
#include "model/sliders.h"

namespace touch {
namespace {

using enum ControlKind;

// A number as constant text, for design-time texts that come from the controller table.
template <unsigned kValue>
constexpr auto kDecimal = [] {
  // Eleven chars hold up to ten digits plus a terminating NUL, and zero-initialisation supplies
  // that NUL.
  std::array<char, 11> text{};
  size_t digits = 1;
  // Counts digits by dividing down: 1234 goes 1234, 123, 12, 1, giving 4. Zero and any single
  // digit stay at 1.
  for (unsigned rest = kValue; rest >= 10; rest /= 10) ++digits;
  unsigned rest = kValue;
  // Writes digits from the last position backwards, lowest digit first: for 1234, text[3] = '4',
  // then '3', '2', '1', leaving text[4] as the NUL.
  for (size_t i = digits; i-- > 0; rest /= 10) text[i] = static_cast<char>('0' + rest % 10);
  return text;
}();

// The Vid and Pid edits start at the ids Auto Detect's probing ends at: the table's last row.
constexpr std::string_view kLastProbedVendor = kDecimal<kKnownControllers.back().vendorId>.data();
// Both views point into constant arrays with static storage, so the table entries that use them
// never dangle.
constexpr std::string_view kLastProbedProduct = kDecimal<kKnownControllers.back().productId>.data();

// Page order of PageControl1.
// clang-format off
constexpr std::array kPages = std::to_array<DesignedControl>({
    {.kind = kTabSheet, .name = "TabSheet6", .parent = kPageControl, .text = QT_TRANSLATE_NOOP("Form1", "General")},
    {.kind = kTabSheet, .name = "TabSheet8", .parent = kPageControl, .text = QT_TRANSLATE_NOOP("Form1", "Performance Config")},
    {.kind = kTabSheet, .name = "TabSheet1", .parent = kPageControl, .text = QT_TRANSLATE_NOOP("Form1", "Performance Config")},
    {.kind = kTabSheet, .name = "TabSheet7", .parent = kPageControl, .text = QT_TRANSLATE_NOOP("Form1", "Second Display")},
    {.kind = kTabSheet, .name = "TabSheet2", .parent = kPageControl, .text = QT_TRANSLATE_NOOP("Form1", "Sensor Config / Y location")},
    {.kind = kTabSheet, .name = "TabSheet3", .parent = kPageControl, .text = QT_TRANSLATE_NOOP("Form1", "Sensor Config / X location")},
    {.kind = kTabSheet, .name = "TabSheet4", .parent = kPageControl, .text = QT_TRANSLATE_NOOP("Form1", "Switch / FW version")},
});

// Sizes in pixels. The end-user pages are drawn for the standard view's 400 x 640 window;
// the engineering pages for the designed 1137 x 697 page control.
constexpr std::array kControls = std::to_array<DesignedControl>({
    // The window itself: "Read" of the parameter column (placed at start-up).
    {.kind = kButton, .name = "ButRead", .parent = kClientArea, .width = 110, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Read")},

    // 'General': calibration.
    {.kind = kPanel, .name = "Panel1", .parent = "TabSheet6", .left = 28, .top = 40, .width = 345, .height = 90},
    {.kind = kLabel, .name = "Label178", .parent = "Panel1", .left = 8, .top = 8, .width = 329, .height = 74},
    {.kind = kButton, .name = "Button12", .parent = "TabSheet6", .left = 28, .top = 150, .width = 345, .height = 185, .text = QT_TRANSLATE_NOOP("Form1", "Calibration")},

    // 'Performance Config' (end user).
    {.kind = kGroupBox, .name = "GroupBox9", .parent = "TabSheet8", .left = 4, .top = 4, .width = 386, .height = 526, .text = QT_TRANSLATE_NOOP("Form1", "User")},
    {.kind = kGroupBox, .name = "GroupBox10", .parent = "GroupBox9", .left = 8, .top = 20, .width = 370, .height = 60, .text = QT_TRANSLATE_NOOP("Form1", "Switch Mode")},
    {.kind = kButton, .name = "Button15", .parent = "GroupBox10", .left = 10, .top = 24, .width = 110, .height = 28, .text = QT_TRANSLATE_NOOP("Form1", "Auto Detect")},
    {.kind = kRadioButton, .name = "RadioButton3", .parent = "GroupBox10", .left = 140, .top = 27, .width = 110, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Touch Mode")},
    {.kind = kRadioButton, .name = "RadioButton4", .parent = "GroupBox10", .left = 255, .top = 27, .width = 110, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Mouse Mode")},
    {.kind = kGroupBox, .name = "GroupBox11", .parent = "GroupBox9", .left = 8, .top = 88, .width = 370, .height = 314, .text = QT_TRANSLATE_NOOP("Form1", "User Config")},
    {.kind = kGroupBox, .name = "GroupBox12", .parent = "GroupBox9", .left = 8, .top = 410, .width = 370, .height = 106},
    {.kind = kButton, .name = "Button13", .parent = "GroupBox12", .left = 10, .top = 12, .width = 28, .height = kFieldHeight, .text = "."},
    {.kind = kPathEdit, .name = "Edit174", .parent = "GroupBox12", .left = 42, .top = 12, .width = 196, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Full binary file (*.bin) path")},
    {.kind = kButton, .name = "Button14", .parent = "GroupBox12", .left = 244, .top = 11, .width = 116, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Connect")},
    {.kind = kLabel, .name = "Label179", .parent = "GroupBox12", .left = 10, .top = 44, .text = QT_TRANSLATE_NOOP("Form1", "FW version :")},
    {.kind = kLabel, .name = "Label180", .parent = "GroupBox12", .left = 100, .top = 44},
    {.kind = kLabel, .name = "Label182", .parent = "GroupBox12", .left = 10, .top = 72, .text = QT_TRANSLATE_NOOP("Form1", "CheckSum :")},
    {.kind = kLabel, .name = "Label181", .parent = "GroupBox12", .left = 100, .top = 72},
    {.kind = kButton, .name = "Button16", .parent = "TabSheet8", .left = 14, .top = 538, .width = 116, .height = 30, .text = QT_TRANSLATE_NOOP("Form1", "Read"), .enabled = false},
    {.kind = kButton, .name = "Button17", .parent = "TabSheet8", .left = 140, .top = 538, .width = 116, .height = 30, .text = QT_TRANSLATE_NOOP("Form1", "Default"), .enabled = false},
    {.kind = kButton, .name = "Button18", .parent = "TabSheet8", .left = 266, .top = 538, .width = 116, .height = 30, .text = QT_TRANSLATE_NOOP("Form1", "Apply"), .enabled = false},
    {.kind = kLabel, .name = "LabelController", .parent = "TabSheet8", .left = 14, .top = 574, .width = 370, .height = 30},

    // 'Performance Config' (engineering), group 'User': what is not a catalogue row.
    {.kind = kLabel, .name = "Label173", .parent = "GroupBox1", .left = 8, .top = 20, .text = QT_TRANSLATE_NOOP("Form1", "Vid : ")},
    {.kind = kEdit, .name = "Edit172", .parent = "GroupBox1", .left = 50, .top = 20, .width = 90, .height = kFieldHeight, .text = kLastProbedVendor},
    {.kind = kLabel, .name = "Label174", .parent = "GroupBox1", .left = 150, .top = 20, .text = QT_TRANSLATE_NOOP("Form1", "Pid : ")},
    {.kind = kEdit, .name = "Edit173", .parent = "GroupBox1", .left = 192, .top = 20, .width = 90, .height = kFieldHeight, .text = kLastProbedProduct},
    {.kind = kButton, .name = "Button11", .parent = "GroupBox1", .left = 300, .top = 19, .width = 75, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Link")},
    {.kind = kLabel, .name = "Label3", .parent = "GroupBox1", .left = 8, .top = 508},
    {.kind = kRadioButton, .name = "RadioButton1", .parent = "GroupBox1", .left = 68, .top = 508, .width = 110, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Touch Mode")},
    {.kind = kRadioButton, .name = "RadioButton2", .parent = "GroupBox1", .left = 190, .top = 508, .width = 110, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Mouse Mode")},
    {.kind = kLabel, .name = "Label1", .parent = "GroupBox1", .left = 325, .top = 508},
    {.kind = kLabel, .name = "Label2", .parent = "GroupBox1", .left = 325, .top = 508},
    {.kind = kLabel, .name = "Label4", .parent = "GroupBox1", .left = 325, .top = 508},
    {.kind = kLabel, .name = "Label175", .parent = "GroupBox1", .left = 8, .top = 540, .text = QT_TRANSLATE_NOOP("Form1", "CheckSum :")},
    {.kind = kLabel, .name = "Label177", .parent = "GroupBox1", .left = 128, .top = 540},

    // 'Switch / FW version'.
    {.kind = kLabel, .name = "Label169", .parent = "TabSheet4", .left = 8, .top = 240, .text = QT_TRANSLATE_NOOP("Form1", "FW version :")},
    {.kind = kLabel, .name = "Label170", .parent = "TabSheet4", .left = 100, .top = 240},
    {.kind = kGroupBox, .name = "GroupBox8", .parent = "TabSheet4", .left = 240, .top = 8, .width = 260, .height = 92, .text = QT_TRANSLATE_NOOP("Form1", "Reg read / write")},
    {.kind = kLabel, .name = "Label171", .parent = "GroupBox8", .left = 10, .top = 24, .text = QT_TRANSLATE_NOOP("Form1", "Reg : 0x")},
    {.kind = kEdit, .name = "EditReg", .parent = "GroupBox8", .left = 80, .top = 24, .width = 60, .height = kFieldHeight},
    {.kind = kButton, .name = "Button3", .parent = "GroupBox8", .left = 160, .top = 23, .width = 80, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Read")},
    {.kind = kLabel, .name = "Label172", .parent = "GroupBox8", .left = 10, .top = 56, .text = QT_TRANSLATE_NOOP("Form1", "Data : 0x")},
    {.kind = kEdit, .name = "EditDat", .parent = "GroupBox8", .left = 80, .top = 56, .width = 60, .height = kFieldHeight},
    {.kind = kButton, .name = "Button4", .parent = "GroupBox8", .left = 160, .top = 55, .width = 80, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Write")},
    {.kind = kButton, .name = "Button1", .parent = "TabSheet4", .left = 240, .top = 112, .width = 120, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Read All Bank")},
    {.kind = kGrid, .name = "StringGrid1", .parent = "TabSheet4", .left = 240, .top = 144, .width = 540, .height = 380},
    {.kind = kButton, .name = "Button5", .parent = "TabSheet4", .left = 800, .top = 8, .width = 28, .height = kFieldHeight, .text = "."},
    {.kind = kPathEdit, .name = "Edit169", .parent = "TabSheet4", .left = 832, .top = 8, .width = 290, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Binary (*.fw) file path")},
    {.kind = kButton, .name = "Button6", .parent = "TabSheet4", .left = 800, .top = 38, .width = 28, .height = kFieldHeight, .text = "."},
    {.kind = kPathEdit, .name = "Edit170", .parent = "TabSheet4", .left = 832, .top = 38, .width = 290, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Parameters file (*.par) path")},
    {.kind = kButton, .name = "Button7", .parent = "TabSheet4", .left = 832, .top = 68, .width = 100, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Generate")},
    {.kind = kButton, .name = "Button9", .parent = "TabSheet4", .left = 800, .top = 112, .width = 28, .height = kFieldHeight, .text = "."},
    {.kind = kPathEdit, .name = "Edit171", .parent = "TabSheet4", .left = 832, .top = 112, .width = 290, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Full binary file (*.bin) path")},
    {.kind = kButton, .name = "Button8", .parent = "TabSheet4", .left = 832, .top = 142, .width = 85, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Connect")},
    {.kind = kButton, .name = "Button10", .parent = "TabSheet4", .left = 925, .top = 142, .width = 85, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Copy")},
    {.kind = kMemo, .name = "Memo1", .parent = "TabSheet4", .left = 800, .top = 180, .width = 322, .height = 200},
    // The protocol trace, under the grid across the page: a report is a long line.
    {.kind = kCheckBox, .name = "CheckBoxTrace", .parent = "TabSheet4", .left = 8, .top = 534, .width = 150, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Protocol trace")},
    {.kind = kButton, .name = "ButSaveLog", .parent = "TabSheet4", .left = 1022, .top = 532, .width = 100, .height = kButtonHeight, .text = QT_TRANSLATE_NOOP("Form1", "Save log...")},
    {.kind = kMemo, .name = "MemoTrace", .parent = "TabSheet4", .left = 8, .top = 562, .width = 1114, .height = 102},

    // 'Second Display': the cross of display buttons (centre, above, right, below, left).
    {.kind = kSpeedButton, .name = "SpeedButton1", .parent = "TabSheet7", .left = 133, .top = 200, .width = 129, .height = 81, .text = "SpeedButton1", .enabled = false},
    {.kind = kSpeedButton, .name = "SpeedButton2", .parent = "TabSheet7", .left = 133, .top = 113, .width = 129, .height = 81, .text = "SpeedButton2", .enabled = false},
    {.kind = kSpeedButton, .name = "SpeedButton3", .parent = "TabSheet7", .left = 264, .top = 200, .width = 129, .height = 81, .text = "SpeedButton3", .enabled = false},
    {.kind = kSpeedButton, .name = "SpeedButton4", .parent = "TabSheet7", .left = 133, .top = 287, .width = 129, .height = 81, .text = "SpeedButton4", .enabled = false},
    {.kind = kSpeedButton, .name = "SpeedButton5", .parent = "TabSheet7", .left = 2, .top = 200, .width = 129, .height = 81, .text = "SpeedButton5", .enabled = false},
});
// clang-format on

// 'User Config' rows: caption and value on one line, "<", bar and ">" on the next.
constexpr int kSliderFirstTop = 22;
// A bar sits 24 pixels under its caption and is kFieldHeight + 2 = 24 high, so a pitch of 52
// leaves 4 pixels before the next row's caption.
constexpr int kSliderPitch = 52;
constexpr int kStepButtonWidth = 26;
// The value edit hugs the row's right edge, so its left is right - 58.
constexpr int kValueEditWidth = 58;

// Names the object first and keys the registry by the resulting objectName, so the key and the Qt
// name match. A repeated name replaces the earlier registry entry, and the earlier widget can then
// no longer be reached through the registry.
void Register(QObject* object, std::string_view name, ControlRegistry& registry) {
  object->setObjectName(ToQString(name));
  registry.insert(object->objectName(), object);
}

// The 'Bank 0' grid, 17 x 17 cells: row 0 and column 0 are the headings; nobody types into it.
QWidget* MakeGrid(QWidget* parent) {
  auto* grid = new QTableWidget(17, 17, parent);
  // With both headers hidden, row 0 and column 0 are ordinary cells that act as the headings.
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  // NoEditTriggers, together with items that never get ItemIsEditable, keeps every cell read-only.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows are one field high. Columns are 30 pixels, except the wider heading column 0 at 56.
  grid->verticalHeader()->setDefaultSectionSize(kFieldHeight);
  grid->horizontalHeader()->setDefaultSectionSize(30);
  grid->setColumnWidth(0, 56);
  // Heading cells borrow the palette's button colour, read once before the loop.
  const QColor heading = grid->palette().color(QPalette::Button);
  for (int row = 0; row < 17; ++row) {
    for (int column = 0; column < 17; ++column) {
      auto* item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setTextAlignment(Qt::AlignCenter);
      // Heading cells drop ItemIsSelectable, so SingleSelection can only land on a data cell.
      if (row == 0 || column == 0) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(heading);
      }
      grid->setItem(row, column, item);
    }
  }
  return grid;
}

// Builds the bare widget for a kind, with its translated text. CreateControl does the naming,
// placement, sizing and enabling afterwards.
QWidget* MakeWidget(const DesignedControl& design, QWidget* parent) {
  const QString text = Translated(design.text);
  switch (design.kind) {
    case kTabSheet:
      // A tab sheet is a plain page; CreateControl adds it to the tab widget.
      return new QWidget(parent);
    case kGroupBox:
      return new QGroupBox(text, parent);
    case kPanel: {
      auto* panel = new QFrame(parent);
      panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
      panel->setLineWidth(1);
      return panel;
    }
    case kLabel: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      // Captions take no clicks: an empty or wide label never hides the field beside it.
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      return label;
    }
    // The design text becomes the initial content, as with the Vid and Pid edits.
    case kEdit:
      return new QLineEdit(text, parent);
    // A path edit shows its text only as a placeholder, so an untouched edit reads back empty.
    case kPathEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setPlaceholderText(text);
      return edit;
    }
    // Shows a value right-aligned like a number. NoFocus keeps Tab from stopping on it.
    case kReadOnlyEdit: {
      auto* edit = new QLineEdit(text, parent);
      edit->setReadOnly(true);
      edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      edit->setFocusPolicy(Qt::NoFocus);
      return edit;
    }
    case kButton:
      return new QPushButton(text, parent);
    case kSpeedButton: {
      auto* button = new QToolButton(parent);
      button->setText(text);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      return button;
    }
    case kCheckBox:
      return new QCheckBox(text, parent);
    case kRadioButton:
      return new QRadioButton(text, parent);
    // Range and value stay at QSlider defaults here; CreateSliderRows sets them from the slider
    // table.
    case kTrackBar:
      return new QSlider(Qt::Horizontal, parent);
    // Lines are never wrapped, so each line written, such as one trace report, stays one line that
    // scrolls sideways.
    case kMemo: {
      auto* memo = new QPlainTextEdit(parent);
      memo->setLineWrapMode(QPlainTextEdit::NoWrap);
      return memo;
    }
    case kGrid:
      return MakeGrid(parent);
  }
  // Reached only for a value outside the listed kinds, so callers still get a widget rather than
  // null.
  return new QWidget(parent);
}

}  // namespace

QString ToQString(std::string_view text) {
  // The length is passed explicitly, so the view need not be NUL-terminated.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Translated(std::string_view text) {
  // Empty text yields a null QString without any lookup.
  if (text.empty()) return {};
  // translate needs a NUL-terminated key, so the view is copied into a temporary std::string that
  // lives until the call returns.
  return QCoreApplication::translate(kTextContext, std::string(text).c_str());
}

namespace {
constexpr const char* kSourceProperty = "sourceText";
}  // namespace

void SetCaption(QWidget* control, std::string_view text) {
  const QString shown = Translated(text);
  // The untranslated text is stored on any widget passed in, including kinds other than the three
  // below, so CaptionSource finds it for every control given a caption.
  control->setProperty(kSourceProperty, ToQString(text));
  // QAbstractButton covers push, tool, check and radio buttons. Other widgets, such as edits, keep
  // their shown text unchanged here.
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(shown);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(shown);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(shown);
  }
}

QString CaptionSource(const QObject* control, const QString& shown) {
  // An invalid QVariant means SetCaption never ran on this control, so the shown text is returned
  // instead.
  const QVariant source = control->property(kSourceProperty);
  return source.isValid() ? source.toString() : shown;
}

// Both spans view constant arrays with static storage, so they stay valid for the whole run.
std::span<const DesignedControl> DesignedPages() { return kPages; }
std::span<const DesignedControl> DesignedControls() { return kControls; }

void FitLabel(QWidget* label) {
  // A hint of 60 x 16 becomes 60 x 22 because of the kFieldHeight floor, while a two-line hint of
  // 60 x 34 is kept.
  const QSize hint = label->sizeHint();
  label->resize(hint.width(), std::max(hint.height(), kFieldHeight));
}

void FitToContents(QWidget* container) {
  // A default QRect is null, and united() with a null rect returns the other rect, so the first
  // counted child starts the box.
  QRect used;
  for (QObject* child : container->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Only what start-up hid on purpose is left out; children of a window not yet shown
    // count as hidden to Qt until it appears.
    if (widget == nullptr ||
        (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden())) {
      continue;
    }
    used = used.united(widget->geometry());
  }
  // right() and bottom() are inclusive, hence the + 1, and then 12 and 10 pixels of margin follow.
  // A child at (8, 20) sized 370 x 60 gives right 377, bottom 79 and a 390 x 90 container. With no
  // counted children, the null rect gives 12 x 10.
  container->resize(used.right() + 1 + 12, used.bottom() + 1 + 10);
}

QWidget* CreateControl(const DesignedControl& design, QWidget* parent, ControlRegistry& registry) {
  // The caption is set before sizing so that FitLabel measures the translated text; enabling comes
  // last.
  QWidget* widget = MakeWidget(design, parent);
  Register(widget, design.name, registry);
  // Empty design text skips SetCaption, so such controls get no source property and CaptionSource
  // falls back to what they show.
  if (!design.text.empty()) SetCaption(widget, design.text);
  // The tab widget manages a page's geometry, so move, resize and setEnabled are skipped for tab
  // sheets. Under a parent that is not a QTabWidget the page is only a child widget.
  if (design.kind == kTabSheet) {
    if (auto* pages = qobject_cast<QTabWidget*>(parent))
      pages->addTab(widget, Translated(design.text));
    return widget;
  }
  widget->move(design.left, design.top);
  // A size is applied only when both width and height are positive. A label missing either one
  // takes its text's size, and other kinds keep Qt's default size.
  if (design.width > 0 && design.height > 0) {
    widget->resize(design.width, design.height);
  } else if (design.kind == kLabel) {
    FitLabel(widget);
  }
  // A label given a width is a sized text block, such as Label178 in Panel1. It wraps and centres,
  // overriding MakeWidget's left alignment.
  if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && design.width > 0) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
  }
  // Tab sheets never reach this line, so their enabled flag has no effect.
  widget->setEnabled(design.enabled);
  return widget;
}

// group must already have its final width, because each row's right edge is measured from it.
// kSliders and kSliderControls are read at the same index.
void CreateSliderRows(QWidget* group, ControlRegistry& registry) {
  // For a 370-wide group right is 360: the value edit spans 302..359, '<' spans 10..35, the bar
  // spans 40..329 (width 360 - 52 - 18 = 290) and '>' spans 334..359.
  const int right = group->width() - 10;
  int top = kSliderFirstTop;
  int captionNumber = kFirstSliderCaption;  // one per slider
  for (size_t i = 0; i < kSliders.size(); ++i) {
    const SliderSpec& slider = kSliders[i];
    const SliderControls& controls = kSliderControls[i];
    // Captions are named Label183, Label184, and so on, in slider order.
    const std::string caption = "Label" + std::to_string(captionNumber++);
    const std::string down = "Button" + std::to_string(controls.downButton);
    const std::string up = "Button" + std::to_string(controls.upButton);
    // clang-format off
    const DesignedControl row[] = {
        {.kind = kLabel, .name = caption, .parent = "", .left = 10, .top = top, .text = slider.caption},
        {.kind = kReadOnlyEdit, .name = controls.edit, .parent = "", .left = right - kValueEditWidth, .top = top, .width = kValueEditWidth, .height = kFieldHeight, .text = "0"},
        {.kind = kButton, .name = down, .parent = "", .left = 10, .top = top + 24, .width = kStepButtonWidth, .height = kFieldHeight + 2, .text = "<"},
        {.kind = kTrackBar, .name = controls.trackBar, .parent = "", .left = 14 + kStepButtonWidth, .top = top + 24, .width = right - 2 * kStepButtonWidth - 18, .height = kFieldHeight + 2},
        {.kind = kButton, .name = up, .parent = "", .left = right - kStepButtonWidth, .top = top + 24, .width = kStepButtonWidth, .height = kFieldHeight + 2, .text = ">"},
    };
    // clang-format on
    for (const DesignedControl& design : row) CreateControl(design, group, registry);
    // The bar is fetched back from the registry by the name just registered, so its range can
    // replace the QSlider defaults.
    auto* bar = qobject_cast<QSlider*>(registry.value(ToQString(controls.trackBar)));
    bar->setRange(slider.minimum, slider.maximum);
    bar->setValue(slider.minimum);
    // The page step is a tenth of the range, at least 1: 0..255 gives 25, and 0..5 gives 1.
    bar->setPageStep(std::max(1, (slider.maximum - slider.minimum) / 10));
    // After the last row, top sits one pitch below it, and that is where "Right Click Enable"
    // goes.
    top += kSliderPitch;
  }
  // clang-format off
  CreateControl({.kind = kCheckBox, .name = "CheckBox8", .parent = "", .left = 10, .top = top, .width = 220, .height = kFieldHeight, .text = QT_TRANSLATE_NOOP("Form1", "Right Click Enable")},
                group, registry);
  // clang-format on
}

}  // namespace touch
