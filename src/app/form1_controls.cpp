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
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "app/contrast.h"
#include "app/file_filter.h"
#include "app/form1.h"

namespace touch {
namespace {

std::string ToStd(const QString& text) { return text.toStdString(); }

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

// The colour a control was given (a Colour), kept to shade it again when the palette changes.
constexpr const char* kColourProperty = "touchColour";

}  // namespace

QObject* TForm1::Control(std::string_view name) const { return controls_.value(ToQString(name)); }

QObject* TForm1::Require(std::string_view name) const {
  QObject* object = Control(name);
  if (object == nullptr)
    throw std::invalid_argument("The window has no control named " + std::string(name) + ".");
  return object;
}

QWidget* TForm1::RequireWidget(std::string_view name) const {
  auto* widget = qobject_cast<QWidget*>(Require(name));
  if (widget == nullptr)
    throw std::invalid_argument(std::string(name) + " is not a window control.");
  return widget;
}

std::string TForm1::Text(std::string_view control) const {
  QObject* object = Require(control);
  if (auto* edit = qobject_cast<QLineEdit*>(object)) return ToStd(edit->text());
  if (auto* label = qobject_cast<QLabel*>(object)) return ToStd(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(object)) return ToStd(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(object)) return ToStd(group->title());
  if (auto* memo = qobject_cast<QPlainTextEdit*>(object)) return ToStd(memo->toPlainText());
  if (auto* window = qobject_cast<QWidget*>(object); window == this) return ToStd(windowTitle());
  throw std::invalid_argument(std::string(control) + " has no text.");
}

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

void TForm1::SetColour(std::string_view control, Colour colour) {
  QWidget* widget = RequireWidget(control);
  widget->setProperty(kColourProperty, static_cast<int>(colour));
  if (colour == Colour::kWindowText) {
    widget->setPalette(QPalette());  // back to the inherited colours
    return;
  }
  // Red stays red and blue blue, in a shade that can be read on the window's own colour
  // (pure blue on a dark palette hardly can).
  QPalette palette = widget->palette();
  const QColor shade = ReadableShade(ColourOf(colour), this->palette().color(QPalette::Window));
  palette.setColor(QPalette::WindowText, shade);
  palette.setColor(QPalette::Text, shade);
  palette.setColor(QPalette::ButtonText, shade);
  widget->setPalette(palette);
}

void TForm1::RefreshColours() {
  for (QObject* object : controls_) {
    const QVariant colour = object->property(kColourProperty);
    if (!colour.isValid() || colour.toInt() == static_cast<int>(Colour::kWindowText)) continue;
    SetColour(ToStd(object->objectName()), static_cast<Colour>(colour.toInt()));
  }
}

bool TForm1::Checked(std::string_view control) const {
  auto* button = qobject_cast<QAbstractButton*>(Require(control));
  if (button == nullptr) throw std::invalid_argument(std::string(control) + " cannot be checked.");
  return button->isChecked();
}

void TForm1::SetChecked(std::string_view control, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Require(control));
  if (button == nullptr) throw std::invalid_argument(std::string(control) + " cannot be checked.");
  if (checked || !button->isChecked()) {
    button->setChecked(checked);
    return;
  }
  // An exclusive group will not let its checked button go by itself; unchecking leaves the
  // group with none checked, as the operations expect.
  QButtonGroup* group = button->group();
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
  if (auto* timer = qobject_cast<QTimer*>(object)) return timer->isActive();
  // The control's own switch, whatever its parents say.
  return !qobject_cast<QWidget*>(object)->testAttribute(Qt::WA_ForceDisabled);
}

void TForm1::SetEnabled(std::string_view control, bool enabled) {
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

int TForm1::Position(std::string_view control) const {
  auto* bar = qobject_cast<QSlider*>(Require(control));
  if (bar == nullptr) throw std::invalid_argument(std::string(control) + " is not a track bar.");
  return bar->value();
}

void TForm1::SetPosition(std::string_view control, int position) {
  auto* bar = qobject_cast<QSlider*>(Require(control));
  if (bar == nullptr) throw std::invalid_argument(std::string(control) + " is not a track bar.");
  bar->setValue(position);
}

std::string TForm1::Cell(int column, int row) const {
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

void TForm1::ShowMessage(std::string_view text) { ShowBox(text, QMessageBox::Critical); }
void TForm1::ShowWarning(std::string_view text) { ShowBox(text, QMessageBox::Warning); }
void TForm1::ShowInformation(std::string_view text) { ShowBox(text, QMessageBox::Information); }

void TForm1::ShowBox(std::string_view text, QMessageBox::Icon icon) {
  if (env_.showMessage) {
    env_.showMessage(text, icon);
    return;
  }
  QMessageBox box(icon, windowTitle(), ToQString(text), QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.exec();
}

void TForm1::ShowControl(std::string_view control) {
  QWidget* widget = qobject_cast<QWidget*>(Control(control));
  if (widget == nullptr) return;
  // The page that holds it in front, when the view shows that page at all.
  for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    const int index = pageControl_->indexOf(up);
    if (index >= 0 && pageControl_->isTabVisible(index)) pageControl_->setCurrentIndex(index);
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      // The whole field, not just its cursor.
      const QRect field(widget->mapTo(scroll->widget(), QPoint(0, 0)), widget->size());
      scroll->ensureVisible(field.center().x(), field.center().y(), field.width() / 2 + 8,
                            field.height() / 2 + 8);
    }
  }
  widget->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
}

std::optional<std::string> TForm1::PickSaveFile(std::string_view filter,
                                                const std::string& suggested) {
  if (env_.pickSaveFile) return env_.pickSaveFile(filter, suggested);
  const QString path =
      QFileDialog::getSaveFileName(this, "Save", ToQString(suggested), QtFileFilter(filter));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

bool TForm1::Confirm(std::string_view question) {
  if (env_.confirm) return env_.confirm(question);
  QMessageBox box(QMessageBox::Warning, windowTitle(), ToQString(question),
                  QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> TForm1::PickFile(std::string_view filter) {
  if (env_.pickFile) return env_.pickFile(filter);
  const QString path =
      QFileDialog::getOpenFileName(this, "Open", lastPickedFile_, QtFileFilter(filter));
  if (path.isEmpty()) return std::nullopt;
  lastPickedFile_ = path;
  return path.toStdString();
}

void TForm1::Wait(std::chrono::milliseconds duration, std::string_view what) {
  waiter_->Wait(duration, what);
}

}  // namespace touch
