// Backups in the window: the status bar's Undo after a write, and the Backups dialog with
// Restore and "Open folder".
#include "ops/backups.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backups_dialog.h"
#include "app/pages/slider_controls.h"
#include "form_rig.h"
#include "model/image_layout.h"

namespace touch::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kInitialContact = 4;  // the slider's index
constexpr size_t kInitialContactByte = 64;

// The backups go to a folder of the test's own, not the one the other tests share.
class OwnStateHome {
 public:
  OwnStateHome() : previous_(qgetenv("XDG_STATE_HOME")) {
    qputenv("XDG_STATE_HOME", dir_.path().toUtf8());
  }
  ~OwnStateHome() { qputenv("XDG_STATE_HOME", previous_); }
  OwnStateHome(const OwnStateHome&) = delete;
  OwnStateHome& operator=(const OwnStateHome&) = delete;

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
};

void Click(TForm1& form, std::string_view name) { form.Find<QAbstractButton>(name)->click(); }

std::array<uint8_t, kImageSize> Area(FormRig& rig) {
  std::array<uint8_t, kImageSize> area{};
  std::copy_n(rig.controller.flash().begin() + sim::kSimParameterArea, kImageSize, area.begin());
  return area;
}

uint8_t HeldInitialContact(FormRig& rig) {
  return rig.controller.flash()[sim::kSimParameterArea + kInitialContactByte];
}

QSlider* InitialContactSlider(TForm1& form) {
  return form.Find<QSlider>(kSliderControls[kInitialContact].trackBar);
}

QPushButton* UndoButton(TForm1& form) { return form.findChild<QPushButton*>("ButtonUndo"); }
bool UndoOffered(TForm1& form) { return !UndoButton(form)->isHidden(); }
void Undo(TForm1& form) { UndoButton(form)->click(); }

// Undo restores the backup the last write took: the state before that write, not before
// the first one, and goes away once used. It adds no message box.
TEST(WindowBackups, UndoRestoresWhatTheLastWriteChanged) {
  const OwnStateHome home;
  FormRig rig;
  TForm1& form = *rig.form;
  Click(form, "Button15");
  EXPECT_FALSE(UndoOffered(form)) << "nothing was written yet";
  const uint8_t first = HeldInitialContact(rig);

  InitialContactSlider(form)->setValue(first + 10);
  Click(form, "Button18");
  InitialContactSlider(form)->setValue(first + 20);
  Click(form, "Button18");
  ASSERT_EQ(HeldInitialContact(rig), first + 20);
  ASSERT_TRUE(UndoOffered(form));

  const size_t messages = rig.messages.size();
  Undo(form);
  EXPECT_EQ(HeldInitialContact(rig), first + 10) << "the state before the last Apply";
  EXPECT_EQ(InitialContactSlider(form)->value(), first + 10) << "the slider shows it";
  EXPECT_FALSE(UndoOffered(form));
  EXPECT_EQ(rig.messages.size(), messages);
}

// Each write the status bar offers to undo brings the whole parameter area back.
TEST(WindowBackups, DefaultAndTheDisplayButtonsCanBeUndone) {
  for (const char* button : {"Button17", "SpeedButton3", "SpeedButton1"}) {
    SCOPED_TRACE(button);
    const OwnStateHome home;
    // A controller that takes a display assignment.
    FormRig rig(std::nullopt, {sim::SimDevice{.vendorId = 10147, .productId = 1}});
    TForm1& form = *rig.form;
    auto flash = rig.controller.flash();
    flash[sim::kSimParameterArea + image::kModeByte] = 0x30;
    flash[sim::kSimParameterArea + kInitialContactByte] = 77;
    rig.controller.LoadFlash(flash);
    Click(form, "Button15");
    const auto before = Area(rig);

    Click(form, button);
    ASSERT_NE(Area(rig), before) << "the write changed nothing to undo";
    ASSERT_TRUE(UndoOffered(form));
    Undo(form);
    EXPECT_EQ(Area(rig), before);
  }
}

// An Undo that does not reach the controller says why and stays, to be tried again.
TEST(WindowBackups, FailedUndoStaysOffered) {
  const OwnStateHome home;
  FormRig rig;
  TForm1& form = *rig.form;
  Click(form, "Button15");
  const uint8_t first = HeldInitialContact(rig);
  InitialContactSlider(form)->setValue(first + 10);
  Click(form, "Button18");

  rig.controller.faults.absent = true;
  const size_t messages = rig.messages.size();
  Undo(form);
  EXPECT_GT(rig.messages.size(), messages) << "a failed Undo says so";
  EXPECT_TRUE(UndoOffered(form));

  rig.controller.faults.absent = false;
  Undo(form);
  EXPECT_EQ(HeldInitialContact(rig), first);
  EXPECT_FALSE(UndoOffered(form));
}

BackupsDialog* OpenBackups(TForm1& form) {
  for (QAction* action : form.actions()) {
    if (action->objectName() == "ActionBackups") action->trigger();
  }
  return form.findChild<BackupsDialog*>("BackupsDialog");
}

// The dialog lists this controller's backups only, newest first; Restore asks first, and a
// No sends nothing; a Yes brings the chosen backup back and offers to undo that.
TEST(WindowBackups, DialogRestoresTheChosenBackupOfThisController) {
  const OwnStateHome home;
  FormRig rig;
  TForm1& form = *rig.form;
  Click(form, "Button15");
  const auto original = Area(rig);
  ParameterImage older{};
  std::copy(original.begin(), original.end(), older.begin());
  older[kInitialContactByte] = 42;
  ParameterImage newer = older;
  newer[kInitialContactByte] = 43;
  ASSERT_TRUE(SaveBackup(older, 8137, 3).ok());
  ASSERT_TRUE(SaveBackup(newer, 10147, 1).ok()) << "another controller's";
  ASSERT_TRUE(
      SaveBackup(newer, ControllerIdentity{.port = "1-2.3", .vendorId = 8137, .productId = 3})
          .ok());

  BackupsDialog* dialog = OpenBackups(form);
  ASSERT_NE(dialog, nullptr);
  auto* table = dialog->findChild<QTableWidget*>("BackupsTable");
  auto* restore = dialog->findChild<QPushButton*>("BackupsRestore");
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 2)->text(), "8137:3");
  EXPECT_EQ(table->item(0, 3)->text(), "1-2.3") << "the newest names its port";
  EXPECT_EQ(table->item(1, 3)->text(), "") << "a backup of ids alone names none";
  EXPECT_FALSE(restore->isEnabled()) << "nothing chosen yet";

  table->selectRow(1);  // the older one
  rig.answer = false;
  rig.controller.ClearTranscript();
  restore->click();
  ASSERT_EQ(rig.questions.size(), 1U);
  EXPECT_TRUE(rig.controller.transcript.empty()) << "a No sends nothing";

  table->selectRow(1);
  rig.answer = true;
  restore->click();
  EXPECT_EQ(HeldInitialContact(rig), 42);
  EXPECT_EQ(InitialContactSlider(form)->value(), 42);
  EXPECT_TRUE(UndoOffered(form));
  EXPECT_EQ(table->rowCount(), 3) << "the restore's own backup is listed";

  Undo(form);
  EXPECT_EQ(Area(rig), original);
}

// "Open folder" opens the backup folder; with no backups the note says where they will be.
TEST(WindowBackups, DialogOpensTheFolderAndSaysWhenThereIsNothingYet) {
  QTemporaryDir dir;
  const fs::path folder = fs::path(dir.path().toStdString()) / "backups";
  fs::path opened;
  BackupsDialog dialog(
      folder, {.restore = {}, .openFolder = [&](const fs::path& f) { opened = f; }}, nullptr);
  dialog.List(8137, 3);
  EXPECT_EQ(dialog.findChild<QTableWidget*>("BackupsTable")->rowCount(), 0);
  const std::string note = dialog.findChild<QLabel*>("BackupsNote")->text().toStdString();
  EXPECT_NE(note.find("8137:3"), std::string::npos) << note;
  EXPECT_NE(note.find(folder.string()), std::string::npos) << note;
  dialog.findChild<QPushButton*>("BackupsOpenFolder")->click();
  EXPECT_EQ(opened, folder);
}

// What Undo did is said in the window's status bar, and is on screen: the bar draws its
// message left of the controller's line, so the line leaves it room while it shows.
TEST(WindowBackups, UndoSaysWhatItDidBesideTheControllerLine) {
  const OwnStateHome home;
  FormRig rig;
  TForm1& form = *rig.form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Click(form, "Button15");
  const uint8_t first = HeldInitialContact(rig);
  InitialContactSlider(form)->setValue(first + 10);
  Click(form, "Button18");
  ASSERT_TRUE(UndoOffered(form));

  Undo(form);
  ASSERT_EQ(HeldInitialContact(rig), first);
  auto* bar = form.Find<QStatusBar>("StatusBar");
  auto* line = form.Find<QLabel>("LabelController");
  const QString said = bar->currentMessage();
  EXPECT_TRUE(said.startsWith("Undo: ")) << said.toStdString();
  // The message's room runs from the bar's left edge to the first permanent widget shown.
  QTRY_VERIFY(line->x() >= bar->width() / 3);
  EXPECT_TRUE(line->isVisible());
  EXPECT_GE(line->width(), bar->width() / 3);
  EXPECT_FALSE(line->text().isEmpty());
}

}  // namespace
}  // namespace touch::test
