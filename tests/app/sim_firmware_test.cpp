// touch-utility --sim: the window built as main builds it runs the whole firmware update,
// Connect then Update Firmware, against the simulated controller and its boot-loader disk.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "app/command_line.h"
#include "app/form1.h"
#include "device/sim/simulated_controller.h"
#include "firmware/boot_disk.h"

namespace touch::test {
namespace {

TEST(SimulatorWindow, ConnectThenUpdateFirmwareReplacesTheFlash) {
  QTemporaryDir dir;
  const QString flash = dir.filePath("flash.bin");
  const GuiOptions options = ParseCommandLine({"touch-utility", "--sim", flash});
  ASSERT_TRUE(options.error.isEmpty());
  QString error;
  std::unique_ptr<HidTransport> transport = MakeTransport(options, &error);
  ASSERT_NE(transport, nullptr) << error.toStdString();
  auto* sim = dynamic_cast<sim::SimulatedController*>(transport.get());
  ASSERT_NE(sim, nullptr);
  const std::unique_ptr<BootDiskFinder> disks = MakeBootDisks(options, *transport);
  ASSERT_NE(disks, nullptr) << "--sim must not look at the machine's volumes";

  // The new firmware: the factory image with another version text.
  auto image = sim::SimulatedController::FactoryImage();
  std::memcpy(image.data() + sim::kVersionOffset, "VT9.99.9", 8);
  const QString imagePath = dir.filePath("new.bin");
  {
    QFile file(imagePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
  }

  DeviceLink link(*transport);
  RecordingWaiter waits;
  std::vector<std::string> messages;
  FormEnvironment environment;
  environment.link = &link;
  environment.startupDir = dir.path().toStdString();
  environment.waiter = &waits;
  environment.endCompanion = false;
  environment.showMessage = [&](std::string_view text, QMessageBox::Icon) {
    messages.emplace_back(text);
  };
  environment.bootDisks = disks.get();
  environment.transport = transport.get();
  TForm1 form(std::move(environment));

  form.widgets().SetText("Edit174", imagePath.toStdString());
  auto* button = form.Find<QAbstractButton>("Button14");
  button->click();
  ASSERT_EQ(form.widgets().Text("Button14"), "Update Firmware") << testing::PrintToString(messages);
  EXPECT_TRUE(sim->inBootLoader);

  button->click();
  EXPECT_EQ(messages, std::vector<std::string>{"Update firmware finish !"});
  EXPECT_FALSE(sim->inBootLoader) << "the controller came back with its new firmware";
  EXPECT_TRUE(std::equal(image.begin(), image.end(), sim->flash().begin()));
  QFile saved(flash);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(image.data()),
                              static_cast<qsizetype>(image.size())));
  EXPECT_EQ(form.widgets().Text("Button14"), "Connect");
}

}  // namespace
}  // namespace touch::test
