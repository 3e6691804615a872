// Start-up: the three views by USER_TYPE, the parameter button column, the register grid
// headings and the emptied parameter pages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <utility>

#include "app/pages/end_user_page.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "form_rig.h"

namespace touch::test {
namespace {

QStringList VisibleTabs(TForm1& form) {
  auto* pages = form.Find<QTabWidget>("PageControl1");
  QStringList names;
  for (int i = 0; i < pages->count(); ++i) {
    if (pages->isTabVisible(i)) names << pages->widget(i)->objectName() + ":" + pages->tabText(i);
  }
  return names;
}

// Shown when its page is: a page control shows only its current page.
bool Shown(TForm1& form, std::string_view name) {
  QWidget* widget = form.Find<QWidget>(name);
  QWidget* page = widget;
  while (page->parentWidget() != nullptr && !page->objectName().startsWith("TabSheet")) {
    page = page->parentWidget();
  }
  return widget->isVisibleTo(page);
}

QSize ScreenLess16() { return {kRoomyScreen.width() - 16, kRoomyScreen.height() - 16}; }

int StatusLineHeight(TForm1& form) {
  return form.Find<QStatusBar>("StatusBar")->sizeHint().height();
}

TEST(Views, NoSettingsFileGivesTheStandardView) {
  FormRig rig;
  TForm1& form = *rig.form;
  EXPECT_EQ(form.session().view, View::kStandard);
  EXPECT_EQ(form.windowTitle(), "Zantor & Velmora Touch Utility");
  EXPECT_EQ(VisibleTabs(form), QStringList({"TabSheet6:General", "TabSheet8:Performance Config",
                                            "TabSheet7:Second Display"}));
  EXPECT_EQ(form.Find<QTabWidget>("PageControl1")->currentWidget()->objectName(), "TabSheet8");
  EXPECT_EQ(rig.link.LinkVendorId, 8137u);
  EXPECT_EQ(rig.link.LinkProductId, 3u);
  EXPECT_TRUE(rig.controller.transcript.empty());  // start-up leaves the device alone
  EXPECT_FALSE(rig.link.deviceOpen());

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The client area is the view's size, with the status line below it, at 100, 50, in a
  // fixed normal window.
  EXPECT_EQ(form.size(), QSize(400, 640 + StatusLineHeight(form)));
  EXPECT_EQ(form.pos(), QPoint(100, 50));
  // Placed by its frame: the window manager puts the title bar's corner there, not the
  // client area's (whose title bar would then stick out above a small screen).
  ASSERT_NE(form.windowHandle(), nullptr);
  EXPECT_EQ(form.windowHandle()->framePosition(), QPoint(100, 50));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(form.Find<QWidget>("PageControl1")->size(), QSize(400, 640));

  EXPECT_EQ(form.widgets().Text("Label178"), kStatusNormal);
  EXPECT_EQ(form.widgets().Text("SpeedButton1"), "Main Display");
  EXPECT_EQ(form.widgets().Text("SpeedButton4"), "Second Display\n(Down)");
  // 'Calibration' and its status panel centred: 400 / 2 - 345 / 2.
  EXPECT_EQ(form.Find<QWidget>("Button12")->x(), 28);
  EXPECT_EQ(form.Find<QWidget>("Panel1")->x(), 28);
  for (std::string_view name : kEndUserButtons) EXPECT_FALSE(form.widgets().Enabled(name)) << name;
  for (const char* name : kRowButtons) EXPECT_FALSE(form.widgets().Enabled(name)) << name;
}

TEST(Views, StandardViewBindsReadAndDefaultBelowTheSliders) {
  FormRig rig(std::nullopt, {});  // nothing attached
  TForm1& form = *rig.form;
  form.widgets().SetEnabled("Button16", true);
  form.widgets().SetEnabled("Button17", true);

  form.Find<QAbstractButton>("Button16")
      ->click();  // Read: without a controller only "Read" comes back
  EXPECT_TRUE(form.widgets().Enabled("ButRead"));
  EXPECT_FALSE(form.widgets().Enabled("ButSet"));

  form.Find<QAbstractButton>("Button17")
      ->click();  // Default: the sliders take the settings' defaults
  EXPECT_EQ(form.widgets().Text("Edit175"), "20");
  EXPECT_EQ(form.widgets().Text("Edit176"), "30");
  EXPECT_EQ(form.widgets().Text("Edit179"), "30");
  EXPECT_EQ(form.widgets().Position("TrackBar3"), 2);
}

TEST(Views, StandardViewReadRenewsTheVerdictBesideTheVersion) {
  FormRig rig;
  TForm1& form = *rig.form;
  form.Find<QAbstractButton>("Button15")->click();  // Auto Detect: PASS
  ASSERT_NE(form.widgets().Text("Label181").find("PASS"), std::string::npos);
  auto flash = rig.controller.flash();
  flash[sim::kSimChecksumWords] ^= 0x01;
  rig.controller.LoadFlash(flash);

  form.Find<QAbstractButton>("Button16")->click();  // Read

  EXPECT_NE(form.widgets().Text("Label177").find("FAIL"), std::string::npos);
  EXPECT_EQ(form.widgets().Text("Label181"), form.widgets().Text("Label177"));
}

TEST(Views, EngineeringViewShowsTheFourEngineeringPagesMaximised) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  EXPECT_EQ(form.session().view, View::kEngineering);
  EXPECT_EQ(VisibleTabs(form),
            QStringList({"TabSheet1:Performance Config", "TabSheet2:Sensor Config / Y location",
                         "TabSheet3:Sensor Config / X location", "TabSheet4:Switch / FW version"}));
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(form.size(), ScreenLess16());
  for (const char* name :
       {"GroupBox2", "Label9", "Label10", "Label11", "Edit14", "Edit15", "Edit16", "Edit1"}) {
    EXPECT_TRUE(Shown(form, name)) << name;
  }
  for (const char* name : {"RadioButton1", "RadioButton2", "Memo1"})
    EXPECT_FALSE(Shown(form, name)) << name;
  EXPECT_EQ(form.Find<QWidget>("Edit8")->parentWidget()->objectName(), "GroupBox1");
  // The status bar: the message panel, shown while it has a message, and the controller's
  // line; the two panels that never hold anything take no room from it.
  auto* status = form.Find<QStatusBar>("StatusBar");
  EXPECT_TRUE(status->isVisibleTo(&form));
  for (const char* name : {"StatusBarPanel1", "StatusBarPanel2", "StatusBarPanel3"}) {
    auto* panel = form.Find<QLabel>(name);
    EXPECT_FALSE(panel->isVisibleTo(status)) << name;
    EXPECT_TRUE(panel->text().isEmpty()) << name;
  }
  EXPECT_TRUE(form.Find<QLabel>("LabelController")->isVisibleTo(status));
}

// No engineering page shows bytes 56 and 64 (only the end-user sliders' own edits hold
// them): Read then Set writes them back as read, beyond the sliders' ranges too, as it does
// bytes 7, 15 and 48.
TEST(Views, EngineeringReadThenSetKeepsTheBytesNoPageShows) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  auto flash = rig.controller.flash();
  const std::pair<size_t, uint8_t> bytes[] = {{7, 0}, {15, 200}, {48, 0}, {56, 0}, {64, 255}};
  for (auto [offset, value] : bytes) flash[sim::kSimParameterArea + offset] = value;
  rig.controller.LoadFlash(flash);
  form.widgets().SetText("Edit172", "8137");  // Link: Read is off until then
  form.widgets().SetText("Edit173", "3");
  form.Find<QAbstractButton>("Button11")->click();

  form.Find<QAbstractButton>("ButRead")->click();
  form.Find<QLineEdit>("Edit11")->setText("4660");  // shows that Set went out
  form.Find<QAbstractButton>("ButSet")->click();

  EXPECT_EQ(rig.controller.ram()[sim::kSimParameterArea + 10], 0x34);
  for (auto [offset, value] : bytes) {
    EXPECT_EQ(rig.controller.ram()[sim::kSimParameterArea + offset], value) << "byte " << offset;
  }
}

TEST(Views, EngineeringButtonColumnStandsAtTheWindowsBottomRight) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  const QSize window = ScreenLess16();
  const char* captions[] = {"Read", "Set", "&Load", "Save", "Default", "Erase", "Burn"};
  int i = 0;
  for (const char* name : kRowButtons) {
    auto* button = form.Find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->text(), captions[i]);
    // 110 px from the right edge, the top one 260 px above the bottom, 30 px apart, 25 high.
    EXPECT_EQ(button->geometry(),
              QRect(window.width() - 110, window.height() - 260 + 30 * i, 110, 25))
        << name;
    EXPECT_EQ(button->parentWidget()->objectName(), "Client") << name;
    EXPECT_FALSE(button->isEnabled()) << name;
    ++i;
  }
}

TEST(Views, CompactViewRearrangesTheUserGroup) {
  FormRig rig(UserType(61834207));
  TForm1& form = *rig.form;
  EXPECT_EQ(form.session().view, View::kCompact);
  EXPECT_EQ(VisibleTabs(form), QStringList({"TabSheet6:General", "TabSheet1:Performance Config",
                                            "TabSheet7:Second Display"}));
  EXPECT_EQ(form.size(), QSize(600, 430 + StatusLineHeight(form)));
  EXPECT_EQ(form.pos(), QPoint(100, 50));
  EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);

  struct Place {
    const char* control;
    int left;
    int top;
    const char* text;
  };
  const Place places[] = {
      {"Edit172", 50, 20, nullptr},
      {"RadioButton2", 68, 100, nullptr},
      {"Label8", 8, 120, "Sensitivity"},
      {"Edit8", 200, 120, nullptr},
      {"Label1", 325, 120, "(Default : 20)"},
      {"Label9", 8, 190, "Right Click delay"},
      {"Label28", 8, 225, "Initial Error Counter"},
      {"Edit27", 200, 225, nullptr},
      {"Edit171", 45, 280, nullptr},
      {"Button10", 98, 310, nullptr},
      {"Label170", 128, 340, nullptr},
      {"Label177", 128, 370, nullptr},
      {"ButRead", 430, 20, nullptr},
      {"ButSet", 430, 50, nullptr},
      {"ButDefault", 430, 80, nullptr},
      {"ButBurn", 430, 140, nullptr},
  };
  for (const Place& place : places) {
    QWidget* widget = form.Find<QWidget>(place.control);
    EXPECT_EQ(widget->parentWidget()->objectName(), "GroupBox1") << place.control;
    EXPECT_EQ(widget->pos(), QPoint(place.left, place.top)) << place.control;
    EXPECT_TRUE(Shown(form, place.control)) << place.control;
    if (place.text != nullptr) {
      EXPECT_EQ(form.widgets().Text(place.control), place.text);
    }
  }
  // Moved, renamed and put away; and the engineering rows are gone.
  EXPECT_EQ(form.widgets().Text("CheckBox1"), "Touch Mode");
  EXPECT_EQ(form.Find<QWidget>("CheckBox1")->parentWidget()->objectName(), "GroupBox1");
  for (const char* name :
       {"CheckBox1", "ButLoad", "ButSave", "Edit1", "Label5", "Edit13", "Edit16"}) {
    EXPECT_FALSE(Shown(form, name)) << name;
  }
  EXPECT_EQ(form.Find<QWidget>("ButSave")->pos(), QPoint(430, 200));
  EXPECT_EQ(form.Find<QWidget>("Button12")->x(), 300 - 172);
}

TEST(Views, RegisterGridHasItsHeadingsAndTakesNoTyping) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  EXPECT_EQ(form.widgets().Cell(0, 0), "Bank 0");
  EXPECT_EQ(form.widgets().Cell(0, 1), "0x00");
  EXPECT_EQ(form.widgets().Cell(0, 8), "0x70");
  EXPECT_EQ(form.widgets().Cell(0, 9), "0x100");
  EXPECT_EQ(form.widgets().Cell(0, 16), "0x170");
  EXPECT_EQ(form.widgets().Cell(1, 0), "0");
  EXPECT_EQ(form.widgets().Cell(10, 0), "9");
  EXPECT_EQ(form.widgets().Cell(11, 0), "A");
  EXPECT_EQ(form.widgets().Cell(16, 0), "F");
  EXPECT_EQ(form.widgets().Cell(5, 5), "");
  auto* grid = form.Find<QTableWidget>("StringGrid1");
  EXPECT_EQ(grid->rowCount(), 17);
  EXPECT_EQ(grid->columnCount(), 17);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(grid->item(3, 3)->flags() & Qt::ItemIsEditable);
}

TEST(Views, ClearParametersEmptiesOnlyTheFixedPages) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  // Start-up already emptied the fixed edits; the end-user edits keep their design text.
  EXPECT_EQ(form.widgets().Text("Edit1"), "");
  EXPECT_EQ(form.widgets().Text("Edit168"), "");
  EXPECT_EQ(form.widgets().Text("Edit175"), "0");

  form.widgets().SetText("Edit1", "12");
  form.widgets().SetText("Edit168", "7");
  form.widgets().SetChecked("CheckBox7", true);
  form.widgets().SetChecked("CheckBox8", true);
  form.widgets().SetText("Edit172", "10147");
  form.widgets().SetCell(1, 1, "AB");
  form.ClearParameters();
  EXPECT_EQ(form.widgets().Text("Edit1"), "");
  EXPECT_EQ(form.widgets().Text("Edit168"), "");
  EXPECT_FALSE(form.widgets().Checked("CheckBox7"));
  EXPECT_TRUE(form.widgets().Checked("CheckBox8"));
  EXPECT_EQ(form.widgets().Text("Edit175"), "0");
  EXPECT_EQ(form.widgets().Text("Edit172"), "10147");
  EXPECT_EQ(form.widgets().Cell(1, 1), "AB");
}

// The end-user views leave the engineering pages out altogether: Ctrl+Tab and Ctrl+Shift+Tab
// cycle through the view's own pages only, and a page left out has no tab, so neither a click
// nor an accessibility action on the tab bar can bring it up.
TEST(Views, NoKeyReachesAPageTheEndUserViewsLeaveOut) {
  const struct {
    int userType;
    QStringList pages;
  } cases[] = {{1, {"TabSheet6", "TabSheet8", "TabSheet7"}},
               {kCompactUserType, {"TabSheet6", "TabSheet1", "TabSheet7"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userType);
    FormRig rig(UserType(c.userType));
    TForm1& form = *rig.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* pages = form.Find<QTabWidget>("PageControl1");
    QStringList reached;
    for (const Qt::KeyboardModifiers keys :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
      for (int i = 0; i < 2 * pages->count() + 2; ++i) {
        QTest::keyClick(pages, keys & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, keys);
        const QString shown = pages->currentWidget()->objectName();
        if (!reached.contains(shown)) reached << shown;
      }
    }
    reached.sort();
    QStringList expected = c.pages;
    expected.sort();
    EXPECT_EQ(reached, expected);
    for (const char* sheet : {"TabSheet2", "TabSheet3", "TabSheet4"}) {
      QWidget* page = form.Find<QWidget>(sheet);
      EXPECT_EQ(pages->indexOf(page), -1) << sheet;
      EXPECT_FALSE(page->isVisible()) << sheet;
    }
    // What a screen reader offers to press on the tab bar: the view's own pages.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(pages->tabBar());
    ASSERT_NE(bar, nullptr);
    QStringList offered;
    for (int i = 0; i < bar->childCount(); ++i) {
      QAccessibleInterface* tab = bar->child(i);
      if (tab != nullptr && tab->role() == QAccessible::PageTab) {
        offered << tab->text(QAccessible::Name);
      }
    }
    EXPECT_EQ(offered.size(), c.pages.size()) << offered.join(", ").toStdString();
    for (const char* caption :
         {"Sensor Config / Y location", "Sensor Config / X location", "Switch / FW version"}) {
      EXPECT_FALSE(offered.contains(caption)) << caption;
    }
  }
}

}  // namespace
}  // namespace touch::test
