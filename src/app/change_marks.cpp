#include "app/change_marks.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/designed_layout.h"
#include "app/form1.h"
#include "app/pages/entry_controls.h"
#include "model/catalogue.h"
#include "model/parameter_diff.h"
#include "model/parameter_source.h"
#include "model/parameter_values.h"
#include "model/text_number.h"
#include "words/error_words.h"

namespace touch {
namespace {

constexpr const char* kCompareCaption = QT_TRANSLATE_NOOP("Form1", "Compare with file…");
constexpr const char* kCompareFilter = "Parameter sets|*.PAR;*.JSON;*.BIN|*.*|*.*";
constexpr int kButtonGap = 5;
constexpr int kDialogWidth = 720;
constexpr int kWidestDialog = 1400;
constexpr int kDialogHeight = 360;
constexpr int kDialogMargin = 80;

// A mark must read on a light and on a dark palette alike: an amber background with black
// text on light palettes, a dark amber with white text on dark ones.
QString MarkStyle(const QWidget& widget) {
  const bool dark = widget.palette().color(QPalette::Base).lightness() < 128;
  const QString colours = dark ? "background-color: #6b4f00; color: #ffffff;"
                               : "background-color: #ffe08a; color: #000000;";
  return QString("%1 { %2 font-weight: bold; }").arg(widget.metaObject()->className(), colours);
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

ChangeMarks::ChangeMarks(TForm1& form) : QObject(&form), form_(form) {}

void ChangeMarks::Install() {
  active_ = form_.session().view == View::kEngineering;
  if (!active_) return;
  for (const CatalogueEntry& entry : Catalogue()) {
    // The end-user page is not shown in this view; its values are on other pages too.
    if (!InView(entry, View::kEngineering) || entry.page == Page::kEndUser) continue;
    entries_.push_back(&entry);
    QObject* control = form_.Control(ControlOf(entry));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      connect(edit, &QLineEdit::textChanged, this, [this] { Refresh(); });
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
      connect(box, &QCheckBox::toggled, this, [this] { Refresh(); });
    }
  }

  auto* load = form_.Find<QPushButton>("ButLoad");
  auto* compare = new QPushButton(Translated(kCompareCaption), load->parentWidget());
  compare->setObjectName(kCompareButton);
  // As wide as its caption needs, never narrower than the column it stands beside.
  const int width = std::max(load->width(), compare->sizeHint().width());
  compare->setGeometry(load->x() - width - kButtonGap, load->y(), width, load->height());
  // Where the column stands close beside the pages, that would cover what they show: then
  // it goes above the column, flush with its right edge, or failing that below it.
  if (CoversAPage(*compare)) {
    const QWidget* first = form_.Find<QWidget>("ButRead");
    compare->move(first->geometry().right() + 1 - width, first->y() - kButtonGap - load->height());
  }
  if (CoversAPage(*compare) || compare->y() < 0) {
    const QWidget* last = form_.Find<QWidget>("ButBurn");
    compare->move(last->x(), last->geometry().bottom() + 1 + kButtonGap);
  }
  compare->show();
  connect(compare, &QPushButton::clicked, this, [this] { CompareWithFile(); });

  // The count is the status bar's message, in its first panel beside the controller's line.
  status_ = form_.Find<QLabel>("StatusBarPanel1");
}

Status ChangeMarks::Track(std::string_view button, const std::function<Status()>& operation) {
  const ParameterImage before = form_.session().image;
  Status result = operation();
  if (!active_) return result;
  // A Set declined over a controller changed behind the window's back shows what it holds now,
  // as a Read does.
  const bool reread = button == "ButSet" && result.kind() == ErrorKind::kDeclined &&
                      form_.session().image != before;
  if (!result.ok() && !reread) return result;
  if (button == "ButRead" || reread) {
    Rebase("changed since Read", "changed since Read");
  } else if (button == "ButSet") {
    Rebase("changed since Set", "changed since Set");
  } else if (button == "ButLoad" && form_.session().image != before) {
    // A cancelled dialog brings nothing; the pages keep their marks.
    Rebase("changed since Load", "changed since Load");
  }
  return result;
}

ChangeMarks::Reference ChangeMarks::Current(const CatalogueEntry& entry) const {
  if (entry.type == ValueType::kFlag) {
    const bool checked = form_.widgets().Checked(ControlOf(entry));
    return {checked ? "1" : "0", checked ? 1 : 0};
  }
  Reference current{form_.widgets().Text(ControlOf(entry)), std::nullopt};
  try {
    current.value = StrToInt(current.text);
  } catch (const ConversionError&) {
  }
  return current;
}

bool ChangeMarks::CoversAPage(const QWidget& button) const {
  auto* pages = form_.Find<QTabWidget>(kPageControl);
  QWidget* client = button.parentWidget();
  // Until the window is shown the pages sit at the page control's corner; they will move
  // below the tab bar and inside the frame.
  const int shift = pages->tabBar()->sizeHint().height() + 4;
  for (int i = 0; i < pages->count(); ++i) {
    QWidget* page = pages->widget(i);
    // What a page shows a user: captions, fields, buttons, bars, grids (a group's empty
    // margin may be covered).
    for (const QWidget* shown : page->findChildren<QWidget*>()) {
      const bool control = qobject_cast<const QLabel*>(shown) != nullptr ||
                           qobject_cast<const QLineEdit*>(shown) != nullptr ||
                           qobject_cast<const QAbstractButton*>(shown) != nullptr ||
                           qobject_cast<const QAbstractSlider*>(shown) != nullptr ||
                           qobject_cast<const QAbstractScrollArea*>(shown) != nullptr;
      if (!control || !shown->isVisibleTo(page)) continue;
      const QRect there(shown->mapTo(client, QPoint(0, 0)), shown->size());
      if (button.geometry().intersects(there.adjusted(-4, -4, 4, shift))) return true;
    }
  }
  return false;
}

void ChangeMarks::Rebase(std::string reasonOne, std::string reasonMany) {
  reference_.clear();
  for (const CatalogueEntry* entry : entries_) reference_.push_back(Current(*entry));
  reasonOne_ = std::move(reasonOne);
  reasonMany_ = std::move(reasonMany);
  Refresh();
}

void ChangeMarks::Refresh() {
  if (reference_.size() != entries_.size()) return;  // nothing read or loaded yet
  count_ = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Reference now = Current(*entries_[i]);
    const Reference& then = reference_[i];
    const bool changed =
        now.value && then.value ? *now.value != *then.value : now.text != then.text;
    count_ += changed ? 1 : 0;
    Mark(qobject_cast<QWidget*>(form_.Control(ControlOf(*entries_[i]))), changed);
  }
  const QString text = count_ == 0 ? QString()
                                   : ToQString(Plural(count_, "parameter", "parameters") + " " +
                                               (count_ == 1 ? reasonOne_ : reasonMany_));
  status_->setText(text);
  status_->setVisible(!text.isEmpty());
}

void ChangeMarks::Mark(QWidget* widget, bool changed) {
  if (widget->property("changed").toBool() == changed) return;
  widget->setProperty("changed", changed);
  widget->setStyleSheet(changed ? MarkStyle(*widget) : QString());
}

bool ChangeMarks::Marked(std::string_view control) const {
  const QObject* widget = form_.Control(control);
  return widget != nullptr && widget->property("changed").toBool();
}

bool ChangeMarks::CompareWithFile() {
  const std::optional<std::string> path = form_.widgets().PickFile(kCompareFilter);
  if (!path) return false;
  ParameterImage file{};
  const Result<LoadedSet> loaded = LoadParameterSet(*path, file);
  if (!loaded.ok()) {
    form_.widgets().ShowMessage(ErrorText(loaded.error()));
    return false;
  }
  const std::string name = std::filesystem::path(*path).filename().string();
  reference_.clear();
  std::vector<std::string> lines;
  for (const CatalogueEntry* entry : entries_) {
    int64_t value = StoredValue(file, *entry);
    if (entry->type == ValueType::kFlag) value = value != 0 ? 1 : 0;  // as the check box shows it
    reference_.push_back({std::to_string(value), value});
    const Reference now = Current(*entry);
    if (now.value == value) continue;
    lines.push_back(DifferenceLine(*entry, now.value ? ValueText(*entry, *now.value) : now.text,
                                   ValueText(*entry, value)));
  }
  reasonOne_ = "differs from " + name;
  reasonMany_ = "differ from " + name;
  Refresh();
  ShowDifferences(name, lines);
  return true;
}

void ChangeMarks::ShowDifferences(const std::string& file, const std::vector<std::string>& lines) {
  delete form_.findChild<QDialog*>(kCompareDialog);  // one list at a time: the latest
  auto* dialog = new QDialog(&form_);
  dialog->setObjectName(kCompareDialog);
  dialog->setWindowTitle(Translated(kCompareCaption));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(
      ToQString(lines.empty() ? "The pages hold the same values as " + file + "."
                              : Plural(static_cast<int>(lines.size()), "parameter", "parameters") +
                                    " on the pages (left) differ from " + file + " (right):"),
      dialog));
  auto* list = new QPlainTextEdit(dialog);
  list->setObjectName("CompareList");
  list->setReadOnly(true);
  list->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed("monospace");
  fixed.setStyleHint(QFont::TypeWriter);
  list->setFont(fixed);
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  list->setPlainText(ToQString(text));
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  QPushButton* copy = buttons->addButton(Translated(QT_TRANSLATE_NOOP("Form1", "Copy")),
                                         QDialogButtonBox::ActionRole);
  copy->setObjectName("CompareCopy");
  connect(copy, &QPushButton::clicked, dialog,
          [list] { QApplication::clipboard()->setText(list->toPlainText()); });
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  layout->addWidget(buttons);
  // Wide enough for the longest line, so the two values are seen without scrolling.
  int widest = 0;
  for (const std::string& line : lines) {
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(ToQString(line)));
  }
  dialog->resize(std::clamp(widest + kDialogMargin, kDialogWidth, kWidestDialog), kDialogHeight);
  dialog->show();
}

}  // namespace touch
