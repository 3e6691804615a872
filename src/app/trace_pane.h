// The engineers' protocol trace ('Switch / FW version'): every report as one line on stderr
// and in a bounded log pane while its check box is on, and "Save log..." to keep a
// session's pane in a file.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/link.h"
#include "device/trace.h"

class QCheckBox;
class QPlainTextEdit;
class QWidget;

namespace touch {

class RecordingTransport;

class TracePane : public QObject {
 public:
  struct Hooks {
    // The file to save the log to; nullopt when the user cancelled.
    std::function<std::optional<std::string>()> pickSaveFile;
    std::function<void(std::string_view)> showMessage;
    // The file to record the session to; nullopt when the user cancelled.
    std::function<std::optional<std::string>()> pickRecordFile;
  };

  // Watches every report of link. With a recorder, the pane's context menu offers "Record
  // session..." and "Stop recording".
  TracePane(QPlainTextEdit* pane, QCheckBox* check, DeviceLink& link, Hooks hooks,
            RecordingTransport* recorder = nullptr);
  ~TracePane() override;
  TracePane(const TracePane&) = delete;
  TracePane& operator=(const TracePane&) = delete;

  void SetOn(bool on);
  bool on() const { return on_; }
  // The pane's text to the file pickSaveFile names; a failure is told through showMessage.
  void SaveLog();
  // Starts recording to the file pickRecordFile names, or stops the recording that runs.
  void ToggleRecording();
  bool recording() const;

 protected:
  // The pane's fixed-pitch font is chosen when it is first shown (its font is loaded then, not
  // before the window's first frame).
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Append(const std::string& line);

  QPlainTextEdit* pane_;
  QCheckBox* check_;
  DeviceLink& link_;
  Hooks hooks_;
  RecordingTransport* recorder_;
  bool on_ = false;
  bool fontSet_ = false;
};

}  // namespace touch
