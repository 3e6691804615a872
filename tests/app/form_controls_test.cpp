// The window as the operations see it: controls by designed name, the engineering pages
// built from the catalogue, and control events reaching the operations.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>
#include <QtTest/QTest>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "app/pages/control_names.h"
#include "app/pages/entry_controls.h"
#include "app/parameter_pages.h"
#include "form_rig.h"
#include "model/catalogue.h"

namespace touch::test {
namespace {

using namespace std::chrono_literals;

// The designed names are what the operations address the window by: the window has each
// name the pages may use, and no control the list does not know.
TEST(FormControls, TheWindowHasExactlyTheDesignedNames) {
  FormRig rig;
  for (const std::string& name : DesignedControlNames()) {
    EXPECT_NE(rig.form->Control(name), nullptr) << name;
  }
  for (const std::string& name : rig.form->ControlNames()) {
    EXPECT_TRUE(IsDesignedControl(name)) << name;
  }
}

// Every catalogue entry of the engineering pages is on its page as the right control, its
// caption exact and beside it, inside its group box, and nothing runs off the page.
TEST(ParameterPages, EveryCatalogueEntryHasItsControlCaptionAndGroup) {
  FormRig rig(UserType(5829));
  TForm1& form = *rig.form;
  std::set<std::string_view> seen;
  for (const CatalogueEntry& entry : Catalogue()) {
    if (entry.page == Page::kEndUser || entry.type == ValueType::kMode) continue;
    if (!seen.insert(ControlOf(entry)).second) continue;
    SCOPED_TRACE(std::string(ControlOf(entry)));
    auto* group = qobject_cast<QGroupBox*>(form.Find<QWidget>(ControlOf(entry))->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title().toStdString(), entry.group);
    EXPECT_LE(group->geometry().right(), 1137 - 6);
    EXPECT_LE(group->geometry().bottom(), 697 - 30);
    EXPECT_TRUE(group->rect().contains(form.Find<QWidget>(ControlOf(entry))->geometry()));
    if (entry.type == ValueType::kFlag) {
      EXPECT_EQ(form.Find<QCheckBox>(ControlOf(entry))->text().toStdString(), entry.caption);
      continue;
    }
    auto* edit = form.Find<QLineEdit>(ControlOf(entry));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isReadOnly());
    auto* caption = form.Find<QLabel>(CaptionLabelName(ControlOf(entry)));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text().toStdString(), entry.caption);  // trailing blanks included
    EXPECT_EQ(caption->parentWidget(), group);
    EXPECT_EQ(caption->y(), edit->y());
    EXPECT_LT(caption->geometry().right(), edit->x());
    EXPECT_GE(caption->width(), caption->sizeHint().width());  // never clipped
  }
}

TEST(ParameterPages, XPageStandsInSixColumnsOfTwentyTwentyAndTwelve) {
  FormRig rig(UserType(5829));
  std::map<int, int> rowsAtLeft;
  for (int n = 65; n <= 168; ++n)
    ++rowsAtLeft[rig.form->Find<QWidget>("Edit" + std::to_string(n))->x()];
  std::vector<int> counts;
  for (const auto& [left, rows] : rowsAtLeft) counts.push_back(rows);
  EXPECT_EQ(counts, (std::vector<int>{20, 20, 12, 20, 20, 12}));
  // X_location_E starts its own column, to the right of X_location_C's last.
  EXPECT_GT(rig.form->Find<QWidget>("Edit117")->x(), rig.form->Find<QWidget>("Edit116")->x());
  EXPECT_EQ(rig.form->Find<QWidget>("Edit117")->y(), rig.form->Find<QWidget>("Edit65")->y());
}

TEST(FormControls, TextsChecksPositionsAndColours) {
  FormRig rig;
  TForm1& form = *rig.form;
  EXPECT_EQ(form.widgets().Text("ButLoad"), "&Load");
  EXPECT_EQ(form.widgets().Text("GroupBox11"), "User Config");
  // The path fields' instructions are hints, never text to delete first.
  for (const auto& [edit, hint] : {std::pair{"Edit174", "Full binary file (*.bin) path"},
                                   std::pair{"Edit171", "Full binary file (*.bin) path"},
                                   std::pair{"Edit169", "Binary (*.fw) file path"},
                                   std::pair{"Edit170", "Parameters file (*.par) path"}}) {
    EXPECT_EQ(form.widgets().Text(edit), "") << edit;
    EXPECT_EQ(form.Find<QLineEdit>(edit)->placeholderText(), hint) << edit;
  }

  form.widgets().SetText("Label177", "HW:0X 1020304, SW:0X 1020305, FAIL");
  form.widgets().SetColour("Label177", Colour::kRed);
  auto* label = form.Find<QLabel>("Label177");
  // Red and blue in a shade readable on the window (the contrast tests check how readable).
  EXPECT_EQ(label->palette().color(QPalette::WindowText).hue(), 0);
  EXPECT_GE(label->width(), label->sizeHint().width());
  form.widgets().SetColour("Label177", Colour::kBlue);
  EXPECT_EQ(label->palette().color(QPalette::WindowText).hue(), 240);
  form.widgets().SetColour("Label177", Colour::kWindowText);
  EXPECT_EQ(label->palette().color(QPalette::WindowText),
            form.palette().color(QPalette::WindowText));

  // A track bar's change reaches the end-user page, which shows the position.
  form.widgets().SetPosition("TrackBar1", 42);
  EXPECT_EQ(form.widgets().Position("TrackBar1"), 42);
  EXPECT_EQ(form.widgets().Text("Edit175"), "42");

  form.widgets().AppendLine("Memo1", "/media/a CRP DISABLD");
  form.widgets().AppendLine("Memo1", "/media/b DATA");
  EXPECT_EQ(form.Find<QPlainTextEdit>("Memo1")->toPlainText(),
            "/media/a CRP DISABLD\n/media/b DATA");

  EXPECT_THROW(form.widgets().Text("Edit180"), std::invalid_argument);
  EXPECT_THROW(form.widgets().SetChecked("Edit1", true), std::invalid_argument);
}

TEST(FormControls, RadioButtonsFormTwoSeparateChoices) {
  FormRig rig;
  TForm1& form = *rig.form;
  EXPECT_TRUE(form.widgets().Checked("RadioButton1"));
  EXPECT_TRUE(form.widgets().Checked("RadioButton3"));
  form.widgets().SetChecked("RadioButton4", true);
  EXPECT_FALSE(form.widgets().Checked("RadioButton3"));
  EXPECT_TRUE(form.widgets().Checked("RadioButton1"));  // the other page's pair is not touched
  form.widgets().SetChecked("RadioButton2", true);
  EXPECT_FALSE(form.widgets().Checked("RadioButton1"));
  EXPECT_TRUE(form.widgets().Checked("RadioButton4"));
  // Unchecking leaves the pair with none checked, then either can be chosen again.
  form.widgets().SetChecked("RadioButton4", false);
  EXPECT_FALSE(form.widgets().Checked("RadioButton3"));
  EXPECT_FALSE(form.widgets().Checked("RadioButton4"));
  form.widgets().SetChecked("RadioButton3", true);
  EXPECT_TRUE(form.widgets().Checked("RadioButton3"));
  EXPECT_FALSE(form.widgets().Checked("RadioButton4"));
}

TEST(FormControls, TimersAreControlsThatStartDisabled) {
  FormRig rig;
  TForm1& form = *rig.form;
  auto* rr = form.Find<QTimer>("TimerRR");
  auto* repeat = form.Find<QTimer>("Timer1");
  EXPECT_EQ(rr->interval(), 1000);
  EXPECT_EQ(repeat->interval(), 100);
  EXPECT_FALSE(form.widgets().Enabled("TimerRR"));
  EXPECT_FALSE(form.widgets().Enabled("Timer1"));
  form.widgets().SetEnabled("TimerRR", true);
  EXPECT_TRUE(rr->isActive());
  EXPECT_TRUE(form.widgets().Enabled("TimerRR"));
  form.widgets().SetEnabled("TimerRR", false);
  EXPECT_FALSE(rr->isActive());
}

TEST(FormControls, PressAndHoldRunsThroughTheRepeatTimer) {
  FormRig rig;
  TForm1& form = *rig.form;
  form.show();
  auto* up = form.Find<QAbstractButton>("Button28");  // ">" of "Initial Contact "
  QTest::mousePress(up, Qt::LeftButton);
  EXPECT_TRUE(form.widgets().Enabled("Timer1"));
  for (int tick = 0; tick < 2; ++tick)
    QMetaObject::invokeMethod(form.Find<QTimer>("Timer1"), "timeout");
  QTest::mouseRelease(up, Qt::LeftButton);
  EXPECT_FALSE(form.widgets().Enabled("Timer1"));
  EXPECT_EQ(form.widgets().Text("Edit179"), "13");  // 10, two ticks and the closing click
}

TEST(FormControls, ClicksReachTheOperationsAndWaitsGoThroughTheWaiter) {
  FormRig rig;
  TForm1& form = *rig.form;
  form.Find<QAbstractButton>("Button15")->click();  // Auto Detect
  EXPECT_TRUE(rig.messages.empty());
  EXPECT_FALSE(form.widgets().Text("Label180").empty());
  EXPECT_NE(form.widgets().Text("Label181").find("PASS"), std::string::npos);
  EXPECT_TRUE(form.widgets().Enabled("SpeedButton1"));
  EXPECT_TRUE(form.widgets().Enabled("ButSet"));

  // Set pauses 2 s for the controller once it sends a changed block.
  auto* sensitivity = form.Find<QSlider>("TrackBar1");
  sensitivity->setValue(sensitivity->value() == sensitivity->minimum() ? sensitivity->value() + 1
                                                                       : sensitivity->value() - 1);
  form.Find<QAbstractButton>("ButSet")->click();
  EXPECT_EQ(rig.waits.total, 2000ms);
  EXPECT_TRUE(rig.messages.empty());

  rig.nextPick = std::nullopt;  // Load, dialog cancelled: nothing happens
  form.Find<QAbstractButton>("ButLoad")->click();
  ASSERT_EQ(rig.filters.size(), 1u);
  EXPECT_EQ(rig.filters[0], "*.PAR|*.PAR|*.*|*.*");
  EXPECT_TRUE(rig.messages.empty());
}

}  // namespace
}  // namespace touch::test
