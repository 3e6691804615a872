// The engineering view's change marks, their count in the status bar, and "Compare with
// file…".
#include "app/change_marks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QtTest/QTest>

#include "app/pages/entry_controls.h"
#include "form_rig.h"
#include "model/catalogue.h"
#include "model/parameter_file.h"
#include "model/parameter_text.h"

namespace touch::test {
namespace {

constexpr int kEngineering = 5829;

struct MarksRig : FormRig {
  MarksRig() : FormRig(UserType(kEngineering)) {
    form->widgets().SetText("Edit172",
                            "8137");  // Link to the simulated controller: Read is off until then
    form->widgets().SetText("Edit173", "3");
    Click("Button11");
    messages.clear();  // what Link said
    // Typed keys go where the user's would: to the focused field of the active window. Sent
    // to a field without the focus, a release the field leaves unaccepted (Qt 6.11) travels
    // up to the window, which takes it for one of its keys ("x" of "0x…" quits).
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  TForm1& window() { return *form; }
  ChangeMarks& marks() { return form->changeMarks(); }
  void Click(const char* button) { form->Find<QAbstractButton>(button)->click(); }
  // As the user types: the field's whole text replaced.
  void Type(const char* edit, const QString& text) {
    auto* field = form->Find<QLineEdit>(edit);
    field->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), field) << edit;
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  // The status bar's message panel; empty while it is hidden.
  std::string Status() {
    auto* panel = form->Find<QLabel>("StatusBarPanel1");
    EXPECT_EQ(panel->isVisibleTo(form->statusBar()), !panel->text().isEmpty());
    return panel->text().toStdString();
  }
  std::vector<std::string> MarkedControls() {
    std::vector<std::string> marked;
    for (const CatalogueEntry& entry : Catalogue()) {
      if (marks().Marked(ControlOf(entry))) marked.emplace_back(ControlOf(entry));
    }
    return marked;
  }
};

TEST(ChangeMarks, EditsAreMarkedAndCountedUntilSetOrRead) {
  MarksRig rig;
  TForm1& form = rig.window();
  rig.Click("ButRead");
  ASSERT_TRUE(rig.messages.empty()) << rig.messages.front();
  EXPECT_EQ(rig.marks().count(), 0);
  EXPECT_EQ(rig.Status(), "");
  const std::string distance = form.widgets().Text("Edit11");

  rig.Type("Edit11", "4660");
  form.Find<QCheckBox>("CheckBox3")->click();
  EXPECT_EQ(rig.MarkedControls(), (std::vector<std::string>{"Edit11", "CheckBox3"}));
  EXPECT_EQ(rig.marks().count(), 2);
  EXPECT_EQ(rig.Status(), "2 parameters changed since Read");
  // Marked fields stand out: bold, on a background of their own.
  const QString style = form.Find<QLineEdit>("Edit11")->styleSheet();
  EXPECT_TRUE(style.contains("font-weight: bold")) << style.toStdString();
  EXPECT_TRUE(style.contains("background-color")) << style.toStdString();
  EXPECT_TRUE(form.Find<QLineEdit>("Edit1")->styleSheet().isEmpty());

  // The same value in hex is no change; a text that is not a number is one.
  rig.Type("Edit11", QString::fromStdString("0x") + QString::number(std::stoi(distance), 16));
  EXPECT_FALSE(rig.marks().Marked("Edit11"));
  EXPECT_EQ(rig.Status(), "1 parameter changed since Read");
  rig.Type("Edit11", "4660");
  rig.Type("Edit2", "abc");
  EXPECT_EQ(rig.marks().count(), 3);

  rig.Type("Edit2", QString::fromStdString(form.widgets().Text("Edit1")));  // a number again
  rig.Click("ButSet");
  EXPECT_EQ(rig.marks().count(), 0);
  EXPECT_EQ(rig.MarkedControls(), std::vector<std::string>{});
  EXPECT_EQ(rig.Status(), "");
  EXPECT_TRUE(form.Find<QLineEdit>("Edit11")->styleSheet().isEmpty());

  rig.Type("Edit16", "7");
  rig.Type("Edit35", "1");
  EXPECT_EQ(rig.Status(), "2 parameters changed since Set");
  rig.Click("ButRead");
  EXPECT_EQ(rig.marks().count(), 0);
  EXPECT_EQ(form.widgets().Text("Edit11"), "4660");  // what Set sent came back
}

TEST(ChangeMarks, LoadClearsTheMarksButACancelledLoadKeepsThem) {
  MarksRig rig;
  TForm1& form = rig.window();
  rig.Click("ButRead");
  ParameterImage image = form.session().image;
  image[14] = static_cast<uint8_t>(image[14] + 1);  // FINGER_GAP
  const std::string path = rig.dir.filePath("other.par").toStdString();
  ASSERT_TRUE(SaveParameterFile(path, image).ok());

  rig.Type("Edit1", "99");
  rig.nextPick = std::nullopt;
  rig.Click("ButLoad");
  EXPECT_EQ(rig.MarkedControls(), std::vector<std::string>{"Edit1"});

  rig.nextPick = path;
  rig.Click("ButLoad");
  EXPECT_EQ(rig.marks().count(), 0);
  rig.Type("Edit14", "1");
  EXPECT_EQ(rig.Status(), "1 parameter changed since Load");

  // Load takes the text form too.
  image[14] = 42;
  const QString text = rig.dir.filePath("tuned.json");
  {
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(ParameterText(image)));
  }
  rig.nextPick = text.toStdString();
  rig.Click("ButLoad");
  EXPECT_EQ(form.widgets().Text("Edit14"), "42");
  EXPECT_EQ(rig.marks().count(), 0);
  EXPECT_EQ(form.session().image, image);
}

TEST(ChangeMarks, CompareWithFileMarksAndListsTheDifferences) {
  MarksRig rig;
  TForm1& form = rig.window();
  auto* compare = form.findChild<QAbstractButton*>(kCompareButton);
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->text().toStdString(), "Compare with file…");
  // Beside Load, on its row.
  EXPECT_EQ(compare->y(), form.Find<QAbstractButton>("ButLoad")->y());

  rig.Click("ButRead");
  ParameterImage reference = form.session().image;
  reference[10] = 0x34;  // Distance_long_Limit = 4660
  reference[11] = 0x12;
  reference[41] = static_cast<uint8_t>(reference[41] + 1);      // THFailDeltaMINUS
  reference[475] = reference[475] != 0 ? 0 : 1;                 // ReadArrRawdata
  reference[1100] = static_cast<uint8_t>(reference[1100] + 1);  // the bank is not on the pages
  const QString path = rig.dir.filePath("reference.json");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(ParameterText(reference)));
  }
  rig.nextPick = path.toStdString();
  compare->click();
  EXPECT_TRUE(rig.messages.empty());
  EXPECT_EQ(rig.MarkedControls(), (std::vector<std::string>{"Edit11", "Edit24", "CheckBox4"}));
  EXPECT_EQ(rig.Status(), "3 parameters differ from reference.json");

  auto* dialog = form.findChild<QDialog*>(kCompareDialog);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  const QString listed = dialog->findChild<QPlainTextEdit*>("CompareList")->toPlainText();
  const QStringList lines = listed.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("Distance_long_Limit ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("-> 4660 (0x1234)")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("THFailDeltaMINUS ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("ReadArrRawdata ")) << lines[2].toStdString();
  dialog->findChild<QAbstractButton*>("CompareCopy")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), listed);

  // Typing the file's value takes the mark away.
  rig.Type("Edit11", "4660");
  EXPECT_EQ(rig.MarkedControls(), (std::vector<std::string>{"Edit24", "CheckBox4"}));
  EXPECT_EQ(rig.Status(), "2 parameters differ from reference.json");

  // A file that cannot be read says so and changes nothing.
  rig.nextPick = rig.dir.filePath("missing.par").toStdString();
  compare->click();
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_NE(rig.messages[0].find("missing.par"), std::string::npos) << rig.messages[0];
  EXPECT_EQ(rig.marks().count(), 2);
}

TEST(ChangeMarks, MarksReadOnDarkPalettesToo) {
  MarksRig rig;
  TForm1& form = rig.window();
  rig.Click("ButRead");
  auto* edit = form.Find<QLineEdit>("Edit5");
  QPalette dark = edit->palette();
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  edit->setPalette(dark);
  rig.Type("Edit5", "1");
  rig.Type("Edit6", "1");
  const QString onDark = edit->styleSheet();
  const QString onLight = form.Find<QLineEdit>("Edit6")->styleSheet();
  EXPECT_TRUE(onDark.contains("color: #ffffff")) << onDark.toStdString();
  EXPECT_TRUE(onLight.contains("color: #000000")) << onLight.toStdString();
}

TEST(ChangeMarks, EndUserViewsHaveNone) {
  FormRig rig(UserType(1));
  EXPECT_EQ(rig.form->findChild<QAbstractButton*>(kCompareButton), nullptr);
  rig.form->Find<QAbstractButton>("Button15")->click();  // Auto Detect
  rig.form->widgets().SetText("Edit1", "5");
  EXPECT_EQ(rig.form->changeMarks().count(), 0);
}

}  // namespace
}  // namespace touch::test
