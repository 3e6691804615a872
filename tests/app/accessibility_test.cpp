// What assistive technology hears: in each of the three views, every control a user can reach
// announces a name of its own, and the symbol buttons explain themselves.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "form_rig.h"
#include "model/general_settings.h"

namespace touch::test {
namespace {

bool Interactive(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
         qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
         qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}

std::string AccessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face != nullptr ? face->text(QAccessible::Name).toStdString() : std::string();
}

// Name -> the controls announcing it, over every page the view shows.
std::map<std::string, std::vector<std::string>> NamesOfView(TForm1& form) {
  std::map<std::string, std::vector<std::string>> names;
  auto* pages = form.Find<QTabWidget>("PageControl1");
  for (int index = 0; index < pages->count(); ++index) {
    if (!pages->isTabVisible(index)) continue;
    pages->setCurrentIndex(index);
    for (QWidget* widget : form.findChildren<QWidget*>()) {
      // Scroll bars and the like inside a control are the control's own business.
      if (!Interactive(widget) || !widget->isVisible() || widget->objectName().isEmpty()) continue;
      auto& holders = names[AccessibleName(widget)];
      const std::string name = widget->objectName().toStdString();
      if (std::find(holders.begin(), holders.end(), name) == holders.end()) holders.push_back(name);
    }
  }
  return names;
}

TEST(Accessibility, EveryControlOfEveryViewHasANameOfItsOwn) {
  for (const int userType : {1, kCompactUserType, kEngineeringUserType}) {
    SCOPED_TRACE("user type " + std::to_string(userType));
    FormRig rig(UserType(userType));
    TForm1& form = *rig.form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto names = NamesOfView(form);
    ASSERT_GT(names.size(), 10u);
    for (const auto& [name, holders] : names) {
      std::string list;
      for (const std::string& holder : holders) list += holder + " ";
      // A symbol ("<", ".") says nothing: a name has a letter or a digit in it.
      EXPECT_TRUE(std::any_of(name.begin(), name.end(), [](char c) { return std::isalnum(c); }))
          << "no name: \"" << name << "\" for " << list;
      EXPECT_EQ(holders.size(), 1u) << "\"" << name << "\" names " << list;
    }
  }
}

TEST(Accessibility, NamesSayWhatTheControlIs) {
  struct Case {
    int userType;
    std::string control;
    std::string name;
    std::string tip = "";  // symbol buttons only
  };
  const Case cases[] = {
      // Array elements as words; other captions as the page shows them.
      {kEngineeringUserType, "Edit69", "X_location_C 4"},
      {kEngineeringUserType, "Edit117", "X_location_E 0"},
      {kEngineeringUserType, "Edit172", "Vid : "},
      {kEngineeringUserType, "Button5", "Browse for the binary (*.fw) file",
       "Browse for the binary (*.fw) file"},
      {kEngineeringUserType, "Button3", "Read register"},
      // The compact view re-captions the engineering rows: the name follows the caption.
      {kCompactUserType, "Edit8", "Sensitivity"},
      {kCompactUserType, "Edit27", "Initial Error Counter"},
      {1, "TrackBar1", "Sensitivity"},
      {1, "Edit175", "Sensitivity value"},
      {1, "Button19", "Sensitivity down", "Sensitivity down"},
      {1, "Button28", "Initial Contact up", "Initial Contact up"},
      {1, "Button13", "Browse for the full binary (*.bin) file",
       "Browse for the full binary (*.bin) file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    FormRig rig(UserType(c.userType));
    auto* widget = rig.form->Find<QWidget>(c.control);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(AccessibleName(widget), c.name);
    EXPECT_EQ(widget->toolTip().toStdString(), c.tip);
  }
}

TEST(Accessibility, RegisterBankCellsSayWhichRegisterTheyHold) {
  FormRig rig(UserType(kEngineeringUserType));
  auto* grid = rig.form->Find<QTableWidget>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  struct Case {
    int row;
    int column;
    std::string description;
  };
  const Case cases[] = {{1, 1, "Register 0x00"},
                        {2, 11, "Register 0x1A"},
                        {8, 16, "Register 0x7F"},
                        {9, 1, "Register 0x100"},
                        {16, 16, "Register 0x17F"},
                        {0, 5, ""},  // headings describe nothing
                        {5, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ", " + std::to_string(c.column));
    EXPECT_EQ(
        grid->item(c.row, c.column)->data(Qt::AccessibleDescriptionRole).toString().toStdString(),
        c.description);
  }
}

}  // namespace
}  // namespace touch::test
