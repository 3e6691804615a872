// The command line, the file dialogs' filters and the visible pause.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "app/command_line.h"
#include "app/file_filter.h"
#include "app/progress_waiter.h"
#include "support/emulator.h"

namespace touch::test {
namespace {

TEST(FileFilter, PipeFiltersBecomeQtFilters) {
  EXPECT_EQ(QtFileFilter("*.PAR|*.PAR|*.*|*.*"), "*.PAR (*.PAR *.par);;*.* (*)");
  EXPECT_EQ(QtFileFilter("*.FW|*.FW|*.*|*.*"), "*.FW (*.FW *.fw);;*.* (*)");
  EXPECT_EQ(QtFileFilter("Binary|*.bin"), "Binary (*.bin *.BIN)");
  EXPECT_EQ(QtFileFilter(""), "All files (*)");
}

TEST(CommandLine, Options) {
  const GuiOptions none = ParseCommandLine({"touch-utility"});
  EXPECT_TRUE(none.error.isEmpty());
  EXPECT_FALSE(none.simFlash || none.simDevices || none.trace || none.version);

  const GuiOptions sim = ParseCommandLine(
      {"touch-utility", "--sim", "/tmp/flash.bin", "--sim-devices", "8137:2,10147:1", "--trace"});
  EXPECT_TRUE(sim.error.isEmpty());
  EXPECT_EQ(sim.simFlash, "/tmp/flash.bin");
  EXPECT_EQ(sim.simDevices, "8137:2,10147:1");
  EXPECT_TRUE(sim.trace);

  // The kernel picks the way output reports travel: there is no option for it.
  EXPECT_FALSE(ParseCommandLine({"touch-utility", "--transfer", "interrupt"}).error.isEmpty());

  EXPECT_TRUE(ParseCommandLine({"touch-utility", "--version"}).version);
  EXPECT_FALSE(ParseCommandLine({"touch-utility", "--simulate"}).error.isEmpty());
  EXPECT_FALSE(ParseCommandLine({"touch-utility", "--sim"}).error.isEmpty());
  EXPECT_FALSE(ParseCommandLine({"touch-utility", "flash.bin"}).error.isEmpty());
  EXPECT_EQ(ParseCommandLine({"touch-utility", "--bogus"}).error,
            "Unknown option 'bogus': try --help.");

  // The hidden options of automated runs stay out of the help.
  const GuiOptions automated =
      ParseCommandLine({"touch-utility", "--print-messages", "--screenshot", "docs", "--sim", "f"});
  EXPECT_TRUE(automated.error.isEmpty());
  EXPECT_TRUE(automated.printMessages);
  EXPECT_EQ(automated.screenshotDir, "docs");
  EXPECT_FALSE(none.helpText.contains("screenshot") || none.helpText.contains("print-messages"));

  // The station view's options, which only --station takes.
  const GuiOptions station = ParseCommandLine(
      {"touch-utility", "--station", "g.par", "--firmware", "g.bin", "--sim", "/tmp/line/"});
  EXPECT_TRUE(station.error.isEmpty());
  EXPECT_EQ(station.station, "g.par");
  EXPECT_EQ(station.stationFirmware, "g.bin");
  EXPECT_EQ(station.stationLog, "station.jsonl");
  EXPECT_EQ(
      ParseCommandLine({"touch-utility", "--station", "g.par", "--log", "l.jsonl"}).stationLog,
      "l.jsonl");
  EXPECT_EQ(ParseCommandLine({"touch-utility", "--log", "l.jsonl"}).error,
            "--log belongs to --station. Try --help.");
  EXPECT_FALSE(
      ParseCommandLine({"touch-utility", "--station", "g.par", "--touch-test"}).error.isEmpty());
}

// --help, --version and a usage error answer on a machine with no display at all.
TEST(CommandLine, AnswersWithoutADisplay) {
  TOUCH_SKIP_WHERE_QPROCESS_CANNOT_START();
  struct Case {
    QStringList arguments;
    int exitCode;
    QString output;  // a part of stdout, or of stderr for a usage error
  };
  const Case cases[] = {
      {{"--help"}, 0, "--sim <FLASH>"},
      {{"--version"}, 0, "touch-utility " TOUCH_VERSION},
      {{"--bogus"}, 2, "touch-utility: Unknown option 'bogus': try --help."},
  };
  for (const Case& c : cases) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(name);
    }
    program.setProcessEnvironment(environment);
    program.start(TOUCH_UTILITY_PATH, c.arguments);
    ASSERT_TRUE(program.waitForFinished(10000)) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(program.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
    const QString output = program.readAllStandardOutput() + program.readAllStandardError();
    EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
  }
}

TEST(CommandLine, TransportFollowsTheSimulatorOptions) {
  QString error;
  GuiOptions options;
  options.simDevices = "8137:2,10147:1";
  auto two = MakeTransport(options, &error);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Enumerate().size(), 2u);

  options.simDevices = "";
  auto none = MakeTransport(options, &error);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->Enumerate().empty());

  options.simDevices = "8137";
  EXPECT_EQ(MakeTransport(options, &error), nullptr);
  EXPECT_TRUE(error.contains("not a device list")) << error.toStdString();

  // A boot-loader folder beside the flash file that is not ours: refused before the window.
  QTemporaryDir dir;
  options.simDevices.reset();
  options.simFlash = dir.filePath("flash.bin").toStdString();
  ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("flash.bin.disk")));
  EXPECT_EQ(MakeTransport(options, &error), nullptr);
  EXPECT_TRUE(error.contains("is not a folder")) << error.toStdString();

  // A folder: two controllers of the same ids, each on its own port with its own flash.
  options.simFlash = dir.filePath("panels/").toStdString();
  options.simDevices = "8137:3,8137:3";
  auto panels = MakeTransport(options, &error);
  ASSERT_NE(panels, nullptr) << error.toStdString();
  const std::vector<HidInterfaceInfo> listed = panels->Enumerate();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(panels->Describe(listed[1].path).usbPort, "sim-2");
  EXPECT_TRUE(QFile::exists(dir.filePath("panels/sim-1.flash")));
  EXPECT_TRUE(QFile::exists(dir.filePath("panels/sim-2.flash")));
}

// The pause keeps its length, shows what it is for, cannot be dismissed, and the event
// loop runs meanwhile (timers fire, the window repaints).
TEST(ProgressWaiter, ShowsAModalPauseWhileEventsRun) {
  QWidget window;
  window.setWindowTitle("Touch");
  window.show();
  ProgressWaiter waiter(&window);

  QString shownText;
  bool modal = false;
  bool hasCancel = true;
  bool stillShownAfterEscape = false;
  QTimer::singleShot(20, [&] {
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    modal = dialog->isModal();
    shownText = dialog->findChild<QLabel*>()->text();
    hasCancel = dialog->findChild<QPushButton*>() != nullptr;
    dialog->reject();  // what Escape does
    stillShownAfterEscape = dialog->isVisible();
  });
  QElapsedTimer elapsed;
  elapsed.start();
  waiter.Wait(std::chrono::milliseconds(150), "Writing the parameters");
  EXPECT_GE(elapsed.elapsed(), 150);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(shownText.startsWith("Writing the parameters")) << shownText.toStdString();
  EXPECT_FALSE(hasCancel);
  EXPECT_TRUE(stillShownAfterEscape);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Work that waits on another program (pkexec asking for a password) runs beside the event
// loop: the window keeps drawing itself, a modal dialog says what is awaited, and the call
// returns once the work is done.
TEST(ProgressWaiter, WaitWhileRunsTheWorkBesideTheEventLoop) {
  QWidget window;
  window.show();
  std::mutex mutex;
  std::condition_variable changed;
  bool timerFired = false;
  QString shownText;
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
      shownText = dialog->findChild<QLabel*>()->text();
    }
    const std::lock_guard lock(mutex);
    timerFired = true;
    changed.notify_all();
  });
  bool sawTimer = false;
  WaitWhile(&window, "Waiting for permission", [&] {
    std::unique_lock lock(mutex);
    sawTimer = changed.wait_for(lock, std::chrono::seconds(60), [&] { return timerFired; });
  });
  EXPECT_TRUE(sawTimer) << "the event loop did not run while the work waited";
  EXPECT_EQ(shownText, "Waiting for permission");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace touch::test
