// The engineers' protocol trace ('Switch / FW version'): every report as one line on stderr
// and in a bounded log pane, and "Save log..." to keep a session's pane in a file.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <cstdio>

#include "app/form1.h"
#include "common/replace_file.h"
#include "device/hidapi_transport.h"
#include "device/trace.h"

namespace touch {
namespace {

// A long session keeps its latest lines; older ones scroll away.
constexpr int kTraceLines = 5000;

}  // namespace

void TForm1::BuildTracePane() {
  auto* pane = Find<QPlainTextEdit>("MemoTrace");
  pane->setReadOnly(true);
  pane->setMaximumBlockCount(kTraceLines);
  pane->setFocusPolicy(Qt::ClickFocus);
  // Byte columns line up, and a report wraps instead of hiding its end off to the right.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  pane->setFont(mono);
  pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  auto* check = Find<QCheckBox>("CheckBoxTrace");
  connect(check, &QCheckBox::toggled, this, [this](bool on) { traceOn_ = on; });
  OnClick("ButSaveLog", [this] { SaveLog(); });
  session_.link.device().SetObserver(
      [this](ReportDirection direction, const uint8_t* data, size_t length) {
        if (traceOn_) TraceReport(direction, data, length);
      });
  // A kernel that refuses SET_REPORT output reports is said once, among the reports.
  if (auto* hidraw = dynamic_cast<HidapiTransport*>(env_.transport)) {
    hidraw->SetNotice([this](const std::string& line) {
      if (!traceOn_) return;
      std::fprintf(stderr, "%s\n", line.c_str());
      Find<QPlainTextEdit>("MemoTrace")->appendPlainText(ToQString(line));
    });
  }
}

void TForm1::SetTrace(bool on) {
  SetChecked("CheckBoxTrace", on);
  traceOn_ = on;
}

void TForm1::TraceReport(ReportDirection direction, const uint8_t* data, size_t length) {
  const std::string line = FormatTraceLine(direction, data, length);
  std::fprintf(stderr, "%s\n", line.c_str());
  Find<QPlainTextEdit>("MemoTrace")->appendPlainText(ToQString(line));
}

void TForm1::SaveLog() {
  std::optional<std::string> path;
  if (env_.pickSaveFile) {
    path = env_.pickSaveFile("", lastSavedLog_.toStdString());
  } else {
    const QString chosen = QFileDialog::getSaveFileName(this, "Save log", lastSavedLog_,
                                                        "Log files (*.log *.txt);;All files (*)");
    if (!chosen.isEmpty()) {
      lastSavedLog_ = chosen;
      path = chosen.toStdString();
    }
  }
  if (!path) return;

  const QByteArray text = Find<QPlainTextEdit>("MemoTrace")->toPlainText().toUtf8() + "\n";
  const ReplaceResult saved =
      ReplaceFile(*path, std::span(reinterpret_cast<const uint8_t*>(text.constData()),
                                   static_cast<size_t>(text.size())));
  if (!saved.ok()) {
    ShowMessage("The log could not be saved to " + *path + " (" + saved.reason + "): " +
                (saved.refused() ? "choose another file." : "choose a folder you may write to."));
  }
}

}  // namespace touch
