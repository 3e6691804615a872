// The touch test window with touches injected as the platform delivers them: trails, counts,
// the verdict for accurate and for offset touches, mouse input kept apart, Esc and the report.
#include "app/touch_test_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointingDevice>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/display_hints.h"
#include "desktop/calibration_job.h"
#include "form_rig.h"
#include "support/files.h"
#include "support/root_runner.h"
#include "support/temp_dir.h"

namespace touch::test {
namespace {

QPointingDevice* TouchScreen() {
  static QPointingDevice* const device =
      QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return device;
}

// 1000 x 500 pixels over 250 x 125 mm: 4 pixels to the millimetre.
class TouchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ =
        std::make_unique<TouchTestWindow>(TouchThresholds{}, "TEST-1", report_, QSizeF(250, 125));
    window_->resize(1000, 500);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  void Tap(int id, QPointF at) {
    QTest::touchEvent(window_.get(), TouchScreen()).press(id, at.toPoint());
    QTest::touchEvent(window_.get(), TouchScreen()).release(id, at.toPoint());
  }

  // Every target in turn, offset by (dx, dy) pixels, then the line from corner to corner.
  void RunThrough(int dx, int dy) {
    while (const auto next = window_->test().nextTarget()) {
      const TouchPoint t = window_->test().targets()[*next].target;
      Tap(1, QPointF(t.x + dx, t.y + dy));
    }
    QTest::touchEvent(window_.get(), TouchScreen()).press(2, QPoint(1, 1));
    for (int step = 1; step <= 20; ++step) {
      QTest::touchEvent(window_.get(), TouchScreen()).move(2, QPoint(50 * step - 1, 25 * step - 1));
    }
    QTest::touchEvent(window_.get(), TouchScreen()).release(2, QPoint(999, 499));
  }

  TempDir dir_;
  QString report_ = QString::fromStdString((dir_.path() / "touch.json").string());
  std::unique_ptr<TouchTestWindow> window_;
};

TEST_F(TouchWindow, AccurateTouchesPass) {
  RunThrough(4, -4);  // 1.4 mm off
  EXPECT_EQ(window_->verdictText(), "PASS");
  EXPECT_EQ(window_->test().largestContacts(), 1);
}

TEST_F(TouchWindow, OffsetTouchesFailWithTheErrorInMillimetres) {
  RunThrough(12, 0);  // 3 mm off
  EXPECT_EQ(window_->verdictText(), "FAIL");
  const TouchVerdict v = window_->test().Verdict();
  ASSERT_FALSE(v.reasons.empty());
  EXPECT_EQ(v.reasons.front(), "The top-left target was missed by 3.0 mm (at most 2.0 mm).");
}

TEST_F(TouchWindow, ContactsAreCountedWithATrailEach) {
  QTest::touchEvent(window_.get(), TouchScreen()).press(1, QPoint(80, 40));
  QTest::touchEvent(window_.get(), TouchScreen()).stationary(1).press(2, QPoint(500, 250));
  QTest::touchEvent(window_.get(), TouchScreen()).move(1, QPoint(90, 50)).move(2, QPoint(510, 260));
  EXPECT_EQ(window_->test().currentContacts(), 2);
  EXPECT_TRUE(window_->statusText().contains("Contacts: 2 (largest 2)"));
  QTest::touchEvent(window_.get(), TouchScreen())
      .release(1, QPoint(90, 50))
      .release(2, QPoint(510, 260));
  EXPECT_EQ(window_->test().currentContacts(), 0);
  ASSERT_EQ(window_->test().trails().size(), 2U);
  EXPECT_EQ(window_->test().trails()[0].points.size(), 3U);
  EXPECT_NE(window_->test().trails()[0].colour, window_->test().trails()[1].colour);
  EXPECT_EQ(window_->verdictText(), "");  // unfinished
}

TEST_F(TouchWindow, MouseIsShownButNotCounted) {
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(80, 40));
  EXPECT_TRUE(window_->test().mouseSeen());
  EXPECT_EQ(window_->test().largestContacts(), 0);
  EXPECT_EQ(window_->test().nextTarget(), 0U);
  EXPECT_TRUE(window_->statusText().contains("only mouse input so far"));
  const QJsonObject report =
      QJsonDocument::fromJson(QByteArray::fromStdString(window_->test().ReportJson("test")))
          .object();
  EXPECT_FALSE(report["touch_seen"].toBool());
  EXPECT_TRUE(report["reasons"].toArray().first().toString().startsWith("Only mouse input"));

  // Once a touch came, the mouse is only told apart.
  QTest::touchEvent(window_.get(), TouchScreen()).press(1, QPoint(300, 200));
  QTest::touchEvent(window_.get(), TouchScreen()).release(1, QPoint(300, 200));
  EXPECT_TRUE(window_->statusText().contains("mouse input is shown in grey and is not touch"));
  EXPECT_TRUE(window_->test().touchSeen());
}

// The "mouse, not touch" label near the window's right edge is drawn whole, not cut off there.
TEST_F(TouchWindow, MouseLabelStaysInsideTheWindow) {
  const QPoint edge(window_->width() - 3, 3);
  const QImage before = window_->grab().toImage();
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, edge);
  const QImage after = window_->grab().toImage();
  // What changed left of the point, away from the trail's own dot, is the label.
  int changed = 0;
  for (int x = edge.x() - 120; x < edge.x() - 10; ++x) {
    for (int y = 0; y < 40; ++y) changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
  }
  EXPECT_GT(changed, 20) << "the label is not beside the point inside the window";
}

TEST_F(TouchWindow, EscLeavesAndWritesTheReport) {
  RunThrough(12, 0);
  bool passed = true;
  QObject::connect(window_.get(), &TouchTestWindow::finished, [&](bool pass) { passed = pass; });
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(passed);
  QFile file(report_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
  EXPECT_EQ(report["verdict"].toString(), "FAIL");
  EXPECT_EQ(report["screen"].toObject()["name"].toString(), "TEST-1");
  EXPECT_DOUBLE_EQ(report["targets"].toArray()[0].toObject()["error_mm"].toDouble(), 3.0);
}

TEST(TouchTestEntry, TheContextMenuOpensItOnEveryView) {
  for (const int userType : {1, 61834207, 5829}) {
    SCOPED_TRACE(userType);
    FormRig rig(UserType(userType));
    TForm1& form = *rig.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* action = form.findChild<QAction*>("ActionTouchTest");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(form.actions().contains(action)) << "offered in the window's context menu";
    action->trigger();
    auto* test = form.findChild<TouchTestWindow*>("TouchTest");
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->isVisible());
    EXPECT_TRUE(test->isWindow());
    QTest::keyClick(test, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.findChild<TouchTestWindow*>("TouchTest"), nullptr) << "deleted when closed";
  }
}

// The mapping control sits on the Second Display page beside the five designed buttons,
// overlapping none of them, and offers every screen.
TEST(TouchMappingControl, SitsBesideTheDisplayButtonsAndOffersEveryScreen) {
  FormRig rig(UserType(1));
  TForm1& form = *rig.form;
  auto* button = form.findChild<QPushButton*>("ButtonMapTouch");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->parentWidget()->objectName(), "TabSheet7");
  for (int i = 1; i <= 5; ++i) {
    auto* designed = form.findChild<QWidget*>("SpeedButton" + QString::number(i));
    ASSERT_NE(designed, nullptr);
    EXPECT_FALSE(button->geometry().intersects(designed->geometry())) << i;
  }
  auto* menu = form.findChild<QMenu*>("MenuMapTouch");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(button->menu(), menu);
  emit menu->aboutToShow();
  EXPECT_EQ(menu->actions().size(), QGuiApplication::screens().size());
  EXPECT_EQ(menu->defaultAction(), nullptr) << "no display button is held yet";
  form.findChild<QAbstractButton*>("SpeedButton1")->setCheckable(true);
  form.findChild<QAbstractButton*>("SpeedButton1")->setChecked(true);
  emit menu->aboutToShow();
  ASSERT_NE(menu->defaultAction(), nullptr) << "Main Display held: the primary screen first";
  EXPECT_TRUE(menu->defaultAction()->text().startsWith(QGuiApplication::primaryScreen()->name()));
  EXPECT_TRUE(rig.messages.empty());
}

// Before any press the page says what stands in the way: no panel to map, one screen only.
TEST(TouchMappingControl, SaysBeforeAPressWhatIsMissing) {
  EXPECT_TRUE(DisplayHintText({.panelFound = true, .screens = 2}).isEmpty());
  EXPECT_TRUE(DisplayHintText({.panelFound = false, .screens = 2}).contains("nothing to map"));
  const QString one = DisplayHintText({.panelFound = true, .screens = 1});
  EXPECT_TRUE(one.contains("Only one screen")) << one.toStdString();
  EXPECT_FALSE(one.contains("nothing to map"));

  FormRig rig(UserType(1));
  TForm1& form = *rig.form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* hint = form.findChild<QLabel*>("LabelDisplayHint");
  ASSERT_NE(hint, nullptr);
  // The simulated controller brings no input device.
  QTRY_VERIFY(hint->isVisibleTo(&form));
  EXPECT_EQ(hint->text(),
            DisplayHintText({.panelFound = false,
                             .screens = static_cast<int>(QGuiApplication::screens().size())}));
  auto* button = form.findChild<QPushButton*>("ButtonMapTouch");
  EXPECT_FALSE(hint->geometry().intersects(button->geometry()));
  for (int i = 1; i <= 5; ++i) {
    auto* designed = form.findChild<QWidget*>("SpeedButton" + QString::number(i));
    EXPECT_FALSE(hint->geometry().intersects(designed->geometry())) << i;
  }
}

// Under Wayland the control writes what it showed first and offers its undo at once: asked
// and undone, the user's sway config is gone again as it was; refused, nothing is written.
TEST(TouchMappingControl, UnderWaylandAsksFirstAndOffersTheUndo) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    TempDir home;
    std::vector<std::vector<std::string>> told;
    DesktopHooks desktop;
    desktop.session = DesktopSession{.wayland = true, .desktop = "sway", .display = {}};
    desktop.compositor = Compositor::kSway;
    desktop.places = MappingPlaces{home.path() / "config", home.path() / "state",
                                   home.path() / "drm", (home.path() / "root").string()};
    desktop.run = [&told](const std::vector<std::string>& argv) -> Result<std::string> {
      told.push_back(argv);
      return std::string();
    };
    desktop.findPanel = [] {
      InputDevice panel;
      panel.name = "touch-utility test panel";
      panel.vendorId = 0x1fc9;
      panel.productId = 0x0003;
      return Result<InputDevice>(panel);
    };
    FormRig rig(UserType(1), {sim::SimDevice{}}, kRoomyScreen, desktop);
    rig.answer = yes;  // "Tie it", then "Undo"
    const std::filesystem::path config = home.path() / "config" / "sway" / "config";
    rig.form->MapTouchTo("HDMI-A-1");
    ASSERT_FALSE(rig.questions.empty());
    EXPECT_NE(rig.questions[0].find(config.string()), std::string::npos) << rig.questions[0];
    EXPECT_NE(rig.questions[0].find("map_to_output \"HDMI-A-1\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(config));
    if (!yes) {
      EXPECT_EQ(rig.questions.size(), 1u);
      EXPECT_TRUE(told.empty());
      continue;
    }
    ASSERT_EQ(rig.questions.size(), 2u);
    EXPECT_NE(rig.questions[1].find("tied to HDMI-A-1"), std::string::npos) << rig.questions[1];
    ASSERT_EQ(told.size(), 2u);  // sway is told of the mapping and of its undo
    EXPECT_EQ(told[0].back(), "HDMI-A-1");
    EXPECT_EQ(told[1].back(), "*");
    ASSERT_FALSE(rig.messages.empty());
    EXPECT_NE(rig.messages.back().find("taken back"), std::string::npos) << rig.messages.back();
    auto* menu = rig.form->findChild<QMenu*>("MenuMapTouch");
    emit menu->aboutToShow();
    EXPECT_NE(menu->findChild<QAction*>("ActionUnmapTouch"), nullptr);
  }
}

// The targets as a calibration under sway, with an earlier calibration in force: the corner
// touches land shrunk and shifted; a check touch that lands keeps the fitted matrix as the
// rule and tells sway, one that misses by 3 mm leaves the earlier rule and sway alone.
TEST_F(TouchWindow, CalibrationIsKeptOnlyWhenTheCheckTouchLands) {
  const Matrix3 earlier{1, 0, 0.01, 0, 1, 0, 0, 0, 1};
  const std::string earlierRule = CalibrationUdevRule(0x1fc9, 0x0003, earlier);
  for (const int checkOff : {0, 12}) {
    SCOPED_TRACE(checkOff);
    TempDir root;
    const std::string ruleFile = root.path().string() + kCalibrationRuleFile;
    std::filesystem::create_directories(std::filesystem::path(ruleFile).parent_path());
    WriteText(ruleFile, earlierRule);
    FakeRoot asRoot;
    std::vector<std::vector<std::string>> told;
    window_->CalibrateWith(TouchCalibration{
        .panel = PanelName{0x1fc9, 0x0003, "touch-utility test panel"},
        .session = CalibrationSession{
            .desktop = DesktopSession{.wayland = true, .desktop = "sway", .display = {}},
            .compositor = Compositor::kSway,
            .systemRoot = root.path().string(),
            .asRoot = asRoot.Runner(),
            .run = [&told](const std::vector<std::string>& argv) -> Result<std::string> {
              told.push_back(argv);
              return std::string();
            },
            .onX11 = {}}});
    std::optional<bool> kept;
    QObject::connect(window_.get(), &TouchTestWindow::calibrationDone,
                     [&kept](bool k) { kept = k; });
    // The panel reports x as 0.95 x + 5 px and y as 0.95 y - 3 px (whole pixels at the
    // corner targets).
    while (const auto next = window_->test().nextTarget()) {
      const TouchPoint t = window_->test().targets()[*next].target;
      const int off = *next == 4 ? checkOff : 0;
      Tap(1, QPointF(0.95 * t.x + 5 + off, 0.95 * t.y - 3));
    }
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, checkOff == 0);
    EXPECT_FALSE(window_->calibrationText().isEmpty());
    EXPECT_EQ(window_->verdictText(), "");  // no line asked for, no verdict
    if (checkOff != 0) {
      EXPECT_TRUE(window_->calibrationText().contains("stays"))
          << window_->calibrationText().toStdString();
      EXPECT_EQ(ReadText(ruleFile), earlierRule);
      EXPECT_TRUE(asRoot.commands.empty());
      EXPECT_TRUE(told.empty());
      continue;
    }
    // Touch to target, normalised: x' = (1000 x - 5) / 950, y' = (500 y + 3) / 475; after
    // the earlier matrix that the touches were made under.
    const Matrix3 fit{1000.0 / 950, 0, -5.0 / 950, 0, 500.0 / 475, 3.0 / 475, 0, 0, 1};
    const Result<Matrix3> inForce = CalibrationInForce(root.path().string());
    ASSERT_TRUE(inForce.ok());
    const Matrix3 want = Multiply(fit, earlier);
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR((*inForce)[i], want[i], 1e-5) << i;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].at(3), "calibration_matrix");
    EXPECT_TRUE(window_->calibrationText().contains("sway uses it now"))
        << window_->calibrationText().toStdString();
  }
}

}  // namespace
}  // namespace touch::test
