// touch-utility --sim: the window built as main builds it runs the firmware update against
// the simulated controller and its boot-loader disk: Connect then Update Firmware; a missing
// image refused before the boot loader; a controller found in its boot loader finished off.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <cstring>
#include <fstream>

#include "app/command_line.h"
#include "app/controller_status.h"
#include "app/form1.h"
#include "app/pages/firmware_page.h"
#include "device/sim/sim_plug_events.h"
#include "device/sim/simulated_controller.h"
#include "firmware/boot_disk.h"
#include "firmware/clock.h"
#include "firmware/image_builder.h"

namespace touch::test {
namespace {

using namespace std::chrono_literals;

struct TestClock final : Clock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::chrono::steady_clock::time_point Now() override { return now; }
};

// Every pause moves the test's clock instead of taking real time.
struct ClockWaiter final : Waiter {
  explicit ClockWaiter(TestClock& clock) : clock(clock) {}
  void Wait(std::chrono::milliseconds duration, std::string_view) override {
    clock.now += duration;
    total += duration;
  }
  TestClock& clock;
  std::chrono::milliseconds total{0};
};

// The window of touch-utility --sim FLASH, with the test's clock, waits and message boxes.
class SimulatorWindow : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", dir.filePath("state").toUtf8().constData(), 1);
    const GuiOptions options =
        ParseCommandLine({"touch-utility", "--sim", dir.filePath("flash.bin")});
    ASSERT_TRUE(options.error.isEmpty());
    QString error;
    transport = MakeTransport(options, &error);
    ASSERT_NE(transport, nullptr) << error.toStdString();
    sim = dynamic_cast<sim::SimulatedController*>(transport.get());
    ASSERT_NE(sim, nullptr);
    sim->clock = [this] { return clock.Now(); };
    disks = MakeBootDisks(options, *transport);
    ASSERT_NE(disks, nullptr) << "--sim must not look at the machine's volumes";
    link = std::make_unique<DeviceLink>(*transport);
    plugEvents = std::make_unique<sim::SimPlugEvents>(*sim);
  }

  void Open() {
    FormEnvironment environment;
    environment.link = link.get();
    environment.startupDir = dir.path().toStdString();
    environment.waiter = &waits;
    environment.clock = &clock;
    environment.endCompanion = false;
    environment.showMessage = [this](std::string_view text, QMessageBox::Icon) {
      messages.emplace_back(text);
    };
    environment.ask = [this](std::string_view text, std::string_view, std::string_view) {
      questions.emplace_back(text);
      return false;
    };
    environment.bootDisks = disks.get();
    environment.transport = transport.get();
    environment.plugEvents = plugEvents.get();
    form = std::make_unique<TForm1>(std::move(environment));
    form->StartAfterShown();  // as the first show does
  }

  // The new firmware: the factory image with another version text and its checksum.
  std::array<uint8_t, sim::kFlashSize> WriteImage(const QString& path, const char* version) {
    auto image = sim::SimulatedController::FactoryImage();
    std::memset(image.data() + 0x7000 + sim::kVersionOffset, ' ', 23);
    std::memcpy(image.data() + 0x7000 + sim::kVersionOffset, version, std::strlen(version));
    const uint32_t sum = ImageChecksum(image);
    for (size_t i = 0; i < 4; ++i) {
      image[kImageChecksumOffset + i] = static_cast<uint8_t>(sum >> (8 * i));
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    return image;
  }
  bool SameProgram(const std::array<uint8_t, sim::kFlashSize>& image) const {
    return std::equal(image.begin(), image.begin() + 0x7400, sim->flash().begin());
  }
  QAbstractButton* UpdateButton() { return form->Find<QAbstractButton>("Button14"); }

  QTemporaryDir dir;
  TestClock clock;
  ClockWaiter waits{clock};
  std::unique_ptr<HidTransport> transport;
  sim::SimulatedController* sim = nullptr;
  std::unique_ptr<BootDiskFinder> disks;
  std::unique_ptr<DeviceLink> link;
  std::unique_ptr<PlugEvents> plugEvents;  // the simulator's, as main makes them
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::unique_ptr<TForm1> form;
};

TEST_F(SimulatorWindow, ConnectThenUpdateFirmwareReplacesTheFlash) {
  Open();
  const QString imagePath = dir.filePath("new.bin");
  const auto image = WriteImage(imagePath, "VT9.99.9");
  form->widgets().SetText("Edit174", imagePath.toStdString());
  UpdateButton()->click();
  ASSERT_EQ(form->widgets().Text("Button14"), "Update Firmware")
      << testing::PrintToString(messages);
  EXPECT_TRUE(sim->inBootLoader);
  EXPECT_EQ(form->widgets().Text("LabelController"), kBootLoaderStatus);

  UpdateButton()->click();
  EXPECT_EQ(messages, std::vector<std::string>{
                          "Update firmware finish !\n\nFirmware updated: version VT9.99.9 (was "
                          "VT2.01.5), checksum PASS"});
  EXPECT_FALSE(sim->inBootLoader) << "the controller came back with its new firmware";
  EXPECT_TRUE(SameProgram(image));
  EXPECT_EQ(form->widgets().Text("Button14"), "Connect");
  // A backup of the parameter area was taken before the update.
  EXPECT_EQ(QDir(dir.filePath("state/touch-utility/backups")).entryList(QDir::Files).size(), 1);
}

TEST_F(SimulatorWindow, MissingImageIsRefusedBeforeTheBootLoader) {
  Open();
  form->widgets().SetText("Edit174", dir.filePath("missing.bin").toStdString());
  UpdateButton()->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("fails the file check"), std::string::npos) << messages[0];
  EXPECT_FALSE(sim->inBootLoader);
  EXPECT_TRUE(sim->transcript.empty()) << "nothing was sent";
  EXPECT_EQ(form->widgets().Text("Button14"), "Connect");
}

TEST_F(SimulatorWindow, ControllerInItsBootLoaderIsFinishedByUpdateFirmware) {
  // An earlier process left the controller in its boot loader.
  sim->inBootLoader = true;
  std::ofstream(dir.filePath("flash.bin.bootloader").toStdString()).flush();
  Open();
  form->CheckControllerAttached();
  EXPECT_EQ(form->widgets().Text("LabelController"), kBootLoaderStatus);
  ASSERT_EQ(form->widgets().Text("Button14"), "Update Firmware");

  const QString imagePath = dir.filePath("new.bin");
  const auto image = WriteImage(imagePath, "VT3.00.0");
  form->widgets().SetText("Edit174", imagePath.toStdString());
  UpdateButton()->click();
  EXPECT_EQ(messages, std::vector<std::string>{"Update firmware finish !\n\nFirmware updated: "
                                               "version VT3.00.0, checksum PASS"});
  EXPECT_TRUE(SameProgram(image));
  EXPECT_FALSE(sim->inBootLoader);
  EXPECT_EQ(form->widgets().Text("Button14"), "Connect");
  form->CheckControllerAttached();
  EXPECT_NE(form->widgets().Text("LabelController"), kBootLoaderStatus);
}

TEST_F(SimulatorWindow, StatusLineSaysWhatTheControllerDoesThroughTheUpdate) {
  Open();
  const std::string attached = "Controller: attached (8137:3)";
  EXPECT_EQ(form->widgets().Text("LabelController"), attached);
  const QString imagePath = dir.filePath("new.bin");
  WriteImage(imagePath, "VT9.99.9");
  form->widgets().SetText("Edit174", imagePath.toStdString());

  UpdateButton()->click();
  // The controller left the bus and its disk is there: the line names the button to press.
  EXPECT_EQ(form->widgets().Text("LabelController"), kBootLoaderStatus);
  EXPECT_EQ(form->widgets().Text("Button14"), "Update Firmware");

  UpdateButton()->click();
  ASSERT_FALSE(sim->inBootLoader) << testing::PrintToString(messages);
  // The update waited for the controller: it is back, and the line says so at once.
  EXPECT_EQ(form->widgets().Text("LabelController"), attached);
  EXPECT_EQ(form->widgets().Text("Button14"), "Connect");

  // Auto Detect afterwards agrees with the line.
  form->Find<QAbstractButton>("Button15")->click();
  EXPECT_EQ(form->widgets().Text("Label180"), "VT9.99.9");
  EXPECT_EQ(form->widgets().Text("LabelController"), attached);
}

TEST_F(SimulatorWindow, StatusLineFollowsTheEngineeringConnectAndCopy) {
  QFile settings(dir.filePath("VELPara.ini"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write("[GENERAL]\r\nUSER_TYPE=5829\r\n");
  settings.close();
  // The restart is real time here, short, and its end comes as a plug event.
  sim->clock = [] { return std::chrono::steady_clock::now(); };
  sim->restartTime = 50ms;
  Open();
  const std::string attached = "Controller: attached (8137:3)";
  EXPECT_EQ(form->widgets().Text("LabelController"), attached);

  form->Find<QAbstractButton>("Button8")->click();
  ASSERT_TRUE(sim->inBootLoader) << testing::PrintToString(messages);
  EXPECT_EQ(form->widgets().Text("LabelController"), BootLoaderStatusText(View::kEngineering));
  EXPECT_NE(form->widgets().Text("LabelController").find("\"Copy\""), std::string::npos)
      << "the engineering view has no Update Firmware button";

  const QString imagePath = dir.filePath("new.bin");
  WriteImage(imagePath, "VT4.00.0");
  form->widgets().SetText("Edit171", imagePath.toStdString());
  form->Find<QAbstractButton>("Button10")->click();
  EXPECT_EQ(messages, std::vector<std::string>{"OK"});
  EXPECT_EQ(form->widgets().Text("LabelController"), kRestartingStatus);

  // The controller's return is announced; the line follows without a click.
  QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(form->widgets().Text("LabelController")),
                            QString::fromStdString(attached), 10000);
}

}  // namespace
}  // namespace touch::test
