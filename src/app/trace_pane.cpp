#include "app/trace_pane.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <cstdio>
#include <span>

#include "app/designed_layout.h"
#include "common/replace_file.h"

namespace touch {
namespace {

// A long session keeps its latest lines; older ones scroll away.
constexpr int kTraceLines = 5000;

}  // namespace

TracePane::TracePane(QPlainTextEdit* pane, QCheckBox* check, DeviceLink& link, Hooks hooks)
    : pane_(pane), check_(check), link_(link), hooks_(std::move(hooks)) {
  pane_->setReadOnly(true);
  pane_->setMaximumBlockCount(kTraceLines);
  pane_->setFocusPolicy(Qt::ClickFocus);
  // Byte columns line up, and a report wraps instead of hiding its end off to the right.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  pane_->setFont(mono);
  pane_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  connect(check_, &QCheckBox::toggled, this, [this](bool on) { on_ = on; });
  link_.device().SetObserver([this](ReportDirection direction, const uint8_t* data, size_t length) {
    if (on_) Append(FormatTraceLine(direction, data, length));
  });
}

// The link outlives the window: it must not call into a pane that is gone.
TracePane::~TracePane() { link_.device().SetObserver(nullptr); }

void TracePane::SetOn(bool on) {
  check_->setChecked(on);
  on_ = on;
}

void TracePane::Append(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  pane_->appendPlainText(QString::fromStdString(line));
}

void TracePane::SaveLog() {
  const std::optional<std::string> path = hooks_.pickSaveFile();
  if (!path) return;
  const QByteArray text = pane_->toPlainText().toUtf8() + "\n";
  const ReplaceResult saved =
      ReplaceFile(*path, std::span(reinterpret_cast<const uint8_t*>(text.constData()),
                                   static_cast<size_t>(text.size())));
  if (!saved.ok()) {
    const QString advice =
        saved.refused()
            ? Translated(QT_TRANSLATE_NOOP("Form1", "choose another file."))
            : Translated(QT_TRANSLATE_NOOP("Form1", "choose a folder you may write to."));
    hooks_.showMessage(
        Translated(QT_TRANSLATE_NOOP("Form1", "The log could not be saved to %1 (%2): %3"))
            .arg(QString::fromStdString(*path), QString::fromStdString(saved.reason), advice)
            .toStdString());
  }
}

}  // namespace touch
