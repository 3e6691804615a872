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
#include "form_rig.h"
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

}  // namespace
}  // namespace touch::test
