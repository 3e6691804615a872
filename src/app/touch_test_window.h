// "Touch Test": a full-screen window on one screen that shows each contact's trail in its own
// colour, the current and the largest number of contacts, five targets and a corner-to-corner
// line to follow, and the verdict in large letters. Mouse input is drawn but marked as not
// touch. Esc leaves; R starts again; the record goes to the report file when one was given.
// As a calibration, the four corner targets are fitted and the middle one checks the fit;
// the job below the window keeps the matrix or says why not.
#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/pages/touch_test.h"
#include "desktop/calibration_job.h"

class QScreen;

namespace touch {

// What a calibration from the targets needs below the window: the panel, the session it is
// kept and put in force in, and the output's rotation and reflection the display server
// applies after the calibration (X11's mapping; the identity under Wayland).
struct TouchCalibration {
  PanelName panel;
  CalibrationSession session;
  Matrix3 orientation = kIdentity;
};

class TouchTestWindow final : public QWidget {
  Q_OBJECT

 public:
  // physicalMm: the size in millimetres the window's pixels span (the screen's physical size
  // scaled to the window); empty to take the screen's when the window is shown.
  TouchTestWindow(TouchThresholds thresholds, QString screenName, QString reportPath,
                  QSizeF physicalMm = {}, QWidget* parent = nullptr);

  // Shows it full screen on the screen.
  void ShowOn(QScreen* screen);

  // Makes the targets a calibration (the line is not asked for).
  void CalibrateWith(TouchCalibration calibration);
  // The calibration's outcome in the window's words; empty until the last target is touched.
  [[nodiscard]] const QString& calibrationText() const { return calibrationText_; }

  [[nodiscard]] const TouchTest& test() const { return *test_; }
  [[nodiscard]] QString verdictText() const;  // "PASS", "FAIL" or "" while unfinished
  [[nodiscard]] QString statusText() const;   // the contact counts and what to do next
  // The report could not be written: the reason, else empty.
  [[nodiscard]] const QString& reportError() const { return reportError_; }

 signals:
  void finished(bool pass);
  // The calibration was kept (true) or the calibration in force stays (false).
  void calibrationDone(bool kept);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Restart();
  void WriteReport();
  void FinishCalibration();

  TouchThresholds thresholds_;
  QString screenName_;
  QString reportPath_;
  QSizeF physicalMm_;
  std::unique_ptr<TouchTest> test_;
  QString reportError_;
  bool reported_ = false;
  std::optional<TouchCalibration> calibration_;
  QString calibrationText_;
};

// touch-utility --touch-test: the window on the chosen screen until Esc; prints the verdict
// and its reasons. 0 PASS, 1 FAIL, 2 when the screen or the report cannot be used.
[[nodiscard]] int RunTouchTest(const GuiOptions& options);

}  // namespace touch
