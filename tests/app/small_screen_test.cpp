// A screen smaller than a view: 1600 x 1200 at QT_SCALE_FACTOR=2 gives the window 800 x 600
// pixels. The window stays on the screen, every control of every page can be scrolled into
// sight, and the engineering view's button column covers no field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/operations.h"
#include "form_rig.h"

namespace touch::test {
namespace {

const QRect kScaledScreen(0, 0, 800, 600);

const std::optional<std::string> kViews[] = {std::nullopt, UserType(61834207), UserType(5829)};

// What a user operates: buttons, fields, bars, grids and text boxes, not the parts inside
// them (a grid's own scroll bars).
bool IsControl(QWidget* widget, QWidget* page) {
  for (QWidget* up = widget->parentWidget(); up != nullptr && up != page; up = up->parentWidget()) {
    if (qobject_cast<QAbstractScrollArea*>(up) != nullptr) return false;
  }
  return qobject_cast<QAbstractButton*>(widget) != nullptr ||
         qobject_cast<QLineEdit*>(widget) != nullptr ||
         qobject_cast<QAbstractSlider*>(widget) != nullptr ||
         (qobject_cast<QAbstractScrollArea*>(widget) != nullptr &&
          qobject_cast<QScrollArea*>(widget) == nullptr);
}

std::vector<QWidget*> Controls(QWidget* page) {
  std::vector<QWidget*> found;
  for (QWidget* widget : page->findChildren<QWidget*>()) {
    if (widget->isVisibleTo(page) && IsControl(widget, page)) found.push_back(widget);
  }
  return found;
}

void ShowOn(TForm1& form, const QRect& screen) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  if (form.windowState() & Qt::WindowMaximized) {
    // A maximised window takes the screen's area inside its frame, as a window manager
    // gives it.
    const QMargins frame(form.geometry().left() - form.frameGeometry().left(),
                         form.geometry().top() - form.frameGeometry().top(),
                         form.frameGeometry().right() - form.geometry().right(),
                         form.frameGeometry().bottom() - form.geometry().bottom());
    form.setWindowState(Qt::WindowNoState);
    form.setGeometry(screen.marginsRemoved(frame));
  }
  QCoreApplication::processEvents();
}

TEST(SmallScreen, WindowFitsAndEveryControlCanBeScrolledIntoSight) {
  for (const auto& settings : kViews) {
    FormRig rig(settings, {sim::SimDevice{}}, kScaledScreen);
    TForm1& form = *rig.form;
    SCOPED_TRACE(static_cast<int>(form.session().view));
    ShowOn(form, kScaledScreen);
    EXPECT_TRUE(kScaledScreen.contains(form.frameGeometry())) << "the window is on the screen";

    auto* scroll = form.findChild<QScrollArea*>("ScrollBox");
    ASSERT_NE(scroll, nullptr);
    QWidget* viewport = scroll->viewport();
    auto* pages = form.Find<QTabWidget>("PageControl1");
    for (int i = 0; i < pages->count(); ++i) {
      if (!pages->isTabVisible(i)) continue;
      pages->setCurrentIndex(i);
      QCoreApplication::processEvents();
      const std::vector<QWidget*> controls = Controls(pages->widget(i));
      EXPECT_FALSE(controls.empty());
      for (QWidget* control : controls) {
        // Scrolled as the user would, to the whole control (a field's own scrolling shows
        // just its cursor).
        const QRect inClient(control->mapTo(scroll->widget(), QPoint(0, 0)), control->size());
        scroll->ensureVisible(inClient.center().x(), inClient.center().y(),
                              inClient.width() / 2 + 1, inClient.height() / 2 + 1);
        QCoreApplication::processEvents();
        const QRect at(control->mapTo(viewport, QPoint(0, 0)), control->size());
        // Wholly in sight, neither the viewport nor any widget it sits in (its page, its
        // group) cutting it off; one wider or taller than the viewport fills nearly all of it.
        QRect seen = at.intersected(viewport->rect());
        for (QWidget* up = control->parentWidget(); up != viewport; up = up->parentWidget()) {
          seen = seen.intersected(QRect(up->mapTo(viewport, QPoint(0, 0)), up->size()));
        }
        const auto enough = [](int shown, int size, int room) {
          return size <= room ? shown == size : shown >= room * 9 / 10;
        };
        EXPECT_TRUE(enough(seen.width(), at.width(), viewport->width()) &&
                    enough(seen.height(), at.height(), viewport->height()))
            << control->objectName().toStdString() << " on " << pages->tabText(i).toStdString()
            << ": " << seen.width() << "x" << seen.height() << " of " << at.width() << "x"
            << at.height() << " in sight";
      }
    }
  }
}

// The column (and the button the change marks add to it) stands beside the pages, never over
// a field, on a roomy screen and a small one.
TEST(SmallScreen, EngineeringButtonColumnCoversNoField) {
  for (const QRect& screen : {kRoomyScreen, kScaledScreen}) {
    FormRig rig(UserType(5829), {sim::SimDevice{}}, screen);
    TForm1& form = *rig.form;
    ShowOn(form, screen);
    QWidget* client = form.Find<QWidget>("Client");
    auto* pages = form.Find<QTabWidget>("PageControl1");
    ASSERT_GT(client->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly).size(),
              std::size(kRowButtons));
    for (int i = 0; i < pages->count(); ++i) {
      if (!pages->isTabVisible(i)) continue;
      pages->setCurrentIndex(i);
      QCoreApplication::processEvents();
      for (QWidget* control : Controls(pages->widget(i))) {
        const QRect field(control->mapTo(client, QPoint(0, 0)), control->size());
        for (QAbstractButton* button :
             client->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
          EXPECT_FALSE(button->isVisibleTo(client) && button->geometry().intersects(field))
              << button->text().toStdString() << " covers " << control->objectName().toStdString()
              << " on " << pages->tabText(i).toStdString();
        }
      }
    }
  }
}

// 1280 x 800 at QT_SCALE_FACTOR=2: the engineering view's status bar shows the whole count of
// changed fields beside a controller line that keeps to one line.
TEST(SmallScreen, StatusBarShowsTheCountAndAnUnwrappedControllerLine) {
  const QRect screen(0, 0, 640, 400);
  FormRig rig(UserType(5829), {sim::SimDevice{}}, screen);
  TForm1& form = *rig.form;
  ShowOn(form, screen);
  form.widgets().SetText("Edit172", "8137");
  form.widgets().SetText("Edit173", "3");
  form.Find<QAbstractButton>("Button11")->click();
  form.Find<QAbstractButton>("ButRead")->click();
  auto* field = form.Find<QLineEdit>("Edit8");
  field->selectAll();
  QTest::keyClicks(field, "7");
  QCoreApplication::processEvents();

  auto* count = form.Find<QLabel>("StatusBarPanel1");
  EXPECT_EQ(count->text(), "1 parameter changed since Read");
  EXPECT_TRUE(count->isVisible());
  EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()))
      << "the count is cut off";
  EXPECT_TRUE(form.rect().contains(QRect(count->mapTo(&form, QPoint(0, 0)), count->size())));
  auto* line = form.Find<QLabel>("LabelController");
  EXPECT_EQ(line->text(), "Controller: attached (8137:3)");
  EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(line->text()))
      << "the controller line wraps";
}

// The wheel over a slider scrolls the window that is too small for its page, not the setting;
// once the slider has the focus the wheel is the slider's.
TEST(SmallScreen, WheelOverASliderScrollsThePage) {
  FormRig rig(std::nullopt, {sim::SimDevice{}}, kScaledScreen);
  TForm1& form = *rig.form;
  ShowOn(form, kScaledScreen);
  auto* scroll = form.findChild<QScrollArea*>("ScrollBox");
  auto* bar = form.Find<QAbstractSlider>("TrackBar1");
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page does not scroll here";
  const int value = bar->value();
  const auto turn = [&] {
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(bar, &wheel);
  };

  turn();
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
  EXPECT_EQ(bar->value(), value);

  bar->setFocus();
  bar->setValue(50);  // room to move either way
  const int scrolled = scroll->verticalScrollBar()->value();
  turn();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
  EXPECT_NE(bar->value(), 50);
}

}  // namespace
}  // namespace touch::test
