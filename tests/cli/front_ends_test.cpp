// The window and touchctl run the same jobs: on the same simulated controller, the window's
// handlers and touchctl's commands send the same reports for the same change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/pages/end_user_page.h"
#include "app/pages/firmware_page.h"
#include "app/pages/operations.h"
#include "app/pages/slider_controls.h"
#include "device/link.h"
#include "device/sim/simulated_controller.h"
#include "device/trace.h"
#include "firmware/clock.h"
#include "firmware/sim_boot_disk.h"
#include "ops/backups.h"
#include "ops/controller_service.h"
#include "ops/session.h"
#include "support/firmware_image.h"
#include "support/map_form.h"
#include "support/page_rig.h"
#include "support/temp_dir.h"

extern char** environ;

namespace touch {
namespace {

namespace fs = std::filesystem;

// The report lines of a transcript as touchctl --trace prints them.
std::vector<std::string> TraceOf(const sim::SimulatedController& sim) {
  std::vector<std::string> lines;
  for (const sim::TranscriptEntry& entry : sim.transcript) {
    lines.push_back(FormatTraceLine(entry.out ? ReportDirection::kOut : ReportDirection::kIn,
                                    entry.bytes.data(), entry.bytes.size()));
  }
  return lines;
}

// Time that moves only when the window waits.
struct TestClock final : Clock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  std::chrono::steady_clock::time_point Now() override { return now; }
};

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The trace lines touchctl printed, from the first report that erases on.
std::vector<std::string> FromErase(std::vector<std::string> lines) {
  const auto erase = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("OUT 02 00 95 ");
  });
  lines.erase(lines.begin(), erase);
  return lines;
}

struct FrontEnds : ::testing::Test {
  FrontEnds() {
    // Both front ends start from the same flash file; each works on its own copy.
    { sim::SimulatedController factory({sim::SimDevice{}}, dir / "factory.bin"); }
    fs::copy_file(dir / "factory.bin", dir / "window.bin");
    fs::copy_file(dir / "factory.bin", dir / "touchctl.bin");
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  }

  // touchctl --sim FLASH --trace ARGS: the trace lines it printed.
  std::vector<std::string> Touchctl(const std::vector<std::string>& args,
                                    const std::string& devices = {}) {
    std::string command = "cd " + Quote(dir.path().string()) + " && " + Quote(TOUCHCTL_PATH) +
                          " --sim " + Quote(dir / "touchctl.bin");
    if (!devices.empty()) command += " --sim-devices " + devices;
    command += " --trace";
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    std::ifstream err(dir / "err.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) {
      if (line.starts_with("OUT ") || line.starts_with("IN ")) lines.push_back(line);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                               << test::ReadText(dir / "err.txt");
    return lines;
  }

  test::TempDir dir;
};

// The window over the same flash: Auto Detect, then whatever the test clicks.
struct Window : test::PageRig {
  Window(const std::string& flash, test::Devices devices) : PageRig(std::move(devices), flash) {
    Detect();
    sim.ClearTranscript();
  }
  std::vector<std::string> Trace() const { return TraceOf(sim); }
};

TEST_F(FrontEnds, ApplySendsTheSameReports) {
  Window window(dir / "window.bin", {sim::SimDevice{}});
  ShowSlider(window.form, 0, 55);
  const Status applied = window.page.Button18Click();
  ASSERT_TRUE(applied.ok()) << applied.message();
  const std::vector<std::string> byWindow = FromErase(window.Trace());
  ASSERT_FALSE(byWindow.empty());
  EXPECT_EQ(FromErase(Touchctl({"apply", "--sensitivity", "55"})), byWindow);
}

TEST_F(FrontEnds, ADisplayButtonSendsTheSameReports) {
  const std::vector<sim::SimDevice> devices{{.vendorId = 10147, .productId = 1}};
  Window window(dir / "window.bin", devices);
  // The window remembers no display choice yet; the controller holds none either.
  const Status down = window.page.SpeedButtonClick(4);
  ASSERT_TRUE(down.ok()) << down.message();
  const std::vector<std::string> byWindow = FromErase(window.Trace());
  ASSERT_FALSE(byWindow.empty());
  EXPECT_EQ(FromErase(Touchctl({"apply", "--display", "down"}, "10147:1")), byWindow);
}

// The tools beside the write, each from its button and from its command, one after the other on
// the same two flash files: the same reports, from the first to the last.
TEST_F(FrontEnds, DefaultsRegistersAndTheBankSendTheSameReports) {
  struct Case {
    const char* name;
    Status (*click)(Window&);
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"Default", [](Window& w) { return w.ops.DefaultParameter(); }, {"defaults"}},
      {"register Write",
       [](Window& w) {
         w.form.SetText("EditReg", "101");
         w.form.SetText("EditDat", "3c");
         return w.ops.Button4Click();
       },
       {"reg", "write", "101", "3c"}},
      {"register Read",
       [](Window& w) {
         w.form.SetText("EditReg", "101");
         return w.ops.Button3Click();
       },
       {"reg", "read", "101"}},
      {"register Write 80",
       [](Window& w) {
         w.form.SetText("EditReg", "80");
         w.form.SetText("EditDat", "5a");
         return w.ops.Button4Click();
       },
       {"reg", "write", "80", "5a"}},
      {"register Read FF",
       [](Window& w) {
         w.form.SetText("EditReg", "FF");
         return w.ops.Button3Click();
       },
       {"reg", "read", "FF"}},
      {"Read All Bank", [](Window& w) { return w.ops.Button1Click(); }, {"bank"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> byWindow;
    {
      Window window(dir / "window.bin", {sim::SimDevice{}});
      const Status clicked = c.click(window);
      ASSERT_TRUE(clicked.ok()) << clicked.message();
      byWindow = window.Trace();
    }
    ASSERT_FALSE(byWindow.empty());
    const std::vector<std::string> byTouchctl = Touchctl(c.command);
    if (std::string_view(c.name) == "Default" && byWindow.size() > byTouchctl.size()) {
      // The standard view then reads the controller back to show what it holds now.
      for (size_t i = byTouchctl.size(); i < byWindow.size(); ++i) {
        EXPECT_TRUE(byWindow[i].starts_with("IN ") || byWindow[i].starts_with("OUT 02 00 91") ||
                    byWindow[i].starts_with("OUT 02 10 03 04 00 90"))
            << "not a read: " << byWindow[i];
      }
      byWindow.resize(byTouchctl.size());
    }
    EXPECT_EQ(byTouchctl, byWindow);
  }
}

// Backups... -> Restore in the window and touchctl restore run one job: for a backup that
// differs from what the controller holds (in its Set block and its register bank) and for one
// it holds already (written all the same: a read shows the working copy, not what is stored),
// the same reports from the first to the last.
TEST_F(FrontEnds, RestoreSendsTheSameReports) {
  // The area as the controller answers reads of it (its register bank is live).
  ParameterImage held{};
  {
    sim::SimulatedController factory({sim::SimDevice{}}, dir / "factory.bin");
    DeviceLink link(factory);
    const DeviceOutcome<ParameterImage> area = ControllerService(link).ReadArea();
    ASSERT_TRUE(area.ok());
    held = area.value;
  }
  std::vector<uint8_t> changed(held.begin(), held.end());
  changed[7] = static_cast<uint8_t>(changed[7] + 5);
  changed[1024 + 0x1A] = static_cast<uint8_t>(changed[1024 + 0x1A] ^ 0x3C);
  const struct {
    const char* name;
    std::vector<uint8_t> backup;
    bool writes;
  } cases[] = {{"a backup that differs", changed, true},
               {"the backup it holds", std::vector<uint8_t>(held.begin(), held.end()), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* copy : {"window.bin", "touchctl.bin"}) {
      fs::copy_file(dir / "factory.bin", dir / copy, fs::copy_options::overwrite_existing);
    }
    const std::string path = dir / "backup.par";
    test::WriteFile(path, c.backup);
    std::vector<std::string> byWindow;
    {
      Window window(dir / "window.bin", {sim::SimDevice{}});
      const Result<Restored> restored = window.ops.RestoreBackup(path);
      ASSERT_TRUE(restored.ok()) << restored.message();
      EXPECT_EQ(restored->unchanged, !c.writes);
      byWindow = window.Trace();
    }
    ASSERT_FALSE(byWindow.empty());
    EXPECT_EQ(!FromErase(byWindow).empty(), c.writes);
    EXPECT_EQ(Touchctl({"restore", path}), byWindow);
  }
}

// Connect and Update Firmware in the window, touchctl update on the command line: the backup's
// read, the entry report, and after the copy and the restart the check of what came back.
TEST_F(FrontEnds, TheFirmwareUpdateSendsTheSameReports) {
  const std::string image = dir / "new.bin";
  test::WriteFile(image, test::CheckedImage(9));
  std::vector<std::string> byWindow;
  {
    const std::string flash = dir / "window.bin";
    sim::SimulatedController sim({sim::SimDevice{}}, flash);
    TestClock clock;
    sim.clock = [&clock] { return clock.Now(); };
    DeviceLink link(sim);
    Session session(link, GeneralSettings{});
    MapForm form;
    form.onWait = [&clock](std::chrono::milliseconds d, std::string_view) { clock.now += d; };
    SimBootDiskFinder finder(sim, SimDiskDirFor(flash));
    FirmwarePage page(session, form, finder, clock);
    form.SetText("Edit174", image);
    const Status connected = page.Button14Click();
    ASSERT_TRUE(connected.ok()) << connected.message();
    const Status updated = page.Button14Click();
    ASSERT_TRUE(updated.ok()) << updated.message();
    byWindow = TraceOf(sim);
  }
  ASSERT_FALSE(byWindow.empty());
  EXPECT_EQ(byWindow.back().substr(0, 5), "IN 04") << "the update ends with the check's read";
  EXPECT_EQ(Touchctl({"update", image}), byWindow);
}

// The window applies while touchctl programs set parameters of their own on the same
// controller: they take turns. Each touchctl change is stored, or its program failed, or it
// came before the window's write (the window writes what its pages show; its backup, read in
// its own turn, holds the change); the window's change is stored, and what is stored is what
// the controller shows.
TEST_F(FrontEnds, TheWindowAndTouchctlTakeTurnsOnOneController) {
  const fs::path flash = dir / "window.bin";
  Window window(flash, {sim::SimDevice{}});
  window.link.busyWait = std::chrono::seconds(120);
  constexpr int kRuns = 10;
  const auto location = [](int n) { return "X_location_C[" + std::to_string(n) + "]"; };
  const auto valueOf = [](int n) { return static_cast<uint16_t>(1000 + n); };
  const auto locationIn = [](const std::vector<uint8_t>& area, int n) {
    const size_t at = 216 + 2 * static_cast<size_t>(n);
    return static_cast<uint16_t>(area.at(at) | area.at(at + 1) << 8);
  };
  std::vector<pid_t> runs;
  for (int n = 0; n < kRuns; ++n) {
    std::vector<std::string> argv{TOUCHCTL_PATH,  "--sim",
                                  flash.string(), "--no-backup",
                                  "set",          location(n) + "=" + std::to_string(valueOf(n))};
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = dir / ("set" + std::to_string(n) + ".err");
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    runs.push_back(pid);
  }
  ShowSlider(window.form, 0, 55);
  window.form.confirmAnswer = true;  // a touchctl run that came first: write the page over it
  const Status applied = window.page.Button18Click();
  std::vector<int> exits;
  for (const pid_t pid : runs) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    exits.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }

  std::vector<uint8_t> stored(512);
  {
    std::ifstream in(flash, std::ios::binary);
    in.seekg(0x7000);
    in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  }
  sim::SimulatedController after({sim::SimDevice{}}, flash.string());
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), after.ram().begin() + 0x7000))
      << "what the controller shows is stored";
  std::vector<uint8_t> backup;
  if (applied.ok()) {
    EXPECT_EQ(stored[7], 55) << "the window's change";
    const std::vector<BackupEntry> backups = ListBackups(window.backups);
    ASSERT_EQ(backups.size(), 1u);
    std::ifstream in(backups.front().path, std::ios::binary);
    backup.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    EXPECT_EQ(applied.kind(), ErrorKind::kBusy) << applied.message();
  }
  for (int n = 0; n < kRuns; ++n) {
    SCOPED_TRACE(location(n));
    const bool came = locationIn(stored, n) == valueOf(n);
    const bool before = !backup.empty() && locationIn(backup, n) == valueOf(n);
    EXPECT_TRUE(came || exits[n] != 0 || before)
        << "lost: " << test::ReadText(dir / ("set" + std::to_string(n) + ".err"));
  }
}

}  // namespace
}  // namespace touch
