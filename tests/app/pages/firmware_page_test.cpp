#include "app/pages/firmware_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/pages/end_user_page.h"
#include "app/pages/operations.h"
#include "app/pages/slider_controls.h"
#include "device/sim/simulated_controller.h"
#include "firmware/image_builder.h"
#include "firmware/sim_boot_disk.h"
#include "model/codec.h"
#include "ops/user_settings_change.h"
#include "ops/write_plan.h"
#include "support/firmware_fakes.h"
#include "support/firmware_image.h"
#include "support/map_form.h"
#include "support/temp_dir.h"
#include "words/file_words.h"

namespace touch {
namespace {

using namespace std::chrono_literals;
using test::Pattern;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

const std::vector<uint8_t> kEntryReport{0x50, 0x3C, 0x00, 0x00};
const std::vector<uint8_t> kOldFirmware = Pattern(0x8000, 0xA0);

class FirmwarePageTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    form.onWait = [this](std::chrono::milliseconds d, std::string_view) { clock.now += d; };
    page.ResetUpdate();
    form.texts["Edit174"] = Image(test::CheckedImage(1), "good.bin");
    sim.clock = [this] { return clock.Now(); };
    // The boot loader takes what was written, restarts at once and its disk goes.
    finder.onCopy = [this](const Volume& volume) {
      if (!sim.inBootLoader) return;
      const std::string written = volume.mountPoint + "/test.bin";
      sim.TakeImage(ReadFile(fs::exists(written) ? written : volume.mountPoint + "/firmware.bin"),
                    0ms);
      std::erase_if(finder.mounted,
                    [&](const Volume& v) { return v.mountPoint == volume.mountPoint; });
    };
  }

  // A mounted volume in a temp dir holding the controller's current firmware.bin.
  std::string AddDisk(const std::string& name, const std::string& label) {
    const std::string mountPoint = dir / name;
    fs::create_directory(mountPoint);
    WriteFile(mountPoint + "/firmware.bin", kOldFirmware);
    finder.mounted.push_back(
        Volume{.device = "/dev/" + name, .mountPoint = mountPoint, .label = label});
    return mountPoint;
  }
  std::string Image(const std::vector<uint8_t>& bytes, const std::string& name = "new.bin") {
    WriteFile(dir / name, bytes);
    return dir / name;
  }
  std::vector<std::vector<uint8_t>> SentReports() const {
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& e : sim.transcript)
      if (e.out) sent.push_back(e.bytes);
    return sent;
  }
  int EntryReports() const {
    const auto sent = SentReports();
    return static_cast<int>(std::count(sent.begin(), sent.end(), kEntryReport));
  }
  void Connect() {
    ASSERT_TRUE(page.Button14Click().ok());
    ASSERT_EQ(form.Text("Button14"), "Update Firmware");
    form.waited = 0ms;
  }

  test::TempDir dir;
  sim::SimulatedController sim;
  test::OpenFailingTransport transport{sim};
  DeviceLink link{transport};
  Session session{link, GeneralSettings{}};
  MapForm form;
  test::FakeClock clock;
  test::FakeFinder finder;
  std::vector<std::string>& questions = form.questions;
  bool& answer = form.confirmAnswer;  // what the user answers to a question
  FirmwarePage page{session, form, finder, clock};
};

const std::string kVerified =
    "Update firmware finish !\n\nFirmware updated: version TEST 1.0 (was VT2.01.5), checksum PASS";

// Button14's caption only shows the update's state: a translated caption (or any other text
// in it) does not change what the next press does.
TEST_F(FirmwarePageTest, TheStateNotTheCaptionDecidesWhatButton14Does) {
  EXPECT_EQ(page.state(), UpdateState::kConnect);
  form.texts["Button14"] = "Firmware aktualisieren";
  ASSERT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(EntryReports(), 1) << "the press connected, whatever the caption said";
  EXPECT_EQ(page.state(), UpdateState::kRestarting);
  EXPECT_EQ(form.Text("Button14"), "Update Firmware");

  form.texts["Button14"] = "Verbinden";
  AddDisk("boot", "CRP DISABLD");
  ASSERT_TRUE(page.ShowBootLoaderState("LabelController"));
  EXPECT_EQ(page.state(), UpdateState::kInBootLoader);
  EXPECT_EQ(form.Text("Button14"), "Update Firmware");
  form.texts["Button14"] = "Verbinden";
  EXPECT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(EntryReports(), 1) << "the second press copied instead of connecting again";
  EXPECT_EQ(page.state(), UpdateState::kConnect);
  EXPECT_EQ(form.Text("Button14"), "Connect");
}

TEST_F(FirmwarePageTest, ConnectSendsTheEntryReportWaitsAndCloses) {
  ASSERT_TRUE(page.Button14Click().ok());
  // The parameter area is read for the backup first; the entry report is the last one sent.
  ASSERT_GT(SentReports().size(), 1u);
  EXPECT_EQ(SentReports().back(), kEntryReport);
  EXPECT_EQ(EntryReports(), 1);
  EXPECT_TRUE(sim.inBootLoader);
  EXPECT_EQ(form.waited, 1500ms);
  EXPECT_EQ(form.Text("Button14"), "Update Firmware");
  EXPECT_FALSE(link.deviceOpen());
  EXPECT_EQ(link.device().IsOpen(), 0);
  EXPECT_TRUE(form.messages.empty());
  // Until the disk appears, the status line keeps telling what to press next.
  EXPECT_EQ(form.Text("LabelController"), kAfterConnectStatus);
  EXPECT_TRUE(page.ShowBootLoaderState("LabelController"));
  EXPECT_EQ(form.Text("LabelController"), kAfterConnectStatus);

  // The engineering Connect sends the same report, without the wait or a caption.
  sim.Replug();
  form.waited = 0ms;
  ASSERT_TRUE(page.Button8Click().ok());
  EXPECT_EQ(SentReports().back(), kEntryReport);
  EXPECT_EQ(form.waited, 0ms);
  EXPECT_EQ(link.device().IsOpen(), 0);
}

TEST_F(FirmwarePageTest, EntryFailuresSayWhyAndLeaveConnect) {
  struct Case {
    const char* name;
    bool absent;
    bool refusePermission;
    int failOpensFrom;
    const char* message;
  };
  // How many opens a click makes up to the entry's own (the last): CountDevices opens each
  // match once to read its ids, and Connect's backup read opens the controller before that.
  const auto opensOf = [this](Status (FirmwarePage::*click)()) {
    transport.opens = 0;
    transport.failOpensFrom = 1000;  // counts the opens without failing one
    page.ResetUpdate();
    EXPECT_TRUE((page.*click)().ok());
    sim.Replug();
    return transport.opens;
  };
  const int connectOpens = opensOf(&FirmwarePage::Button14Click);
  const int engineeringOpens = opensOf(&FirmwarePage::Button8Click);
  sim.ClearTranscript();
  page.ResetUpdate();
  const Case cases[] = {
      {"absent", true, false, -1, "No USB device for update."},
      {"not permitted", false, true, -1, "No USB device for update.\n"},
      {"counted, then will not open", false, false, 0, "Open Device failed"},
  };
  for (const Case& c : cases) {
    for (auto click : {&FirmwarePage::Button14Click, &FirmwarePage::Button8Click}) {
      sim.faults = {.absent = c.absent, .refuseOpen = c.refusePermission};
      transport.opens = 0;
      const int opens = click == &FirmwarePage::Button14Click ? connectOpens : engineeringOpens;
      transport.failOpensFrom = c.failOpensFrom < 0 ? -1 : opens - 1;
      form.messages.clear();
      EXPECT_FALSE((page.*click)().ok()) << c.name;
      ASSERT_EQ(form.messages.size(), 1u) << c.name;
      EXPECT_TRUE(form.messages[0].starts_with(c.message)) << c.name << ": " << form.messages[0];
      if (c.refusePermission) {
        EXPECT_NE(form.messages[0].find("udev rule"), std::string::npos) << form.messages[0];
      }
      EXPECT_EQ(form.Text("Button14"), "Connect") << c.name;
      EXPECT_EQ(EntryReports(), 0) << c.name;
      EXPECT_EQ(link.device().IsOpen(), 0) << c.name;
      EXPECT_TRUE(form.Enabled("Button14") && form.Enabled("Button8")) << c.name;
    }
  }
}

struct SettleCase {
  std::chrono::milliseconds copyAfterEntry;
  std::chrono::milliseconds expectedWait;
};
class SettleTime : public FirmwarePageTest, public testing::WithParamInterface<SettleCase> {};

// Measured on the monotonic clock from the entry report, so a minute boundary or a
// copy a whole minute later cannot fool it.
TEST_P(SettleTime, FinishWaitsUntilFifteenSecondsAfterEntry) {
  const std::string disk = AddDisk("boot", "CRP DISABLD");
  const auto entry = clock.now;
  Connect();
  clock.now = entry + GetParam().copyAfterEntry;
  EXPECT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(form.waited, GetParam().expectedWait) << "the controller is back at once";
  EXPECT_EQ(form.messages, std::vector<std::string>{kVerified});
  EXPECT_EQ(form.Text("Button14"), "Connect");
}

INSTANTIATE_TEST_SUITE_P(Delays, SettleTime,
                         testing::Values(SettleCase{4s, 11s}, SettleCase{20s, 0ms},
                                         SettleCase{15s, 0ms}, SettleCase{1500ms, 13500ms},
                                         SettleCase{60s, 0ms}, SettleCase{14750ms, 250ms}));

TEST(SettleArithmetic, RemainingTime) {
  const std::chrono::steady_clock::time_point entry{1000s};
  EXPECT_EQ(RemainingSettleTime(entry, entry + 4s), 11s);
  EXPECT_EQ(RemainingSettleTime(entry, entry + 20s), 0ms);
  EXPECT_EQ(RemainingSettleTime(entry, entry), 15s);
}

TEST_F(FirmwarePageTest, CopyDeletesFirmwareAndWritesTestBinOnEveryBootDisk) {
  const std::string data = AddDisk("usb", "DATA");
  const std::string boot = AddDisk("boot", "CRP DISABLD");
  const std::string boot2 = AddDisk("boot2", "CRP DISABLD 2");
  const std::string other = AddDisk("near", "CRP DISABLE");
  const auto newImage = Pattern(20000, 7);
  form.texts["Edit171"] = Image(newImage);

  EXPECT_TRUE(page.Button10Click().ok());
  EXPECT_EQ(form.messages, (std::vector<std::string>{"OK", "OK"}));
  const std::vector<std::string> memo{
      data + " DATA",           boot + " CRP DISABLD", dir / "new.bin",     boot + "/test.bin",
      boot2 + " CRP DISABLD 2", dir / "new.bin",       boot2 + "/test.bin", other + " CRP DISABLE"};
  EXPECT_EQ(form.lines["Memo1"], memo);
  for (const std::string& disk : {boot, boot2}) {
    EXPECT_FALSE(fs::exists(disk + "/firmware.bin")) << disk;
    EXPECT_EQ(ReadFile(disk + "/test.bin"), newImage) << disk;
  }
  for (const std::string& disk : {data, other}) {
    EXPECT_EQ(ReadFile(disk + "/firmware.bin"), kOldFirmware) << disk;
    EXPECT_FALSE(fs::exists(disk + "/test.bin")) << disk;
  }
  EXPECT_EQ(finder.copiedTo, (std::vector<std::string>{boot, boot2}));
  EXPECT_TRUE(SentReports().empty()) << "Copy does not touch the controller";
}

// The disk's firmware.bin is the controller's only firmware while it sits in the boot
// loader: nothing may delete it for an image that cannot be copied.
TEST_F(FirmwarePageTest, BadImageSaysNgAndLeavesFirmwareBin) {
  fs::create_directory(dir / "folder.bin");
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir / "missing.bin", "No such file or directory"},
      {Image({}, "empty.bin"), "is empty"},
      {Image(Pattern(0x8001, 2), "big.bin"), "is 32769 bytes"},
      {dir / "folder.bin", "it is a directory"},
  };
  const std::string boot = AddDisk("boot", "CRP DISABLD");
  answer = true;  // "Update anyway" for the images that fail their checks
  for (const Case& c : cases) {
    for (bool update : {false, true}) {
      form.messages.clear();
      if (update) {
        sim.Replug();
        page.ResetUpdate();
        form.texts["Edit174"] = dir / "good.bin";
        Connect();
        form.messages.clear();
        form.texts["Edit174"] = c.path;
      } else {
        form.texts["Edit171"] = c.path;
      }
      const Status r = update ? page.Button14Click() : page.Button10Click();
      EXPECT_FALSE(r.ok()) << c.path;
      ASSERT_EQ(form.messages.size(), 1u) << c.path;
      EXPECT_TRUE(form.messages[0].starts_with("NG\n")) << form.messages[0];
      EXPECT_NE(form.messages[0].find(c.reason), std::string::npos) << form.messages[0];
      EXPECT_EQ(ReadFile(boot + "/firmware.bin"), kOldFirmware) << c.path;
      EXPECT_FALSE(fs::exists(boot + "/test.bin")) << c.path;
      // The disk is still there: the next click is another copy, with another file.
      if (update) {
        EXPECT_EQ(form.Text("Button14"), "Update Firmware");
      }
      EXPECT_TRUE(finder.copiedTo.empty());
    }
  }
}

// Connect checks the image before anything is sent: a file that cannot be used, or that is
// not an image's size, is refused; one that fails another check is a warning whose default
// is Cancel.
TEST_F(FirmwarePageTest, ConnectChecksTheImageFirst) {
  struct Case {
    const char* name;
    std::string path;
    bool asked;
    bool answer;
    const char* says;
  };
  const Case cases[] = {
      {"missing", dir / "missing.bin", false, true, "fails the file check"},
      {"none chosen", "", false, true, "Choose a full binary file"},
      {"too short", Image(Pattern(100, 1), "short.bin"), false, true, "fails the size check"},
      {"empty", Image({}, "empty.bin"), false, true, "fails the size check"},
      {"bad checksum, cancelled", Image(Pattern(0x8000, 1), "sum.bin"), true, false,
       "fails the checksum check"},
  };
  for (const Case& c : cases) {
    sim.ClearTranscript();
    form.messages.clear();
    questions.clear();
    form.choices.clear();
    answer = c.answer;
    form.texts["Edit174"] = c.path;
    EXPECT_FALSE(page.Button14Click().ok()) << c.name;
    EXPECT_TRUE(SentReports().empty()) << c.name << ": nothing, not even the backup's read";
    EXPECT_FALSE(sim.inBootLoader) << c.name;
    EXPECT_EQ(form.Text("Button14"), "Connect") << c.name;
    ASSERT_EQ(questions.size(), c.asked ? 1u : 0u) << c.name;
    const std::string said = c.asked ? questions[0] : form.messages.at(0);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
    if (c.asked) {
      EXPECT_EQ(form.choices.at(0), "Update anyway|Cancel") << said;
    }
  }
  // "Update anyway" goes on.
  answer = true;
  form.texts["Edit174"] = dir / "sum.bin";
  EXPECT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(SentReports().back(), kEntryReport);
  EXPECT_EQ(form.Text("Button14"), "Update Firmware");
}

// A backup that cannot be written is a question ("Write anyway?", default No).
TEST_F(FirmwarePageTest, ConnectAsksWhenTheBackupCannotBeWritten) {
  WriteFile(dir / "file", {1});
  ::setenv("XDG_STATE_HOME", (dir / "file").c_str(), 1);
  EXPECT_FALSE(page.Button14Click().ok());
  ASSERT_EQ(form.questions.size(), 1u);
  EXPECT_NE(form.questions[0].find("could not be created"), std::string::npos) << form.questions[0];
  EXPECT_TRUE(form.questions[0].ends_with("Write anyway?")) << form.questions[0];
  EXPECT_EQ(EntryReports(), 0);
  form.confirmAnswer = true;
  EXPECT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(SentReports().back(), kEntryReport);
}

// A parameter area that cannot be read is a question as well, No the default: the window
// offers what touchctl's --no-backup does.
TEST_F(FirmwarePageTest, ConnectAsksWhenTheBackupCannotBeRead) {
  sim.faults.shortReplyBytes = 4;
  EXPECT_FALSE(page.Button14Click().ok());
  ASSERT_EQ(form.questions.size(), 1u);
  EXPECT_NE(form.questions[0].find("Reading the parameters for the backup failed"),
            std::string::npos)
      << form.questions[0];
  EXPECT_TRUE(form.questions[0].ends_with(kEnterWithoutBackup)) << form.questions[0];
  EXPECT_EQ(EntryReports(), 0);
  form.confirmAnswer = true;
  EXPECT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(SentReports().back(), kEntryReport);
}

// A controller left in its boot loader: the status line says so, the button offers the copy,
// and the copy finishes the update (no backup: there is nothing to read).
TEST_F(FirmwarePageTest, BootLoaderDiskOffersUpdateFirmware) {
  EXPECT_FALSE(page.ShowBootLoaderState("LabelController"));
  EXPECT_EQ(form.Text("Button14"), "Connect");
  sim.inBootLoader = true;
  AddDisk("boot", "CRP DISABLD");
  ASSERT_TRUE(page.ShowBootLoaderState("LabelController"));
  EXPECT_EQ(form.Text("LabelController"), kBootLoaderStatus);
  EXPECT_EQ(form.Text("Button14"), "Update Firmware");
  EXPECT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(form.messages,
            std::vector<std::string>{
                "Update firmware finish !\n\nFirmware updated: version TEST 1.0, checksum PASS"});
  EXPECT_TRUE(!SentReports().empty() && EntryReports() == 0);
  EXPECT_EQ(form.Text("Button14"), "Connect");
  EXPECT_FALSE(page.ShowBootLoaderState("LabelController"));
}

// An empty path asks for the file before any disk is touched; Update Firmware stays armed
// so that choosing the file and pressing again goes on.
TEST_F(FirmwarePageTest, EmptyImagePathAsksForTheFileFirst) {
  const std::string boot = AddDisk("boot", "CRP DISABLD");
  EXPECT_EQ(page.Button10Click().kind(), ErrorKind::kBadInput);
  Connect();
  form.texts["Edit174"] = "";
  EXPECT_EQ(page.Button14Click().kind(), ErrorKind::kBadInput);
  EXPECT_EQ(form.messages, (std::vector<std::string>{kChooseImageFile, kChooseImageFile}));
  EXPECT_EQ(form.Text("Button14"), "Update Firmware");
  EXPECT_TRUE(form.lines["Memo1"].empty());
  EXPECT_EQ(ReadFile(boot + "/firmware.bin"), kOldFirmware);

  form.texts["Edit174"] = Image(test::CheckedImage(2));
  EXPECT_TRUE(page.Button14Click().ok());
  EXPECT_TRUE(fs::exists(boot + "/test.bin"));
}

TEST_F(FirmwarePageTest, NoBootDiskIsToldAndReturnsToConnect) {
  AddDisk("usb", "DATA");
  finder.mounted.push_back(Volume{.device = "/dev/sdz", .mountPoint = "/mnt/nolabel", .label = ""});
  Connect();
  const Status result = page.Button14Click();
  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_NE(form.messages[0].find("No boot-loader disk was found"), std::string::npos);
  EXPECT_EQ(form.Text("Button14"), "Connect");
  // Update Firmware gives the disk until kDefaultDiskWait after the entry (whose own pause
  // Connect already waited), and not a moment longer.
  EXPECT_EQ(form.waited, kDefaultDiskWait - kAfterEntryWait);
}

// The disk that shows up while Update Firmware waits for it is the one the image goes to.
TEST_F(FirmwarePageTest, UpdateFirmwareWaitsForTheDiskThatIsStillComing) {
  Connect();
  const std::string data = AddDisk("usb", "DATA");
  int polls = 0;
  form.onWait = [&](std::chrono::milliseconds, std::string_view) {
    if (++polls == 4) AddDisk("crp", "CRP DISABLD");
  };
  (void)page.Button14Click();
  EXPECT_GE(polls, 4);
  EXPECT_EQ(form.lines["Memo1"].front(), data + " DATA");
  EXPECT_GE(form.lines["Memo1"].size(), 3u) << "the boot-loader disk was listed and written";
}

TEST_F(FirmwarePageTest, UnmountedBootDiskIsGivenTimeThenMounted) {
  const std::string mountPoint = dir / "automount";
  fs::create_directory(mountPoint);
  WriteFile(mountPoint + "/firmware.bin", kOldFirmware);
  const Volume disk{.device = "/dev/sdq", .mountPoint = {}, .label = "CRP DISABLD"};
  form.texts["Edit171"] = Image(Pattern(512, 4));

  struct Case {
    const char* name;
    int automountAfterPolls;  // -1: nobody mounts it by themselves
    bool mountable;
    std::vector<std::string> messages;
    size_t mountRequests;
  };
  const Case cases[] = {
      {"desktop mounts it", 3, true, {"OK"}, 0},
      {"we mount it", -1, true, {"OK"}, 1},
      {"mount refused",
       -1,
       false,
       {"The boot-loader disk /dev/sdq could not be mounted: udisks2 could not mount /dev/sdq (Not "
        "authorized). Mount it (udisksctl mount -b /dev/sdq) and try again."},
       1},
  };
  for (const Case& c : cases) {
    finder = {};
    finder.unmounted = {disk};
    finder.automountAfterPolls = c.automountAfterPolls;
    if (c.mountable) finder.mountable[disk.device] = mountPoint;
    form.messages.clear();
    form.waited = 0ms;
    (void)page.Button10Click();
    EXPECT_EQ(form.messages, c.messages) << c.name;
    EXPECT_EQ(finder.mountRequests.size(), c.mountRequests) << c.name;
    EXPECT_LE(form.waited, kAutomountGrace) << c.name;
    if (c.automountAfterPolls < 0) {
      EXPECT_EQ(form.waited, kAutomountGrace) << c.name;
    }
    std::error_code ec;
    fs::remove(mountPoint + "/test.bin", ec);
  }
}

TEST_F(FirmwarePageTest, OverwriteKeepsTheFileAndItsLength) {
  const std::string boot = AddDisk("boot", "CRP DISABLD");
  const auto newImage = Pattern(1000, 9);
  form.texts["Edit171"] = Image(newImage);
  page.method = CopyMethod::kOverwrite;
  EXPECT_TRUE(page.Button10Click().ok());
  EXPECT_EQ(form.messages, std::vector<std::string>{"OK"});
  std::vector<uint8_t> expected = kOldFirmware;
  std::copy(newImage.begin(), newImage.end(), expected.begin());
  EXPECT_EQ(ReadFile(boot + "/firmware.bin"), expected);
  EXPECT_FALSE(fs::exists(boot + "/test.bin"));

  fs::remove(boot + "/firmware.bin");
  form.messages.clear();
  EXPECT_FALSE(page.Button10Click().ok());
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_NE(form.messages[0].find("no firmware.bin"), std::string::npos) << form.messages[0];
  EXPECT_FALSE(fs::exists(boot + "/firmware.bin"));
}

TEST_F(FirmwarePageTest, PickersSetTheirFilterAndACancelKeepsTheEdit) {
  struct Case {
    void (FirmwarePage::*click)();
    const char* edit;
    const char* filter;
  };
  const Case cases[] = {
      {&FirmwarePage::Button5Click, "Edit169", "*.FW|*.FW|*.*|*.*"},
      {&FirmwarePage::Button6Click, "Edit170", "*.PAR|*.PAR|*.*|*.*"},
      {&FirmwarePage::Button9Click, "Edit171", "*.BIN|*.BIN|*.*|*.*"},
      {&FirmwarePage::Button13Click, "Edit174", "*.BIN|*.BIN|*.*|*.*"},
  };
  for (const Case& c : cases) {
    form.texts[c.edit] = "/earlier/choice";
    form.nextPick = std::nullopt;
    (page.*c.click)();
    EXPECT_EQ(form.Text(c.edit), "/earlier/choice") << c.edit;
    form.nextPick = "/picked/file";
    (page.*c.click)();
    EXPECT_EQ(form.Text(c.edit), "/picked/file") << c.edit;
    EXPECT_EQ(form.filtersAsked.back(), c.filter) << c.edit;
  }
}

// Generate writes into the current directory; each case runs in its own.
class CurrentDir {
 public:
  explicit CurrentDir(const fs::path& to) : before_(fs::current_path()) { fs::current_path(to); }
  ~CurrentDir() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST_F(FirmwarePageTest, GenerateWritesFirmwareBinInTheCurrentDirectory) {
  const std::string work = dir / "work";
  fs::create_directory(work);
  CurrentDir cwd(work);
  WriteFile(dir / "app.FW", Pattern(1000, 1));
  WriteFile(dir / "t.par", Pattern(1536, 2));
  form.texts["Edit169"] = dir / "app.FW";
  form.texts["Edit170"] = dir / "t.par";
  EXPECT_TRUE(page.Button7Click().ok());
  // A form nobody looks at takes the offered name; the message names the full path.
  EXPECT_EQ(form.messages, std::vector<std::string>{(fs::current_path() / "firmware.bin").string() +
                                                    " generated!"});
  const FirmwareImage expected = BuildFirmwareImage(Pattern(1000, 1), Pattern(1536, 2));
  EXPECT_EQ(ReadFile(work + "/firmware.bin"),
            std::vector<uint8_t>(expected.begin(), expected.end()));
  EXPECT_TRUE(form.Enabled("Button7"));
}

// A parameter file shorter than a whole set is taken as far as it goes, the rest of the 1536
// bytes zero (as Load takes it), and the page's log and the message say so; a whole one is
// taken as it is, with nothing said.
TEST_F(FirmwarePageTest, GenerateZeroFillsAShortParameterFileAndSaysSo) {
  struct Case {
    size_t size;
    const char* said;  // the line in the log; "" for none
  };
  const Case cases[] = {
      {1000, " holds 1000 bytes, not 1536: the other 536 bytes were filled with zeros."},
      {1, " holds 1 byte, not 1536: the other 1535 bytes were filled with zeros."},
      {1536, ""},
  };
  const std::string work = dir / "work";
  fs::create_directory(work);
  CurrentDir cwd(work);
  WriteFile(dir / "app.FW", Pattern(1000, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string parameters = dir / ("p" + std::to_string(c.size) + ".par");
    WriteFile(parameters, Pattern(c.size, 2));
    form.texts["Edit169"] = dir / "app.FW";
    form.texts["Edit170"] = parameters;
    form.messages.clear();
    form.lines["Memo1"].clear();
    ASSERT_TRUE(page.Button7Click().ok()) << (form.messages.empty() ? "" : form.messages[0]);
    const FirmwareImage expected = BuildFirmwareImage(Pattern(1000, 1), Pattern(c.size, 2));
    const std::vector<uint8_t> written = ReadFile(work + "/firmware.bin");
    EXPECT_EQ(written, std::vector<uint8_t>(expected.begin(), expected.end()));
    // The zeros stand where the file ran out, up to the checksum's block.
    for (size_t i = c.size; i < 0x1FC; ++i) ASSERT_EQ(written.at(0x7000 + i), 0) << i;
    const std::string generated = (fs::current_path() / "firmware.bin").string() + " generated!";
    if (std::string(c.said).empty()) {
      EXPECT_TRUE(form.lines["Memo1"].empty());
      EXPECT_EQ(form.messages, std::vector<std::string>{generated});
    } else {
      EXPECT_EQ(form.lines["Memo1"], std::vector<std::string>{parameters + c.said});
      EXPECT_EQ(form.messages, std::vector<std::string>{generated + "\n" + parameters + c.said});
    }
  }
}

TEST_F(FirmwarePageTest, GenerateWithAnUnreadableInputWritesNothing) {
  const std::string work = dir / "work";
  fs::create_directory(work);
  CurrentDir cwd(work);
  WriteFile(dir / "t.par", Pattern(1536, 2));
  form.texts["Edit169"] = "";  // never picked
  form.texts["Edit170"] = dir / "t.par";
  EXPECT_FALSE(page.Button7Click().ok());
  EXPECT_EQ(form.messages, std::vector<std::string>{kChooseProgramFile});
  form.texts["Edit169"] = dir / "missing.FW";
  EXPECT_FALSE(page.Button7Click().ok());
  ASSERT_EQ(form.messages.size(), 2u);
  EXPECT_NE(form.messages[1].find("program file"), std::string::npos) << form.messages[1];
  EXPECT_TRUE(fs::is_empty(work));
}

// The simulated controller with its boot-loader disk, a fake clock that the pages' waits move
// on, and the firmware page over them, as touch-utility --sim has them.
class FirmwarePageWithSimulator : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    sim.clock = [this] { return clock.Now(); };
    form.onWait = [this](std::chrono::milliseconds d, std::string_view) { clock.now += d; };
  }
  // An image with that version text, written where Edit174 will name it.
  std::vector<uint8_t> WriteImage(const std::string& version) {
    const std::vector<uint8_t> image = test::CheckedImage(8, version);
    WriteFile(imagePath, image);
    return image;
  }

  test::TempDir dir;
  test::FakeClock clock;
  sim::SimulatedController sim;
  DeviceLink link{sim};
  SimBootDiskFinder simDisk{sim, dir / "flash.bin.disk"};
  const std::string imagePath = dir / "new.bin";
  Session session{link, GeneralSettings{}};
  MapForm form;
  FirmwarePage page{session, form, simDisk, clock};
};

// The window's two clicks against the simulator and its disk, as touch-utility --sim runs them.
TEST_F(FirmwarePageWithSimulator, TwoClicksUpdateTheSimulatedController) {
  const auto image = WriteImage("WIN 1.0");
  form.texts["Button14"] = "Connect";
  form.texts["Edit174"] = imagePath;
  ASSERT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(form.Text("LabelController"), kAfterConnectStatus);
  ASSERT_TRUE(page.Button14Click().ok());
  EXPECT_EQ(form.messages,
            std::vector<std::string>{"Update firmware finish !\n\nFirmware updated: version WIN "
                                     "1.0 (was VT2.01.5), checksum PASS"});
  EXPECT_EQ(form.waited, 15s);
  EXPECT_EQ(std::vector<uint8_t>(sim.flash().begin(), sim.flash().end()), test::AsTaken(image));
  EXPECT_FALSE(sim.inBootLoader);
  EXPECT_EQ(form.lines["Memo1"].front(), simDisk.diskDir() + " CRP DISABLD");
  EXPECT_EQ(form.Text("Button14"), "Connect");
}

// The walk that once wrote the old firmware's version back: Auto Detect, the window's own
// update to an image with another version text, then a slider and Apply with no Auto Detect
// between. The pages show what the controller that came back holds, and Apply writes over
// that, so the controller keeps the new version text.
TEST_F(FirmwarePageWithSimulator, ApplyAfterTheWindowsOwnUpdateKeepsTheNewFirmware) {
  (void)WriteImage("VT2.02.0");
  ASSERT_EQ(session.view, View::kStandard);
  session.backupFolder = dir / "backups";
  form.texts["Edit172"] = "10147";
  form.texts["Edit173"] = "3";
  ParameterOperations operations(session, form);
  EndUserPage user(session, form, operations);

  ASSERT_TRUE(user.Button15Click().ok());
  ASSERT_EQ(form.Text("Label180"), "VT2.01.5");
  const std::string oldChecksum = form.Text("Label181");

  form.texts["Edit174"] = imagePath;
  ASSERT_TRUE(page.Button14Click().ok());
  ASSERT_TRUE(page.Button14Click().ok());
  ParameterImage updated{};
  std::copy_n(sim.flash().begin() + kParameterArea, updated.size(), updated.begin());
  ASSERT_EQ(FirmwareVersion(updated, View::kStandard), "VT2.02.0");
  // The pages show the new firmware without another Auto Detect.
  EXPECT_EQ(form.Text("Label180"), "VT2.02.0");
  EXPECT_EQ(form.Text("Label170"), "VT2.02.0");
  const DeviceOutcome<ChecksumResult> words = ControllerService(link).ReadChecksum();
  ASSERT_TRUE(words.ok());
  EXPECT_EQ(form.Text("Label181"), FormatChecksum(words.value).text);
  EXPECT_NE(form.Text("Label181"), oldChecksum);

  form.SetPosition("TrackBar1", 55);
  user.TrackBarChange(1);
  sim.ClearTranscript();
  ASSERT_TRUE(user.Button18Click().ok());

  // Byte for byte what the Apply job makes of the new firmware's area: the version text, and
  // every byte the page does not carry, are the new image's.
  UserSettingsChange change;
  for (size_t i = 0; i < kSliders.size(); ++i) {
    change.sliders[i] = std::stoi(form.Text(kSliderControls[i].edit));
  }
  ASSERT_EQ(change.sliders[0], 55);
  change.rightClickEnable = form.Checked("CheckBox8") ? 1 : 0;
  change.mode = form.Checked("RadioButton4") ? TouchMode::kMouse : TouchMode::kTouch;
  const ParameterImage meant = AppliedImage(updated, change, View::kStandard);
  ParameterImage held{};
  std::copy_n(sim.flash().begin() + kParameterArea, held.size(), held.begin());
  EXPECT_TRUE(std::equal(meant.begin(), meant.begin() + kSetBlockBytes, held.begin()));
  EXPECT_EQ(FirmwareVersion(held, View::kStandard), "VT2.02.0");
  EXPECT_EQ(held[kSliders[0].offset], 55);
  // The reports that wrote it are the ones the job plans for that image.
  std::vector<std::vector<uint8_t>> sent;
  for (const auto& entry : sim.transcript) {
    if (entry.out) sent.push_back(entry.bytes);
  }
  const std::vector<std::vector<uint8_t>> planned =
      PlannedWrite(meant, 0, link.LinkVendorId, link.LinkProductId);
  EXPECT_NE(std::search(sent.begin(), sent.end(), planned.begin(), planned.end()), sent.end());
  // And the pages show what the controller now holds.
  EXPECT_EQ(form.Text("Label180"), "VT2.02.0");
  EXPECT_EQ(session.image, held);
}

}  // namespace
}  // namespace touch
