/*
 * Connects a device link's report observer to a read-only log pane: while the check box is on,
 * each report the observer receives is formatted as one line and written both to stderr and to the
 * pane. The pane drops its oldest lines beyond a fixed count, and its fixed-pitch font is set by
 * an event filter on its first Show. With a recorder, a custom context menu adds an entry that
 * starts or stops a recording. SaveLog writes the pane's text to a file the hooks pick, and the
 * destructor clears the observer so the link stops calling into this object.
 */
#include "app/trace_pane.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "app/designed_layout.h"
#include "common/replace_file.h"
#include "device/recording.h"
#include "words/error_words.h"

namespace touch {
namespace {

// A long session keeps its latest lines; older ones scroll away.
constexpr int kTraceLines = 5000;

}  // namespace

TracePane::TracePane(QPlainTextEdit* pane, QCheckBox* check, DeviceLink& link, Hooks hooks,
                     RecordingTransport* recorder)
    : pane_(pane), check_(check), link_(link), hooks_(std::move(hooks)), recorder_(recorder) {
  pane_->setReadOnly(true);
  // With a maximum block count, Qt removes lines from the top once there are more than 5000, so
  // the pane's memory stays bounded.
  pane_->setMaximumBlockCount(kTraceLines);
  pane_->setFocusPolicy(Qt::ClickFocus);
  pane_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  pane_->installEventFilter(this);
  // on_ mirrors the check box so the observer tests a plain bool; SetOn keeps both in step.
  connect(check_, &QCheckBox::toggled, this, [this](bool on) { on_ = on; });
  // The lambda captures this; only the destructor's reset to nullptr stops the link from calling
  // it afterwards.
  link_.device().SetObserver([this](ReportDirection direction, const uint8_t* data, size_t length) {
    if (on_) Append(FormatTraceLine(direction, data, length));
  });
  // Without a recorder the pane keeps Qt's default context menu.
  if (recorder_ != nullptr) {
    pane_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pane_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
      QMenu* menu = pane_->createStandardContextMenu();
      menu->addSeparator();
      // The caption is chosen each time the menu opens, from the recorder's state at that moment.
      QAction* record = menu->addAction(
          recording() ? Translated(QT_TRANSLATE_NOOP("Form1", "Stop recording"))
                      : Translated(QT_TRANSLATE_NOOP("Form1", "Record session...")));
      record->setObjectName("ActionRecord");
      connect(record, &QAction::triggered, this, [this] { ToggleRecording(); });
      // A new menu is built on every request, so each one deletes itself once closed; popup does
      // not block.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(pane_->mapToGlobal(at));
    });
  }
}

bool TracePane::eventFilter(QObject* watched, QEvent* event) {
  // fontSet_ makes this run on the first Show only; later Show events leave the font alone.
  if (watched == pane_ && event->type() == QEvent::Show && !fontSet_) {
    fontSet_ = true;
    // Byte columns line up, and a report wraps instead of hiding its end off to the right.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    pane_->setFont(mono);
  }
  // Returning false passes every event on to the pane; the filter only watches.
  return false;
}

// The link outlives the window: it must not call into a pane that is gone.
TracePane::~TracePane() { link_.device().SetObserver(nullptr); }

void TracePane::SetOn(bool on) {
  check_->setChecked(on);
  // Set directly too, because setChecked emits no toggled signal when the box already has that
  // state.
  on_ = on;
}

void TracePane::Append(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  pane_->appendPlainText(QString::fromStdString(line));
}

void TracePane::SaveLog() {
  const std::optional<std::string> path = hooks_.pickSaveFile();
  if (!path) return;
  // The appended newline ends the file's last line, which the pane's text does not.
  const QByteArray text = pane_->toPlainText().toUtf8() + "\n";
  const Status saved =
      ReplaceFile(*path, std::span(reinterpret_cast<const uint8_t*>(text.constData()),
                                   static_cast<size_t>(text.size())));
  if (!saved.ok()) {
    const QString advice =
        IsRefusedTarget(saved.error())
            ? Translated(QT_TRANSLATE_NOOP("Form1", "choose another file."))
            : Translated(QT_TRANSLATE_NOOP("Form1", "choose a folder you may write to."));
    hooks_.showMessage(
        Translated(QT_TRANSLATE_NOOP("Form1", "The log could not be saved to %1 (%2): %3"))
            .arg(QString::fromStdString(*path), QString::fromStdString(saved.message()), advice)
            .toStdString());
  }
}

bool TracePane::recording() const { return recorder_ != nullptr && recorder_->recording(); }

void TracePane::ToggleRecording() {
  if (recorder_ == nullptr) return;
  if (recorder_->recording()) {
    const std::string path = recorder_->path();
    const char* home = std::getenv("HOME");
    // When HOME is unset, an empty string is passed.
    const Status stopped = recorder_->Stop(std::nullopt, home != nullptr ? home : "");
    hooks_.showMessage(
        stopped.ok() ? Translated(QT_TRANSLATE_NOOP("Form1", "The session was recorded to %1."))
                           .arg(QString::fromStdString(path))
                           .toStdString()
                     : ErrorText(stopped.error()));
    return;
  }
  // A missing pickRecordFile hook counts as a cancel, like the user declining to pick.
  const std::optional<std::string> path =
      hooks_.pickRecordFile ? hooks_.pickRecordFile() : std::nullopt;
  if (!path) return;
  if (const Status started = recorder_->Start(*path, {}); !started.ok()) {
    hooks_.showMessage(ErrorText(started.error()));
  }
}

}  // namespace touch
