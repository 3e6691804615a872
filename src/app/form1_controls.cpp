// The Form interface over the window's widgets: what the operations read and change.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "app/file_filter.h"
#include "app/form1.h"

namespace touch {
namespace {

std::string ToStd(const QString& text) { return text.toStdString(); }

// Takes column before row, the reverse of QTableWidget::item. Outside the grid it throws
// std::out_of_range; for example, column 3 of a three-column grid fails. A cell never filled gets
// an empty item on first access, enabled and selectable but not editable, so Cell returns "" for
// it and SetCell always has an item to write into.
QTableWidgetItem* GridItem(QTableWidget* grid, int column, int row) {
  if (column < 0 || column >= grid->columnCount() || row < 0 || row >= grid->rowCount()) {
    throw std::out_of_range("StringGrid1 has no cell at column " + std::to_string(column) +
                            ", row " + std::to_string(row));
  }
  QTableWidgetItem* item = grid->item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, item);
  }
  return item;
}

// kWindowText falls through to an invalid default QColor; SetColour handles that case before it
// would call here.
QColor ColourOf(Colour colour) {
  switch (colour) {
    case Colour::kRed:
      return QColor(255, 0, 0);
    case Colour::kBlue:
      return QColor(0, 0, 255);
    case Colour::kWindowText:
      break;
  }
  return {};
}

}  // namespace

// Looks the name up in controls_ and gives null when none is registered; Require turns that null
// into invalid_argument.
QObject* TForm1::Control(std::string_view name) const { return controls_.value(ToQString(name)); }

QObject* TForm1::Require(std::string_view name) const {
  QObject* object = Control(name);
  if (object == nullptr)
    throw std::invalid_argument("The window has no control named " + std::string(name) + ".");
  return object;
}

// Besides the name, demands a QWidget, so a registered timer or other non-widget object throws
// here.
QWidget* TForm1::RequireWidget(std::string_view name) const {
  auto* widget = qobject_cast<QWidget*>(Require(name));
  if (widget == nullptr)
    throw std::invalid_argument(std::string(name) + " is not a window control.");
  return widget;
}

// The kinds are tried in this order and the first match wins. A group box gives its title, a plain
// text box all of its lines, and the form itself its window title.
std::string TForm1::Text(std::string_view control) const {
  QObject* object = Require(control);
  if (auto* edit = qobject_cast<QLineEdit*>(object)) return ToStd(edit->text());
  if (auto* label = qobject_cast<QLabel*>(object)) return ToStd(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(object)) return ToStd(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(object)) return ToStd(group->title());
  if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) return ToStd(memo->toPlainText());
  // Only the form itself, when registered in controls_, reaches the window title; any other widget
  // falls through to the exception.
  if (auto* window = qobject_cast<QWidget*>(object); window == this) return ToStd(windowTitle());
  throw std::invalid_argument(std::string(control) + " has no text.");
}

// Accepts the same kinds, in the same order, as Text, so a control Text rejects is rejected here
// too.
void TForm1::SetText(std::string_view control, std::string_view text) {
  QObject* object = Require(control);
  const QString value = ToQString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    edit->setText(value);
    edit->setCursorPosition(0);  // long paths show their beginning, as typed
  } else if (auto* label = qobject_cast<QLabel*>(object)) {
    label->setText(value);
    if (!label->wordWrap()) FitLabel(label);  // captions size themselves to their text
  } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
    button->setText(value);
  } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
    group->setTitle(value);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) {
    memo->setPlainText(value);
  } else if (object == this) {
    setWindowTitle(value);
  } else {
    throw std::invalid_argument(std::string(control) + " has no text.");
  }
}

// kWindowText replaces the whole palette with a default one. Any other colour is set on the window
// text, text and button text roles alike, so labels, edits and buttons all show it.
void TForm1::SetColour(std::string_view control, Colour colour) {
  QWidget* widget = RequireWidget(control);
  if (colour == Colour::kWindowText) {
    widget->setPalette(QPalette());  // back to the inherited colours
    return;
  }
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ColourOf(colour));
  palette.setColor(QPalette::Text, ColourOf(colour));
  palette.setColor(QPalette::ButtonText, ColourOf(colour));
  widget->setPalette(palette);
}

bool TForm1::Checked(std::string_view control) const {
  auto* button = qobject_cast<QAbstractButton*>(Require(control));
  if (button == nullptr) throw std::invalid_argument(std::string(control) + " cannot be checked.");
  return button->isChecked();
}

void TForm1::SetChecked(std::string_view control, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Require(control));
  if (button == nullptr) throw std::invalid_argument(std::string(control) + " cannot be checked.");
  // Checking, or unchecking a button that is already unchecked, is done directly; only unchecking
  // a checked button needs the steps below.
  if (checked || !button->isChecked()) {
    button->setChecked(checked);
    return;
  }
  // An exclusive group will not let its checked button go by itself; unchecking leaves the
  // group with none checked, as the operations expect.
  QButtonGroup* group = button->group();
  // Both kinds of exclusivity are saved and restored afterwards, so the buttons behave as radio
  // buttons again on the user's next click.
  const bool groupExclusive = group != nullptr && group->exclusive();
  const bool autoExclusive = button->autoExclusive();
  if (groupExclusive) group->setExclusive(false);
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(autoExclusive);
  if (groupExclusive) group->setExclusive(true);
}

bool TForm1::Enabled(std::string_view control) const {
  QObject* object = Require(control);
  // A timer counts as enabled while it runs.
  if (auto* timer = qobject_cast<QTimer*>(object)) return timer->isActive();
  // The control's own switch, whatever its parents say.
  return !qobject_cast<QWidget*>(object)->testAttribute(Qt::WA_ForceDisabled);
}

void TForm1::SetEnabled(std::string_view control, bool enabled) {
  QObject* object = Require(control);
  // Enabling a timer that already runs leaves it alone, so its interval does not restart.
  // Disabling stops it.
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

int TForm1::Position(std::string_view control) const {
  auto* bar = qobject_cast<QSlider*>(Require(control));
  if (bar == nullptr) throw std::invalid_argument(std::string(control) + " is not a track bar.");
  return bar->value();
}

void TForm1::SetPosition(std::string_view control, int position) {
  auto* bar = qobject_cast<QSlider*>(Require(control));
  if (bar == nullptr) throw std::invalid_argument(std::string(control) + " is not a track bar.");
  // QSlider clamps a position outside its range to the nearer end.
  bar->setValue(position);
}

std::string TForm1::Cell(int column, int row) const {
  // The grid is always the one named StringGrid1.
  return ToStd(GridItem(Find<QTableWidget>("StringGrid1"), column, row)->text());
}

void TForm1::SetCell(int column, int row, std::string_view text) {
  GridItem(Find<QTableWidget>("StringGrid1"), column, row)->setText(ToQString(text));
}

void TForm1::AppendLine(std::string_view control, std::string_view line) {
  auto* memo = qobject_cast<QPlainTextEdit*>(Require(control));
  if (memo == nullptr) throw std::invalid_argument(std::string(control) + " is not a text box.");
  memo->appendPlainText(ToQString(line));
}

void TForm1::ShowMessage(std::string_view text) {
  // When the environment has a showMessage hook (main sets one for --print-messages), the text
  // goes there and no box appears. Otherwise a modal box is shown, parented to the form only while
  // the form is visible.
  if (env_.showMessage) {
    env_.showMessage(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, windowTitle(), ToQString(text), QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.exec();
}

// The ask hook answers when it is set. Otherwise the result is true only when the first button was
// clicked. The second button is both default and escape button, so Enter, Escape and closing the
// box all give false.
bool TForm1::Ask(std::string_view text, std::string_view first, std::string_view second) {
  if (env_.ask) return env_.ask(text, first, second);
  QMessageBox box(QMessageBox::Warning, windowTitle(), ToQString(text), QMessageBox::NoButton,
                  isVisible() ? this : nullptr);
  QPushButton* yes = box.addButton(ToQString(first), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(ToQString(second), QMessageBox::RejectRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

std::optional<std::string> TForm1::PickFile(std::string_view filter) {
  if (env_.pickFile) return env_.pickFile(filter);
  const QString path =
      QFileDialog::getOpenFileName(this, "Open", lastPickedFile_, QtFileFilter(filter));
  // A cancelled dialog gives an empty path and returns nullopt without changing lastPickedFile_,
  // so the next dialog opens at the last file actually chosen.
  if (path.isEmpty()) return std::nullopt;
  lastPickedFile_ = path;
  return path.toStdString();
}

void TForm1::Wait(std::chrono::milliseconds duration, std::string_view what) {
  // The waiter does the waiting; the form only passes the duration and what is awaited.
  waiter_->Wait(duration, what);
}

}  // namespace touch
