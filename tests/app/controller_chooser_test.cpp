// The window over several controllers with its ids: which one it talks to, asked once and
// remembered in the settings file.
#include "app/controller_chooser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "device/sim/sim_bus.h"
#include "form_rig.h"
#include "settings/settings_file.h"

namespace touch::test {
namespace {

// The user type written into every rig's settings file here; the tests expect it to open the
// engineering view, whose Link, Read, Set and Burn buttons ChangeAValue clicks.
constexpr int kEngineering = 5829;

// The window in the engineering view over n simulated controllers 8137:3, flashes in memory.
struct BusRig {
  // With realDialog false, chooseController is replaced by a recorder that returns answer; with
  // true it stays unset, and the window's own ControllerChooser dialog comes up (the first test
  // answers it).
  BusRig(size_t units, const std::string& settings, bool realDialog)
      : bus(std::vector<sim::SimDevice>(units, sim::SimDevice{8137, 3}), ""), link(bus) {
    QFile file(QDir(dir.path()).filePath("VELPara.ini"));
    // Only EXPECT here: gtest's fatal assertions return from the enclosing function, and a
    // constructor cannot use them.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << "the rig cannot write VELPara.ini";
    file.write(settings.data(), static_cast<qint64>(settings.size()));
    file.close();
    FormEnvironment environment;
    environment.link = &link;
    environment.startupDir = dir.path().toStdString();
    environment.waiter = &waits;
    environment.endCompanion = false;
    // Messages are collected instead of shown, so a test can require that none came. Tests stream
    // messages.front() only when the list is not empty, so it is never read on an empty list.
    environment.showMessage = [this](std::string_view text, QMessageBox::Icon) {
      messages.emplace_back(text);
    };
    environment.ask = [](std::string_view, std::string_view, std::string_view) { return true; };
    environment.transport = &bus;
    environment.screenArea = kRoomyScreen;
    environment.mayOpen = [](const std::string&) { return true; };
    if (!realDialog) {
      // Each question's candidate list is kept in offered. The return is answer: an index into
      // that list, or nullopt for no choice.
      environment.chooseController = [this](const std::vector<ControllerIdentity>& units) {
        offered.push_back(units);
        return answer;
      };
    }
    form = std::make_unique<TForm1>(std::move(environment));
    // Called directly because the rig never shows the form.
    form->StartAfterShown();  // as the first show does
    // The ids the simulated units were made with, so Link finds all of them.
    form->widgets().SetText("Edit172", "8137");
    form->widgets().SetText("Edit173", "3");
  }

  void Click(const char* button) { form->Find<QAbstractButton>(button)->click(); }
  // Link, Read, a changed value, Set and Burn: what a user does to change one controller.
  void ChangeAValue() {
    Click("Button11");
    messages.clear();  // what Link said
    Click("ButRead");
    auto* field = form->Find<QLineEdit>("Edit11");
    // One above what Read showed, for example 7 becomes 8. selectAll makes the typed text replace
    // the old value, so Set has a changed block to send.
    const int next = field->text().toInt() + 1;
    field->selectAll();
    QTest::keyClicks(field, QString::number(next));
    Click("ButSet");
    Click("ButBurn");
  }
  // A copy of the unit's flash, taken before and after to see which unit a Burn reached.
  std::array<uint8_t, sim::kFlashSize> Flash(size_t unit) { return bus.unit(unit).flash(); }

  QTemporaryDir dir;
  sim::SimulatedBus bus;
  DeviceLink link;
  RecordingWaiter waits;
  std::vector<std::string> messages;
  std::vector<std::vector<ControllerIdentity>> offered;  // every question, its candidates
  // Unit 1, the second, unless a test sets another answer.
  std::optional<size_t> answer = 1;
  std::unique_ptr<TForm1> form;
};

TEST(ControllerChooser, AsksOnceAmongTwoWritesTheChosenOneAndRemembersItsPort) {
  BusRig rig(2, UserType(kEngineering), true);
  const auto untouched = rig.Flash(0);
  const auto chosenBefore = rig.Flash(1);
  std::vector<QStringList> shown;
  QTimer answerer;
  // An interval of 0 fires each time the event loop turns, also inside the dialog's own loop.
  // Other modal widgets are ignored. The handler records the rows, picks the second and accepts.
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != "ControllerChooser") return;
    auto* list = dialog->findChild<QListWidget*>("ControllerList");
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) rows << list->item(row)->text();
    shown.push_back(rows);
    list->setCurrentRow(1);
    dialog->accept();
  });
  answerer.start(0);

  rig.ChangeAValue();
  rig.ChangeAValue();  // the choice holds: no second question
  answerer.stop();

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            (QStringList{"port sim-1, no serial, 8137:3", "port sim-2, no serial, 8137:3"}));
  // front() is only evaluated when the check fails, that is, when messages is not empty.
  EXPECT_TRUE(rig.messages.empty()) << rig.messages.front();
  EXPECT_EQ(rig.Flash(0), untouched);
  EXPECT_NE(rig.Flash(1), chosenBefore);
  // Index 1 is the row picked above; its port is what the settings file must now hold.
  EXPECT_EQ(LoadControllerPort(rig.form->settingsPath()), sim::SimulatedBus::PortOf(1));
  EXPECT_NE(rig.form->widgets().Text("LabelController").find("at port sim-2"), std::string::npos)
      << rig.form->widgets().Text("LabelController");
}

TEST(ControllerChooser, ARememberedPortIsTakenWhileAttachedAndOneControllerIsNeverAskedFor) {
  struct Case {
    const char* what;
    size_t units;
    const char* remembered;  // CONTROLLER_PORT in the settings file; nullptr: none
    size_t questions;
    size_t written;  // the unit whose flash changes
  };
  // sim-9 is not attached, so the question comes back and the default answer 1 writes the second
  // unit. With one unit nobody is asked and unit 0 is written.
  const Case cases[] = {
      {"remembered and attached", 2, "sim-1", 0, 0},
      {"remembered but gone", 2, "sim-9", 1, 1},
      {"a single controller", 1, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string settings = UserType(kEngineering);
    if (c.remembered != nullptr)
      settings += std::string("CONTROLLER_PORT=") + c.remembered + "\r\n";
    BusRig rig(c.units, settings, false);
    std::vector<std::array<uint8_t, sim::kFlashSize>> before;
    for (size_t unit = 0; unit < c.units; ++unit) before.push_back(rig.Flash(unit));

    rig.ChangeAValue();

    EXPECT_EQ(rig.offered.size(), c.questions);
    for (size_t unit = 0; unit < c.units; ++unit) {
      // A flash must have changed for the written unit and for no other.
      EXPECT_EQ(rig.Flash(unit) != before[unit], unit == c.written) << "unit " << unit;
    }
    EXPECT_TRUE(rig.messages.empty()) << rig.messages.front();
  }
}

TEST(ControllerChooser, NoAnswerSendsNothingAndSaysWhy) {
  BusRig rig(2, UserType(kEngineering), false);
  // No choice: Link must talk to neither unit, store no port, and say why in exactly one message.
  rig.answer = std::nullopt;
  rig.Click("Button11");
  EXPECT_EQ(rig.offered.size(), 1u);
  EXPECT_TRUE(rig.bus.unit(0).transcript.empty());
  EXPECT_TRUE(rig.bus.unit(1).transcript.empty());
  EXPECT_EQ(LoadControllerPort(rig.form->settingsPath()), "");
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_NE(rig.messages[0].find("none was chosen"), std::string::npos) << rig.messages[0];
}

// The choice can change later: the window's menu (opened by Shift+F10 too) asks again among
// those attached, and the next write goes to the one chosen now.
TEST(ControllerChooser, TheWindowsMenuChoosesAnotherControllerLater) {
  BusRig rig(2, UserType(kEngineering), false);
  rig.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.form.get()));
  auto* menu = rig.form->findChild<QMenu*>("MenuWindow");
  ASSERT_NE(menu, nullptr);
  QStringList listed;
  for (const QAction* action : menu->actions()) listed << action->objectName();
  for (const char* name : {"ActionHelp", "ActionTouchTest", "ActionBackups", "ActionRecordSession",
                           "ActionChooseController"}) {
    EXPECT_TRUE(listed.contains(name)) << name;
  }
  QTest::keyClick(rig.form.get(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(menu->isVisible()) << "Shift+F10 opens the window's menu";
  menu->close();

  // The default answer 1 picks the second unit; first is taken after that write, so only the later
  // write can change unit 0.
  rig.ChangeAValue();  // asked once: the second unit
  ASSERT_EQ(rig.offered.size(), 1u);
  const auto first = rig.Flash(0);
  // Answer 0 for the menu's question, which must offer both attached units again.
  rig.answer = 0;
  rig.form->findChild<QAction*>("ActionChooseController")->trigger();
  ASSERT_EQ(rig.offered.size(), 2u);
  EXPECT_EQ(rig.offered[1].size(), 2u);
  // What was read of the other unit is not this one's: Read comes first again.
  EXPECT_FALSE(rig.form->widgets().Enabled("ButSet"));
  rig.ChangeAValue();
  EXPECT_NE(rig.Flash(0), first) << "the write went to the unit chosen from the menu";
  EXPECT_EQ(rig.offered.size(), 2u) << "and nobody was asked again";
}

}  // namespace
}  // namespace touch::test
