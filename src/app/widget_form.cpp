/*
 * Gives the operations name-based access to the window's Qt controls. Each call looks a control up
 * in the registry by name, checks that it is a kind the request fits, and otherwise throws
 * std::invalid_argument (std::out_of_range for a cell outside the grid). The controls can be built
 * lazily: the builder in pending_ runs once, either when a name is not yet registered or before a
 * walk over all controls. Messages, questions and file choices go to the hooks when those are set,
 * and otherwise to Qt dialogs. A control's colour is kept as a property, so RefreshColours can
 * work out its readable shade again when the palette changes.
 */
#include "app/widget_form.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <stdexcept>
#include <string>

#include "app/contrast.h"
#include "app/file_filter.h"

namespace touch {
namespace {

std::string ToStd(const QString& text) { return text.toStdString(); }

QTableWidgetItem* GridItem(QTableWidget* grid, int column, int row) {
  // Checked first because item() returns null both outside the grid and for an empty cell, and the
  // null case below creates an item.
  if (column < 0 || column >= grid->columnCount() || row < 0 || row >= grid->rowCount()) {
    throw std::out_of_range("StringGrid1 has no cell at column " + std::to_string(column) +
                            ", row " + std::to_string(row));
  }
  QTableWidgetItem* item = grid->item(row, column);
  if (item == nullptr) {
    // An empty cell gets an item on first use, enabled and selectable but without ItemIsEditable,
    // so the user cannot type into it.
    item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, item);
  }
  return item;
}

QColor ColourOf(Colour colour) {
  switch (colour) {
    case Colour::kRed:
      return QColor(255, 0, 0);
    case Colour::kBlue:
      return QColor(0, 0, 255);
    case Colour::kWindowText:
      break;
  }
  // kWindowText gives an invalid QColor; SetColour returns before calling this for it.
  return {};
}

// A file dialog's title says what it is for, by the kind of file its filter offers.
QString DialogTitle(std::string_view filter, bool save) {
  const auto offers = [filter](std::string_view pattern) {
    // Compares the filter's first field, up to the first '|', with the pattern: "*.PAR|..." offers
    // "*.PAR". A filter without '|' is compared whole, since find gives npos and substr then takes
    // everything.
    return filter.substr(0, filter.find('|')) == pattern;
  };
  if (offers("*.PAR")) {
    return save ? QCoreApplication::translate("touch::TForm1", "Save parameter file")
                : QCoreApplication::translate("touch::TForm1", "Load parameter file");
  }
  if (offers("*.BIN")) {
    return save ? QCoreApplication::translate("touch::TForm1", "Save firmware image")
                : QCoreApplication::translate("touch::TForm1", "Open firmware image");
  }
  if (offers("*.FW")) return QCoreApplication::translate("touch::TForm1", "Open program file");
  return save ? QCoreApplication::translate("touch::TForm1", "Save")
              : QCoreApplication::translate("touch::TForm1", "Open");
}

// The colour a control was given (a Colour), kept to shade it again when the palette changes.
constexpr const char* kColourProperty = "touchColour";

}  // namespace

void WidgetForm::Complete() const {
  if (!pending_) return;
  // Moved out and cleared before it runs, so a lookup the builder makes itself cannot start the
  // build again.
  const std::function<void()> build = std::move(pending_);
  pending_ = nullptr;
  build();
}

std::vector<std::string> WidgetForm::ControlNames() const {
  Complete();
  std::vector<std::string> names;
  for (const QString& name : controls_.keys()) names.push_back(name.toStdString());
  return names;
}

WidgetForm::WidgetForm(QWidget& window, const ControlRegistry& controls, Hooks hooks)
    : window_(window), controls_(controls), hooks_(std::move(hooks)) {}

QObject* WidgetForm::Control(std::string_view name) const {
  const QString key = ToQString(name);
  // Only a name that is not yet known runs the build; known names are returned without building
  // the rest.
  if (pending_ && !controls_.contains(key)) Complete();
  return controls_.value(key);
}

QObject* WidgetForm::Require(std::string_view name) const {
  QObject* object = Control(name);
  if (object == nullptr)
    throw std::invalid_argument("The window has no control named " + std::string(name) + ".");
  return object;
}

QWidget* WidgetForm::RequireWidget(std::string_view name) const {
  auto* widget = qobject_cast<QWidget*>(Require(name));
  if (widget == nullptr)
    throw std::invalid_argument(std::string(name) + " is not a window control.");
  return widget;
}

std::string WidgetForm::Text(std::string_view control) const {
  QObject* object = Require(control);
  if (auto* edit = qobject_cast<QLineEdit*>(object)) return ToStd(edit->text());
  // Captions read back in the language the pages wrote them in.
  if (auto* label = qobject_cast<QLabel*>(object))
    return ToStd(CaptionSource(label, label->text()));
  if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    return ToStd(CaptionSource(button, button->text()));
  }
  if (auto* group = qobject_cast<QGroupBox*>(object))
    return ToStd(CaptionSource(group, group->title()));
  if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) return ToStd(memo->toPlainText());
  // The window itself answers with its title; any other kind of object throws below.
  if (auto* window = qobject_cast<QWidget*>(object); window == &window_)
    return ToStd(window_.windowTitle());
  throw std::invalid_argument(std::string(control) + " has no text.");
}

void WidgetForm::SetText(std::string_view control, std::string_view text) {
  QObject* object = Require(control);
  const QString value = ToQString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    edit->setText(value);
    edit->setCursorPosition(0);  // long paths show their beginning, as typed
  } else if (auto* label = qobject_cast<QLabel*>(object)) {
    SetCaption(label, text);
    if (!label->wordWrap()) FitLabel(label);  // captions size themselves to their text
  } else if (qobject_cast<QAbstractButton*>(object) != nullptr ||
             qobject_cast<QGroupBox*>(object) != nullptr) {
    SetCaption(static_cast<QWidget*>(object), text);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
    memo->setPlainText(value);
  } else if (object == &window_) {
    window_.setWindowTitle(value);
  } else {
    throw std::invalid_argument(std::string(control) + " has no text.");
  }
}

void WidgetForm::SetColour(std::string_view control, Colour colour) {
  QWidget* widget = RequireWidget(control);
  // Stored before shading so RefreshColours can find it; kWindowText is stored too and skipped
  // there.
  widget->setProperty(kColourProperty, static_cast<int>(colour));
  if (colour == Colour::kWindowText) {
    widget->setPalette(QPalette());  // back to the inherited colours
    return;
  }
  // Red stays red and blue blue, in a shade that can be read on the colour behind the text,
  // the page's rather than the window's (pure blue on a dark palette hardly can).
  QPalette palette = widget->palette();
  // The shade is worked out from the background behind the widget at this moment, which is why a
  // palette change calls for RefreshColours.
  const QColor shade = ReadableShade(ColourOf(colour), BackgroundBehind(*widget));
  palette.setColor(QPalette::WindowText, shade);
  palette.setColor(QPalette::Text, shade);
  palette.setColor(QPalette::ButtonText, shade);
  widget->setPalette(palette);
}

void WidgetForm::RefreshColours() {
  Complete();
  for (QObject* object : controls_) {
    const QVariant colour = object->property(kColourProperty);
    // Controls never coloured, or set back to window text, keep their inherited palette.
    if (!colour.isValid() || colour.toInt() == static_cast<int>(Colour::kWindowText)) continue;
    SetColour(ToStd(object->objectName()), static_cast<Colour>(colour.toInt()));
  }
}

bool WidgetForm::Checked(std::string_view control) const {
  auto* button = qobject_cast<QAbstractButton*>(Require(control));
  if (button == nullptr) throw std::invalid_argument(std::string(control) + " cannot be checked.");
  return button->isChecked();
}

void WidgetForm::SetChecked(std::string_view control, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Require(control));
  if (button == nullptr) throw std::invalid_argument(std::string(control) + " cannot be checked.");
  // Checking, or unchecking a button that is not checked, needs no workaround.
  if (checked || !button->isChecked()) {
    button->setChecked(checked);
    return;
  }
  // An exclusive group will not let its checked button go by itself; unchecking leaves the
  // group with none checked, as the operations expect.
  QButtonGroup* group = button->group();
  const bool groupExclusive = group != nullptr && group->exclusive();
  const bool autoExclusive = button->autoExclusive();
  // Both group exclusivity and auto-exclusivity are lifted around the uncheck and put back
  // afterwards; the group stays with nothing checked until a button is checked again.
  if (groupExclusive) group->setExclusive(false);
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(autoExclusive);
  if (groupExclusive) group->setExclusive(true);
}

bool WidgetForm::Enabled(std::string_view control) const {
  QObject* object = Require(control);
  // For a timer, enabled means running.
  if (auto* timer = qobject_cast<QTimer*>(object)) return timer->isActive();
  // The control's own switch, whatever its parents say.
  return !qobject_cast<QWidget*>(object)->testAttribute(Qt::WA_ForceDisabled);
}

void WidgetForm::SetEnabled(std::string_view control, bool enabled) {
  QObject* object = Require(control);
  if (auto* timer = qobject_cast<QTimer*>(object)) {
    if (!enabled) {
      timer->stop();
    } else if (!timer->isActive()) {
      timer->start();
    }
    return;
  }
  qobject_cast<QWidget*>(object)->setEnabled(enabled);
}

int WidgetForm::Position(std::string_view control) const {
  auto* bar = qobject_cast<QSlider*>(Require(control));
  if (bar == nullptr) throw std::invalid_argument(std::string(control) + " is not a track bar.");
  return bar->value();
}

void WidgetForm::SetPosition(std::string_view control, int position) {
  auto* bar = qobject_cast<QSlider*>(Require(control));
  if (bar == nullptr) throw std::invalid_argument(std::string(control) + " is not a track bar.");
  bar->setValue(position);
}

std::string WidgetForm::Cell(int column, int row) const {
  // The arguments are column then row, as GridItem takes them; Qt's own item() takes row first.
  return ToStd(GridItem(Find<QTableWidget>("StringGrid1"), column, row)->text());
}

void WidgetForm::SetCell(int column, int row, std::string_view text) {
  GridItem(Find<QTableWidget>("StringGrid1"), column, row)->setText(ToQString(text));
}

void WidgetForm::AppendLine(std::string_view control, std::string_view line) {
  auto* memo = qobject_cast<QPlainTextEdit*>(Require(control));
  if (memo == nullptr) throw std::invalid_argument(std::string(control) + " is not a text box.");
  memo->appendPlainText(ToQString(line));
}

void WidgetForm::ShowMessage(std::string_view text) { ShowBox(text, QMessageBox::Critical); }
void WidgetForm::ShowWarning(std::string_view text) { ShowBox(text, QMessageBox::Warning); }
void WidgetForm::ShowInformation(std::string_view text) { ShowBox(text, QMessageBox::Information); }

void WidgetForm::ShowStatus(std::string_view text) {
  // The window's status bar; the controller's line beside it stays.
  if (auto* bar = qobject_cast<QStatusBar*>(Control("StatusBar"))) {
    // The message goes away after 10000 ms; without a status bar, nothing is shown.
    bar->showMessage(ToQString(text), 10000);
  }
}

void WidgetForm::ShowBox(std::string_view text, QMessageBox::Icon icon) {
  // A set hook takes the place of the dialog completely.
  if (hooks_.showMessage) {
    hooks_.showMessage(text, icon);
    return;
  }
  QMessageBox box(icon, window_.windowTitle(), ToQString(text), QMessageBox::Ok,
                  window_.isVisible() ? &window_ : nullptr);
  box.exec();
}

void WidgetForm::ShowControl(std::string_view control) {
  auto* widget = qobject_cast<QWidget*>(Control(control));
  if (widget == nullptr) return;
  // The page that holds it in front, when the view shows that page at all.
  for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    for (QWidget* outer = up->parentWidget(); outer != nullptr; outer = outer->parentWidget()) {
      auto* tabs = qobject_cast<QTabWidget*>(outer);
      if (tabs == nullptr) continue;
      const int index = tabs->indexOf(up);
      if (index >= 0 && tabs->isTabVisible(index)) tabs->setCurrentIndex(index);
      break;
    }
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      // The whole field, not just its cursor.
      const QRect field(widget->mapTo(scroll->widget(), QPoint(0, 0)), widget->size());
      // The margins are half the field's size plus 8 around its centre, so the whole field comes
      // into view: a 100×20 field gets margins of 58 and 18.
      scroll->ensureVisible(field.center().x(), field.center().y(), field.width() / 2 + 8,
                            field.height() / 2 + 8);
    }
  }
  widget->setFocus(Qt::OtherFocusReason);
  // The field's text is selected whole, so typing replaces it.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}

std::optional<std::string> WidgetForm::PickSaveFile(std::string_view filter,
                                                    const std::string& suggested) {
  if (hooks_.pickSaveFile) return hooks_.pickSaveFile(filter, suggested);
  const QString path = QFileDialog::getSaveFileName(&window_, DialogTitle(filter, true),
                                                    ToQString(suggested), QtFileFilter(filter));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

bool WidgetForm::Ask(std::string_view question, std::string_view first, std::string_view second) {
  if (hooks_.ask) return hooks_.ask(question, first, second);
  QMessageBox box(QMessageBox::Warning, window_.windowTitle(), ToQString(question),
                  QMessageBox::NoButton, window_.isVisible() ? &window_ : nullptr);
  QPushButton* yes = box.addButton(ToQString(first), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(ToQString(second), QMessageBox::RejectRole);
  // The second answer is both the default and the Escape button, so Enter or Esc gives false; only
  // a click on the first button gives true.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

std::optional<std::string> WidgetForm::PickFile(std::string_view filter) {
  if (hooks_.pickFile) return hooks_.pickFile(filter);
  // The open dialog starts at the file picked last, while the save dialog starts at the suggested
  // name.
  const QString path = QFileDialog::getOpenFileName(&window_, DialogTitle(filter, false),
                                                    lastPickedFile_, QtFileFilter(filter));
  if (path.isEmpty()) return std::nullopt;
  // Updated only when a file is picked; a cancel keeps the previous start.
  lastPickedFile_ = path;
  return path.toStdString();
}

void WidgetForm::Wait(std::chrono::milliseconds duration, std::string_view what) {
  // Passed on to waiter_ with both its duration and its description.
  waiter_->Wait(duration, what);
}

}  // namespace touch
