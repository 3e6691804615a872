/*
 * Shows a full-screen touch test or calibration window and passes every touch and mouse contact to
 * a TouchTest object, which holds the targets, the line, the trails and the verdict. Restart
 * rebuilds that object from the current window size and physical size, so every resize or R key
 * starts over. In calibration mode each touch event may end the run: once every target is reached,
 * FinishCalibration checks and installs the calibration and emits calibrationDone. Closing writes
 * the JSON report once and emits finished with the verdict; RunTouchTest picks the screen, runs
 * the event loop and maps the verdict and report to an exit code.
 */
#include "app/touch_test_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventPoint>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTouchEvent>
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "app/pages/messages.h"
#include "common/replace_file.h"

namespace touch {
namespace {

// One colour per contact, in order of arrival, readable on the dark background.
const QColor kPalette[] = {QColor(0x4F, 0xC3, 0xF7), QColor(0xFF, 0xB7, 0x4D),
                           QColor(0xAE, 0xD5, 0x81), QColor(0xF0, 0x62, 0x92),
                           QColor(0xBA, 0x68, 0xC8), QColor(0xFF, 0xF1, 0x76),
                           QColor(0x4D, 0xD0, 0xE1), QColor(0xFF, 0x8A, 0x65),
                           QColor(0x90, 0xA4, 0xAE), QColor(0xDC, 0xE7, 0x75)};
const QColor kPass(0x66, 0xBB, 0x6A);
const QColor kFail(0xEF, 0x53, 0x50);

// Mouse trails are grey. Touch trails cycle through the ten palette colours, so an eleventh colour
// index reuses the first.
QColor TrailColour(const Trail& trail) {
  if (!trail.touch) return Qt::gray;
  return kPalette[static_cast<size_t>(trail.colour) % std::size(kPalette)];
}

// A label near a point, moved in so that the whole of it stays on the window.
void DrawInside(QPainter& p, QPointF at, const QString& text) {
  const QFontMetricsF metrics(p.font());
  const QRectF window(p.window());
  // Worked example for x, with a window 0 to 800 wide and a point at 750. Text 100 wide: min(750,
  // 696) gives 696, inside. Text 900 wide: min(750, -104) gives -104, then max(4, -104) gives 4.
  const double width = metrics.horizontalAdvance(text);
  // The far edge first: a label wider than the window starts at its near edge.
  const double x = std::max(window.left() + 4, std::min(at.x(), window.right() - width - 4));
  // y is the baseline, so the top margin adds the ascent and the bottom margin subtracts the
  // descent.
  const double y = std::max(window.top() + metrics.ascent() + 4,
                            std::min(at.y(), window.bottom() - metrics.descent() - 4));
  p.drawText(QPointF(x, y), text);
}

}  // namespace

// Restart runs here so that test_ exists before any event or paint uses it.
TouchTestWindow::TouchTestWindow(TouchThresholds thresholds, QString screenName, QString reportPath,
                                 QSizeF physicalMm, QWidget* parent)
    : QWidget(parent),
      thresholds_(thresholds),
      screenName_(std::move(screenName)),
      reportPath_(std::move(reportPath)),
      physicalMm_(physicalMm) {
  setObjectName("TouchTest");
  setWindowTitle(tr("Touch Test"));
  // Without this attribute the widget would get only mouse events synthesized from touches.
  setAttribute(Qt::WA_AcceptTouchEvents);
  // With tracking off, mouseMoveEvent fires only while a button is held, so hovering draws no
  // trail.
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Touch Test"));
  Restart();
}

// An empty physicalMm_ takes the screen's reported size. The Restart after showFullScreen builds
// the test with that size.
void TouchTestWindow::ShowOn(QScreen* screen) {
  if (screen != nullptr) {
    setScreen(screen);
    setGeometry(screen->geometry());
    if (physicalMm_.isEmpty()) physicalMm_ = screen->physicalSize();
  }
  showFullScreen();
  Restart();
}

// Replacing test_ drops every contact, reached target and trail. Clearing the calibration text
// lets FinishCalibration run again.
void TouchTestWindow::Restart() {
  const TouchScreenSize size{width(), height(), physicalMm_.width(), physicalMm_.height()};
  test_ = std::make_unique<TouchTest>(size, thresholds_);
  calibrationText_.clear();
  update();
}

void TouchTestWindow::CalibrateWith(TouchCalibration calibration) {
  calibration_ = std::move(calibration);
  setWindowTitle(tr("Touch Calibration"));
  Restart();
}

// Runs at most once per test: only in calibration mode, only while no result text is set, and only
// after the last target has been reached.
void TouchTestWindow::FinishCalibration() {
  if (!calibration_ || !calibrationText_.isEmpty() || test_->nextTarget()) return;
  // The corners fit, the middle checks: all normalised to the window, which covers the output.
  const auto normalised = [this](const TargetResult& t) {
    // max(1, ...) avoids dividing by zero for an unsized window. Example: a target at (400, 300)
    // in an 800 x 600 window gives (0.5, 0.5).
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    return CalibrationTouch{t.target.x / w, t.target.y / h, t.touched->x / w, t.touched->y / h};
  };
  const std::vector<TargetResult>& targets = test_->targets();
  CalibrationTouches touches;
  // Every target except the last feeds the fit; the last one only checks it.
  for (size_t i = 0; i + 1 < targets.size(); ++i) touches.fit.push_back(normalised(targets[i]));
  touches.verify = normalised(targets.back());
  touches.widthMm = physicalMm_.width();
  touches.heightMm = physicalMm_.height();
  touches.orientation = calibration_->orientation;

  const CalibrationSession& session = calibration_->session;
  std::string text;
  bool kept = false;
  // Each stage runs only if the one before succeeded, and any failure becomes the text shown. kept
  // is true only when PutCalibration succeeded.
  const Result<Matrix3> current = CalibrationInForce(session.systemRoot);
  const Result<CalibrationCheck> check =
      current ? CheckCalibration(touches, *current) : Result<CalibrationCheck>(current.error());
  if (!check) {
    text = CalibrationFailedText(check.error());
  } else if (!check->passed()) {
    text = CalibrationMissedText(check->missMm);
  } else if (const Result<AppliedNow> put = PutCalibration(*check, calibration_->panel, session);
             !put) {
    text = CalibrationFailedText(put.error());
  } else {
    kept = true;
    text = CalibrationKeptText(*put, check->missMm, kCalibrationRuleFile);
  }
  // The text both shows the result and blocks later calls through the guard above.
  calibrationText_ = QString::fromStdString(text);
  update();
  emit calibrationDone(kept);
}

void TouchTestWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The geometry changed under the test: start again so targets and errors match the window.
  Restart();
}

// Empty until the test is complete, and paintEvent then draws no verdict.
QString TouchTestWindow::verdictText() const {
  const TouchVerdict v = test_->Verdict();
  if (!v.complete) return {};
  return v.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

// Once a calibration has a result, that result replaces the whole status line.
QString TouchTestWindow::statusText() const {
  if (calibration_ && !calibrationText_.isEmpty()) return calibrationText_ + tr(" - Esc leaves");
  QString text =
      tr("Contacts: %1 (largest %2)").arg(test_->currentContacts()).arg(test_->largestContacts());
  if (test_->nextTarget()) {
    // Targets count from one on screen: index 0 shows "1 of N".
    text += tr(" - touch the target %1 of %2")
                .arg(*test_->nextTarget() + 1)
                .arg(test_->targets().size());
  } else if (!test_->line().done && !calibration_) {
    text += tr(" - follow the line from corner to corner with one finger");
  }
  // Mouse input alone suggests the panel's touches are not reaching this window.
  if (test_->mouseSeen() && !test_->touchSeen()) {
    text += tr(" - only mouse input so far: no touch from the panel has reached this window");
  } else if (test_->mouseSeen()) {
    text += tr(" - mouse input is shown in grey and is not touch");
  }
  return text + tr(" - Esc leaves");
}

// Each point's state maps to Press, Move or Release with touch set to true. Stationary points are
// skipped.
bool TouchTestWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* touchEvent = static_cast<QTouchEvent*>(event);
      for (const QEventPoint& p : touchEvent->points()) {
        const TouchPoint at{p.position().x(), p.position().y()};
        switch (p.state()) {
          case QEventPoint::Pressed:
            test_->Press(p.id(), at, true);
            break;
          case QEventPoint::Updated:
            test_->Move(p.id(), at, true);
            break;
          case QEventPoint::Released:
            test_->Release(p.id(), at, true);
            break;
          default:
            break;
        }
      }
      // A cancelled sequence may leave contacts open, so every point is released here to close its
      // contact.
      if (event->type() == QEvent::TouchCancel) {
        for (const QEventPoint& p : touchEvent->points()) {
          test_->Release(p.id(), {p.position().x(), p.position().y()}, true);
        }
      }
      event->accept();
      // Checked after every touch event, so the run ends as soon as the last target is touched.
      // Mouse input never triggers it.
      FinishCalibration();
      update();
      return true;
    }
    default:
      return QWidget::event(event);
  }
}

// Mouse input uses id 0 and touch set to false, so TouchTest keeps it apart from touch and it is
// drawn grey.
void TouchTestWindow::mousePressEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;  // a touch already counted
  test_->Press(0, {event->position().x(), event->position().y()}, false);
  update();
}

void TouchTestWindow::mouseMoveEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  test_->Move(0, {event->position().x(), event->position().y()}, false);
  update();
}

void TouchTestWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  test_->Release(0, {event->position().x(), event->position().y()}, false);
  update();
}

// R starts the test over. Esc closes the window, which writes the report.
void TouchTestWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (event->key() == Qt::Key_R) {
    Restart();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The close is always accepted. finished carries the verdict's pass flag.
void TouchTestWindow::closeEvent(QCloseEvent* event) {
  WriteReport();
  emit finished(test_->Verdict().pass);
  event->accept();
}

// reported_ is set before the write, so a second close writes nothing, even after a failed write.
// A failure is kept in reportError_ for RunTouchTest.
void TouchTestWindow::WriteReport() {
  if (reportPath_.isEmpty() || reported_) return;
  reported_ = true;
  const std::string json = test_->ReportJson(screenName_.toStdString());
  const Status written =
      ReplaceFile(reportPath_.toStdString(),
                  std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  if (!written.ok()) {
    reportError_ = tr("The report %1 could not be written: %2")
                       .arg(reportPath_, QString::fromStdString(written.message()));
  }
}

// With --screen, the named screen replaces the primary one. An unknown name prints every screen's
// name and returns 2.
int RunTouchTest(const GuiOptions& options) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (options.screen) {
    screen = nullptr;
    QStringList names;
    for (QScreen* s : QGuiApplication::screens()) {
      names << s->name();
      if (s->name().toStdString() == *options.screen) screen = s;
    }
    if (screen == nullptr) {
      std::fprintf(stderr, "touch-utility: there is no screen %s; the screens are: %s.\n",
                   options.screen->c_str(), qPrintable(names.join(", ")));
      return 2;
    }
  }
  if (screen == nullptr) {
    std::fprintf(stderr, "touch-utility: the display shows no screen.\n");
    return 2;
  }
  // The report path is checked before the window opens, so a bad path fails without running the
  // test.
  if (options.report) {
    const Status target = CheckReplaceTarget(*options.report);
    if (!target.ok()) {
      std::fprintf(stderr, "touch-utility: the report %s cannot be written: %s.\n",
                   options.report->c_str(), target.message().c_str());
      return 2;
    }
  }
  TouchThresholds thresholds;
  thresholds.expectedContacts = options.contacts;
  TouchTestWindow window(thresholds, screen->name(),
                         QString::fromStdString(options.report.value_or("")));
  window.ShowOn(screen);
  QApplication::exec();
  // The verdict and reasons are printed even when the report failed, but that failure still
  // returns 2.
  const TouchVerdict verdict = window.test().Verdict();
  std::printf("%s\n", verdict.pass ? "PASS" : "FAIL");
  for (const std::string& reason : verdict.reasons) std::printf("  %s\n", reason.c_str());
  if (!window.reportError().isEmpty()) {
    std::fprintf(stderr, "touch-utility: %s\n", qPrintable(window.reportError()));
    return 2;
  }
  return verdict.pass ? 0 : 1;
}

void TouchTestWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0x1E, 0x1E, 0x1E));
  // Pixels per millimetre from the physical width: 1920 px over 480 mm gives 4.0. With no physical
  // width, 4.0 is assumed.
  const double mmToPx = physicalMm_.width() > 0 ? width() / physicalMm_.width() : 4.0;

  // The line and its corridor (a calibration asks for the targets only).
  if (!calibration_) {
    const LineResult& line = test_->line();
    const QPointF from(line.from.x, line.from.y);
    const QPointF to(line.to.x, line.to.y);
    // The pen's width is twice corridorMm, so the band reaches corridorMm on each side of the
    // line.
    p.setPen(QPen(QColor(0x42, 0x42, 0x42), 2 * thresholds_.corridorMm * mmToPx, Qt::SolidLine,
                  Qt::FlatCap));
    p.drawLine(from, to);
    p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1, Qt::DashLine));
    p.drawLine(from, to);
  }

  // The targets: the next one large, the reached ones in the colour of their result.
  const auto next = test_->nextTarget();
  for (size_t i = 0; i < test_->targets().size(); ++i) {
    const TargetResult& t = test_->targets()[i];
    const QPointF c(t.target.x, t.target.y);
    QColor colour = Qt::white;
    // A reached target is green within maxErrorMm and red beyond it; an unreached one is white.
    if (t.touched) colour = t.errorMm <= thresholds_.maxErrorMm ? kPass : kFail;
    // Diameters are 8 mm for the next target and 4 mm for the others, halved to radii. At 4 px/mm
    // that gives 16 and 8 px.
    const double r = (next && *next == i ? 8.0 : 4.0) * mmToPx / 2;
    p.setPen(QPen(colour, next && *next == i ? 3 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.drawLine(c - QPointF(r * 1.5, 0), c + QPointF(r * 1.5, 0));
    p.drawLine(c - QPointF(0, r * 1.5), c + QPointF(0, r * 1.5));
    if (t.touched) {
      p.drawText(c + QPointF(r * 1.5 + 4, -4), QString::asprintf("%.1f mm", t.errorMm));
    }
  }

  // The trails.
  for (const Trail& trail : test_->trails()) {
    QPainterPath path;
    // The path starts at the first point; the first lineTo goes to that same point, which adds no
    // length.
    path.moveTo(trail.points.front().x, trail.points.front().y);
    for (const TouchPoint& point : trail.points) path.lineTo(point.x, point.y);
    p.setPen(QPen(TrailColour(trail), 3, trail.touch ? Qt::SolidLine : Qt::DotLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const TouchPoint& last = trail.points.back();
    // Only mouse trails are labelled, and the label is kept inside the window.
    if (!trail.touch) DrawInside(p, QPointF(last.x + 8, last.y - 8), tr("mouse, not touch"));
  }

  // The counts and the verdict.
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 1.4);
  p.setFont(small);
  p.setPen(Qt::white);
  p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap,
             statusText());
  const QString verdict = verdictText();
  if (!verdict.isEmpty()) {
    QFont large = font();
    // A sixth of the window height, and at least 24 px.
    large.setPixelSize(std::max(24, height() / 6));
    large.setBold(true);
    p.setFont(large);
    p.setPen(verdict == QLatin1String("PASS") ? kPass : kFail);
    p.drawText(rect(), Qt::AlignCenter, verdict);
    p.setFont(small);
    p.setPen(Qt::white);
    QStringList reasons;
    for (const std::string& reason : test_->Verdict().reasons) {
      reasons << QString::fromStdString(reason);
    }
    // The reasons start at five eighths of the height, below the centred verdict.
    p.drawText(rect().adjusted(16, height() / 2 + height() / 8, -16, -16),
               Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap, reasons.join('\n'));
  }
}

}  // namespace touch
