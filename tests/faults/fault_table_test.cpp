// Every device operation against every way the link can fail, at every report it sends:
// no crash, no hang, a reason for the user, nothing shown that was not read, and a flash
// that holds the old parameters, erased ones or the complete new ones, never a mix.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/pages/firmware_page.h"
#include "app/pages/page_codec.h"
#include "app/pages/slider_controls.h"
#include "fault_rig.h"
#include "firmware/firmware_copy.h"
#include "model/catalogue.h"
#include "model/parameter_file.h"
#include "model/sliders.h"
#include "ops/jobs.h"
#include "support/firmware_image.h"
#include "words/error_words.h"

namespace touch {
namespace {

using namespace std::chrono_literals;
using test::FaultRig;

enum class Family { kRead, kWrite, kUpdate };

struct Operation {
  const char* name;
  Family family;
  // The parameter row ends quietly when the controller cannot be opened at all.
  bool quietWhenUnreachable;
  void (*arrange)(FaultRig&);
  Status (*run)(FaultRig&);
  // Controls the operation sets whatever comes of the device (Default's sliders, the
  // calibration status): left out of the before/after comparison.
  std::vector<std::string> volatileControls;
  // What the operation promises on a failure besides a message (nullptr: nothing more).
  void (*onFailure)(const FaultRig&, const Status&);
  // The window's documented silent outcome, where it has one: true when the outcome is it.
  bool (*silentOutcome)(const FaultRig&, const Status&) = nullptr;
  // The row's own Burn button burns whatever the controller holds: no block precedes it.
  bool burnsWithoutABlock = false;
};

void NoArrangement(FaultRig&) {}

// The controller changed after the page read it (FaultRig::Prepare): the user chooses to
// write the page over it.
void WriteOverTheChange(FaultRig& rig) { rig.form.confirmAnswer = true; }

void WriteImage(FaultRig& rig) { test::WriteFile(rig.imagePath, test::CheckedImage(9)); }

void RegisterTexts(FaultRig& rig) {
  rig.form.SetText("EditReg", "10");
  rig.form.SetText("EditDat", "5a");
}

std::vector<std::string> SliderControlNames() {
  std::vector<std::string> names{"CheckBox8"};
  for (const SliderControls& slider : kSliderControls) {
    names.emplace_back(slider.trackBar);
    names.emplace_back(slider.edit);
    names.emplace_back(slider.source);
  }
  return names;
}

Status RunUpdate(FaultRig& rig) {
  const UpdateOptions options{.imagePath = rig.imagePath, .diskWait = 20s};
  const Result<UpdateDone> r =
      RunFirmwareUpdate(rig.link, rig.finder, rig.clock, rig.waiter, options);
  if (r.ok()) return {};
  return r.error();
}

// The window's way: "Connect" enters the boot loader, the same button (now "Update
// Firmware") copies the image chosen in Edit174.
Status RunPageUpdate(FaultRig& rig) {
  FirmwarePage firmware(rig.session, rig.form, rig.finder, rig.clock);
  rig.form.SetText("Edit174", rig.imagePath);
  rig.form.SetText("Button14", "Connect");
  if (Status entered = firmware.Button14Click(); !entered.ok()) return entered;
  return firmware.Button14Click();
}

// touchctl's jobs as its commands run them: the ops job with the command's typed values, its
// pauses on the rig's waiter, and nobody to ask.
Status Touchctl(const Result<Written>& r) {
  if (r) return {};
  return r.error();
}

// touchctl set Sensitivity=55
Status TouchctlSet(FaultRig& rig) {
  const ParameterChange change{.entry = FindEntry("Sensitivity", View::kStandard), .value = 55};
  return Touchctl(ChangeParameters(ControllerService(rig.link), std::span(&change, 1),
                                   BackupRequest(), rig.waiter));
}

// The bytes a file holds, as touchctl write and restore send them.
ParameterImage FileImage(const FaultRig& rig) {
  ParameterImage image = rig.session.image;
  for (size_t i = 0; i < kSetBlockBytes; i += 5) image[i] = static_cast<uint8_t>(image[i] + 3);
  return image;
}

// touchctl write FILE, and touchctl restore BACKUP: the file's bytes, a backup read first.
Status TouchctlWrite(FaultRig& rig) {
  WriteRequest request;
  request.image = FileImage(rig);
  return Touchctl(WriteParameters(ControllerService(rig.link), request, rig.waiter));
}

// A backup of the area as Auto Detect read it, before the controller changed.
void SaveEarlierBackup(FaultRig& rig) {
  ASSERT_TRUE(SaveParameterFile(rig.dir / "earlier.par", rig.session.image).ok());
}

// touchctl restore BACKUP: the backup file's bytes, a backup of the present area first.
Status TouchctlRestore(FaultRig& rig) {
  WriteRequest request;
  if (!LoadParameterFile(rig.dir / "earlier.par", request.image).ok()) {
    return Error{ErrorKind::kFile, "the backup is gone"};
  }
  return Touchctl(WriteParameters(ControllerService(rig.link), request, rig.waiter));
}

// touchctl apply --sensitivity 55 --mode mouse, with the ids it was given.
Status TouchctlApply(FaultRig& rig) {
  ApplyRequest request;
  request.view = View::kStandard;
  request.change.sliders[0] = 55;
  request.change.mode = TouchMode::kMouse;
  return Touchctl(ApplyUserSettings(ControllerService(rig.link), request, rig.waiter));
}

// A command line write that stopped after Erase names a backup that is there to restore.
void NamesAnExistingBackup(const FaultRig&, const Status& r) {
  if (r.ok() || r.error().detail != ErrorDetail::kMayBeErased) return;
  const std::string& path = r.error().path;
  ASSERT_FALSE(path.empty()) << r.message();
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

template <int kIndex>
Status Display(FaultRig& rig) {
  return rig.page.SpeedButtonClick(kIndex);
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations{
      {.name = "Read",
       .family = Family::kRead,
       .quietWhenUnreachable = true,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.ops.ButReadClick(); },
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "AutoDetect",
       .family = Family::kRead,
       .quietWhenUnreachable = true,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.page.Button15Click(); },
       .volatileControls = {},
       .onFailure =
           [](const FaultRig& rig, const Status&) {
             for (std::string_view button : kEndUserButtons) {
               EXPECT_FALSE(rig.form.Enabled(button)) << button << ": the page stays locked";
             }
           }},
      {.name = "Default",
       .family = Family::kRead,
       .quietWhenUnreachable = true,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.ops.DefaultParameter(); },
       .volatileControls = SliderControlNames(),
       .onFailure = nullptr},
      {.name = "ReadAllBank",
       .family = Family::kRead,
       .quietWhenUnreachable = true,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.ops.Button1Click(); },
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "RegisterRead",
       .family = Family::kRead,
       .quietWhenUnreachable = true,
       .arrange = RegisterTexts,
       .run = [](FaultRig& rig) { return rig.ops.Button3Click(); },
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "EndUserRead",
       .family = Family::kRead,
       .quietWhenUnreachable = true,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.page.Button16Click(); },
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "Erase",
       .family = Family::kWrite,
       .quietWhenUnreachable = true,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.ops.EraseParameter(); },
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "Burn",
       .family = Family::kWrite,
       .quietWhenUnreachable = true,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.ops.BurnParameter(); },
       .volatileControls = {},
       .onFailure = nullptr,
       .burnsWithoutABlock = true},
      {.name = "Set",
       .family = Family::kWrite,
       .quietWhenUnreachable = true,
       .arrange = WriteOverTheChange,
       .run = [](FaultRig& rig) { return rig.ops.SetParameter(); },
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "Apply",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = WriteOverTheChange,
       .run = [](FaultRig& rig) { return rig.page.Button18Click(); },
       .volatileControls = {},
       .onFailure =
           [](const FaultRig& rig, const Status&) {
             for (const std::string& m : rig.form.messages) EXPECT_NE(m, kApplyFinished);
           }},
      {.name = "MainDisplay",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = Display<1>,
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "DisplayUp",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = Display<2>,
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "DisplayRight",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = Display<3>,
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "DisplayDown",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = Display<4>,
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "DisplayLeft",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = Display<5>,
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "RegisterWrite",
       .family = Family::kWrite,
       .quietWhenUnreachable = true,
       .arrange = RegisterTexts,
       .run = [](FaultRig& rig) { return rig.ops.Button4Click(); },
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "Calibration",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = [](FaultRig& rig) { return rig.page.Button12Click(); },
       .volatileControls = {"Label178"},
       .onFailure =
           [](const FaultRig& rig, const Status&) {
             const std::string status = rig.form.Text("Label178");
             EXPECT_TRUE(status == kStatusNotFound || status == kStatusFailureNotice) << status;
             EXPECT_EQ(rig.sim.calibrations, 0);
           }},
      {.name = "TouchctlSet",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = TouchctlSet,
       .volatileControls = {},
       .onFailure = NamesAnExistingBackup},
      {.name = "TouchctlWrite",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = TouchctlWrite,
       .volatileControls = {},
       .onFailure = NamesAnExistingBackup},
      {.name = "TouchctlRestore",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = SaveEarlierBackup,
       .run = TouchctlRestore,
       .volatileControls = {},
       .onFailure = NamesAnExistingBackup},
      {.name = "TouchctlApply",
       .family = Family::kWrite,
       .quietWhenUnreachable = false,
       .arrange = NoArrangement,
       .run = TouchctlApply,
       .volatileControls = {},
       .onFailure = NamesAnExistingBackup},
      {.name = "FirmwareUpdate",
       .family = Family::kUpdate,
       .quietWhenUnreachable = false,
       .arrange = WriteImage,
       .run = RunUpdate,
       .volatileControls = {},
       .onFailure = nullptr},
      {.name = "FirmwarePageUpdate",
       .family = Family::kUpdate,
       .quietWhenUnreachable = false,
       .arrange = WriteImage,
       .run = RunPageUpdate,
       // The status line tells what the controller does during the update (Connect sets it
       // whatever follows); the pages proper show what a completed update read back.
       .volatileControls = {"Edit174", "Button14", "LabelController"},
       .onFailure = nullptr},
  };
  return operations;
}

// What the user and the controller are left with.
struct Snapshot {
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, bool, std::less<>> checks;
  std::map<std::string, int, std::less<>> positions;
  std::array<std::array<std::string, 17>, 17> cells{};
  ParameterImage image{};
  std::array<uint8_t, sim::kFlashSize> flash{};

  std::vector<uint8_t> ImagePart(size_t begin, size_t end) const {
    return {image.begin() + static_cast<long>(begin), image.begin() + static_cast<long>(end)};
  }
  // The pages as a whole (texts, check boxes, track bars).
  bool SamePages(const Snapshot& o) const {
    return texts == o.texts && checks == o.checks && positions == o.positions;
  }
};

Snapshot Take(FaultRig& rig, const Operation& op) {
  Snapshot s{.texts = rig.form.texts,
             .checks = rig.form.checks,
             .positions = rig.form.positions,
             .cells = rig.form.cells,
             .image = rig.session.image,
             .flash = rig.sim.flash()};
  for (const std::string& name : op.volatileControls) {
    s.texts.erase(name);
    s.checks.erase(name);
    s.positions.erase(name);
  }
  return s;
}

struct CleanRun {
  bool ok = false;
  std::string message;
  int reports = 0;  // reports in the transcript
  Snapshot before;
  Snapshot after;
};

const CleanRun& Clean(size_t opIndex) {
  static std::vector<std::optional<CleanRun>> runs(Operations().size());
  std::optional<CleanRun>& run = runs[opIndex];
  if (!run) {
    const Operation& op = Operations()[opIndex];
    FaultRig rig;
    rig.Prepare();
    op.arrange(rig);
    run.emplace();
    run->before = Take(rig, op);
    rig.sim.ClearTranscript();
    const Status result = op.run(rig);
    run->ok = result.ok();
    run->message = result.message();
    run->reports = static_cast<int>(rig.sim.transcript.size());
    run->after = Take(rig, op);
  }
  return *run;
}

enum class Fault {
  kUnplugAt,
  kFailFrom,
  kDropOne,
  kShortReplies,
  kGarbageReplies,
  kAbsent,
  kOpenRefused
};

struct FaultCase {
  size_t op;
  Fault fault;
  int n = 0;  // report position, for the first three
};

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  const FaultCase& c = info.param;
  std::string name = std::string(Operations()[c.op].name) + "_";
  switch (c.fault) {
    case Fault::kUnplugAt:
      return name + "UnplugAtReport" + std::to_string(c.n);
    case Fault::kFailFrom:
      return name + "FailFromReport" + std::to_string(c.n);
    case Fault::kDropOne:
      return name + "DropReport" + std::to_string(c.n);
    case Fault::kShortReplies:
      return name + "ShortReplies";
    case Fault::kGarbageReplies:
      return name + "GarbageReplies";
    case Fault::kAbsent:
      return name + "DeviceAbsent";
    case Fault::kOpenRefused:
      return name + "OpenRefused";
  }
  return name;
}

std::vector<FaultCase> CasesFor(Family family) {
  std::vector<FaultCase> cases;
  for (size_t op = 0; op < Operations().size(); ++op) {
    if (Operations()[op].family != family) continue;
    // At least one position, so an operation that sent nothing still shows up as a failure.
    const int reports = std::max(Clean(op).reports, 1);
    for (Fault fault : {Fault::kUnplugAt, Fault::kFailFrom, Fault::kDropOne}) {
      for (int n = 0; n < reports; ++n) cases.push_back({op, fault, n});
    }
    for (Fault fault :
         {Fault::kShortReplies, Fault::kGarbageReplies, Fault::kAbsent, Fault::kOpenRefused}) {
      cases.push_back({op, fault});
    }
  }
  return cases;
}

bool IsCommand(const sim::TranscriptEntry& entry, uint8_t command) {
  return entry.out && entry.bytes.size() > 5 && entry.bytes[0] == kBridgeCommandReport &&
         entry.bytes[1] == 0x00 && entry.bytes[2] == command;
}

// Every Burn that reached the controller followed a Set Pointer to the parameter area and
// then all sixteen Write Data of the block.
void ExpectBurnsOnlyAfterACompleteBlock(const sim::SimulatedController& sim) {
  int written = -1;  // Write Data since the last Set Pointer to the parameter area
  for (const sim::TranscriptEntry& entry : sim.transcript) {
    if (IsCommand(entry, kCmdSetPointer)) {
      const bool area =
          entry.bytes[4] == (kParameterArea & 0xFF) && entry.bytes[5] == (kParameterArea >> 8);
      written = area ? 0 : -1;
    } else if (IsCommand(entry, kCmdWriteData) && written >= 0) {
      ++written;
    } else if (IsCommand(entry, kCmdBurn)) {
      EXPECT_EQ(written, static_cast<int>(kSetBlockBytes / kReadBlockBytes))
          << "a Burn after an incomplete parameter block";
    }
  }
}

// The flash holds what it held, the erased state, or what a complete clean run leaves.
void ExpectFlashWhole(const Snapshot& before, const Snapshot& clean, const Snapshot& after) {
  auto erased = before.flash;
  std::fill_n(erased.begin() + kParameterArea, sim::kSimErasedBytes, 0xFF);
  EXPECT_TRUE(after.flash == before.flash || after.flash == erased || after.flash == clean.flash)
      << "the flash holds a mix of old and new";
}

class FaultTable : public ::testing::TestWithParam<FaultCase> {
 protected:
  void Run() {
    const FaultCase& c = GetParam();
    const Operation& op = Operations()[c.op];
    const CleanRun& clean = Clean(c.op);
    ASSERT_TRUE(clean.ok) << "without faults " << op.name << " fails: " << clean.message;

    FaultRig rig;
    rig.Prepare();
    if (HasFatalFailure()) return;
    op.arrange(rig);
    const Snapshot before = Take(rig, op);
    const int start = rig.sim.transfers;
    switch (c.fault) {
      case Fault::kUnplugAt:
        rig.sim.faults.unplugAtReport = start + c.n;
        break;
      case Fault::kFailFrom:
        rig.sim.faults.failFromReport = start + c.n;
        break;
      case Fault::kDropOne:
        rig.transport.dropTransfer = start + c.n;
        break;
      case Fault::kShortReplies:
        rig.sim.faults.shortReplyBytes = 6;
        break;
      case Fault::kGarbageReplies:
        rig.sim.faults.garbageReply = true;
        break;
      case Fault::kAbsent:
        rig.sim.faults.absent = true;
        break;
      case Fault::kOpenRefused:
        rig.sim.faults.refuseOpen = true;
        break;
    }
    rig.sim.ClearTranscript();

    const Status result = op.run(rig);
    const Snapshot after = Take(rig, op);
    const bool sentNothing = rig.sim.transfers == start;
    const bool repliesRead = std::any_of(rig.sim.transcript.begin(), rig.sim.transcript.end(),
                                         [](const sim::TranscriptEntry& e) { return !e.out; });
    bool hit = true;
    if (c.fault == Fault::kUnplugAt || c.fault == Fault::kFailFrom || c.fault == Fault::kDropOne) {
      hit = rig.sim.transfers > start + c.n;
    } else if (c.fault == Fault::kShortReplies || c.fault == Fault::kGarbageReplies) {
      hit = repliesRead;
    }
    // The core's errors carry facts: told when a front end has words for them.
    const bool told =
        !rig.form.messages.empty() || (!result.ok() && !ErrorText(result.error()).empty());

    // Bounded: the waits asked for (recorded, never slept) stay within the update's own limits.
    EXPECT_LE(rig.form.waited + rig.waiter.total, 40s);
    // The link is not left open behind the user's back.
    EXPECT_FALSE(rig.link.deviceOpen());
    EXPECT_EQ(rig.sim.OpenHandleCount(), 0u);

    if (!hit) {
      EXPECT_EQ(result.ok(), clean.ok) << result.message();
      EXPECT_TRUE(after.SamePages(clean.after) && after.cells == clean.after.cells &&
                  after.image == clean.after.image && after.flash == clean.after.flash)
          << "a fault that never struck changed the outcome";
      return;
    }
    // Never a silent success; a write that did not reach the controller is never "ok".
    if (!op.silentOutcome || !op.silentOutcome(rig, result)) {
      EXPECT_TRUE(!result.ok() || !rig.form.messages.empty()) << "the fault passed unnoticed";
      if (op.family != Family::kRead) {
        EXPECT_FALSE(result.ok());
      }
    }
    if (!result.ok()) {
      EXPECT_TRUE(told || (op.quietWhenUnreachable && sentNothing))
          << ErrorKindName(result.kind()) << " without a word";
      if (op.onFailure) op.onFailure(rig, result);
    }

    // Nothing that was not read: each part is as before or as a complete read leaves it.
    EXPECT_TRUE(after.SamePages(before) || after.SamePages(clean.after)) << "pages half-changed";
    EXPECT_TRUE(after.cells == before.cells || after.cells == clean.after.cells);
    for (auto [begin, end] : {std::pair<size_t, size_t>{0, 1024}, {1024, 1280}, {1280, 1536}}) {
      EXPECT_TRUE(after.ImagePart(begin, end) == before.ImagePart(begin, end) ||
                  after.ImagePart(begin, end) == clean.after.ImagePart(begin, end))
          << "image bytes " << begin << ".." << end << " hold what was never read";
    }
    // Pages and shared image change together. (The bank bytes of the image come with the
    // parameter area, so the grid may lag behind them when only Read All Bank failed.)
    const auto changedTogether = [&](bool cleanA, bool cleanB, bool a, bool b, const char* what) {
      if (cleanA && cleanB) {
        EXPECT_EQ(a, b) << what;
      }
    };
    changedTogether(!clean.after.SamePages(clean.before),
                    clean.after.ImagePart(0, 1024) != clean.before.ImagePart(0, 1024),
                    !after.SamePages(before), after.ImagePart(0, 1024) != before.ImagePart(0, 1024),
                    "pages and shared image disagree");

    // A window write that stopped between Erase and Burn names the backup made before it.
    for (const std::string& message : rig.form.messages) {
      if (message.find("may now be erased") == std::string::npos) continue;
      ASSERT_FALSE(rig.ops.lastBackup().empty()) << message;
      EXPECT_NE(message.find(rig.ops.lastBackup()), std::string::npos) << message;
    }

    ExpectFlashWhole(before, clean.after, after);
    if (!op.burnsWithoutABlock) ExpectBurnsOnlyAfterACompleteBlock(rig.sim);
    if (clean.after.flash == clean.before.flash) {
      EXPECT_EQ(after.flash, before.flash) << "an operation that stores nothing changed the flash";
    }
  }
};

using ReadFaults = FaultTable;
using WriteFaults = FaultTable;
using UpdateFaults = FaultTable;

TEST(FaultTable, EveryOperationSucceedsWithoutFaultsAndSendsReports) {
  for (size_t op = 0; op < Operations().size(); ++op) {
    const CleanRun& clean = Clean(op);
    EXPECT_TRUE(clean.ok) << Operations()[op].name << ": " << clean.message;
    EXPECT_GT(clean.reports, 0) << Operations()[op].name;
  }
}

size_t IndexOf(std::string_view name) {
  for (size_t i = 0; i < Operations().size(); ++i) {
    if (Operations()[i].name == name) return i;
  }
  return 0;
}

// The checks themselves catch the fault they exist for: Erase, Set and Burn clicked one
// after another without looking, with one Write Data refused on the way.
TEST(FaultTable, ChecksCatchABurnAfterARefusedWriteData) {
  const Operation& apply = Operations()[IndexOf("Apply")];
  const CleanRun& clean = Clean(IndexOf("Apply"));
  FaultRig rig;
  rig.Prepare();
  const Snapshot before = Take(rig, apply);
  // Erase reads the area for its backup first, and Set reads it before it writes: the fault
  // still falls on Set's third block.
  const size_t backupStart = rig.sim.transfers;
  ASSERT_TRUE(ControllerService(rig.link, rig.session.controllerTarget).ReadArea().ok());
  const size_t backupRead = rig.sim.transfers - backupStart;
  const size_t readStart = rig.sim.transfers;
  ASSERT_TRUE(ControllerService(rig.link, rig.session.controllerTarget).ReadArea().ok());
  const size_t areaRead = rig.sim.transfers - readStart;
  // Erase's backup, Erase, Set's read, Set Pointer, the third block.
  rig.transport.dropTransfer = rig.sim.transfers + backupRead + 5 + areaRead;
  rig.sim.ClearTranscript();
  (void)rig.ops.EraseParameter();
  (void)rig.ops.SetParameter();
  (void)rig.ops.BurnParameter();
  const Snapshot after = Take(rig, apply);
  EXPECT_NONFATAL_FAILURE(ExpectBurnsOnlyAfterACompleteBlock(rig.sim),
                          "incomplete parameter block");
  EXPECT_NONFATAL_FAILURE(ExpectFlashWhole(before, clean.after, after), "mix of old and new");
}

TEST_P(ReadFaults, ShowNothingUnreadAndSayWhy) { Run(); }
TEST_P(WriteFaults, NeverBurnAHalfWrittenBlockAndSayWhy) { Run(); }
TEST_P(UpdateFaults, EndWithAReasonAndTheOldFlashOrTheWholeNewImage) { Run(); }

// The boot-loader entry report is the one report after which the controller resets. A
// controller that resets before the transfer completes took it: the update goes on to the disk
// and ends with the new image, on both the command line's and the window's way. A controller
// that is still there refused it: the update ends at once with that reason, no wait for a disk
// that cannot come. One that left the bus without entering its boot loader gives no disk: the
// update ends saying so, with the old flash.
TEST(FaultTable, TheBootLoaderEntryReportCountsAsEnteredWhenTheControllerLeavesTheBus) {
  enum class Expect { kUpdated, kRefused, kNoDisk };
  struct Row {
    const char* name;
    void (*strike)(sim::SimulatedController&, int at);
    Status (*run)(FaultRig&);
    Expect expect;
  };
  const auto resetEarly = [](sim::SimulatedController& s, int) {
    s.faults.resetBeforeEntryAnswer = true;
  };
  const auto refuse = [](sim::SimulatedController& s, int at) { s.faults.failFromReport = at; };
  const auto unplug = [](sim::SimulatedController& s, int at) { s.faults.unplugAtReport = at; };
  const Row rows[] = {
      {"reset before the answer, touchctl", resetEarly, RunUpdate, Expect::kUpdated},
      {"reset before the answer, window", resetEarly, RunPageUpdate, Expect::kUpdated},
      {"report refused, touchctl", refuse, RunUpdate, Expect::kRefused},
      {"report refused, window", refuse, RunPageUpdate, Expect::kRefused},
      {"unplug during the report, touchctl", unplug, RunUpdate, Expect::kNoDisk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FaultRig rig;
    rig.Prepare();
    WriteImage(rig);
    const auto flash = rig.sim.flash();
    // The entry report follows the backup's read of the parameter area.
    const int start = rig.sim.transfers;
    ASSERT_TRUE(ControllerService(rig.link).ReadArea().ok());
    const int backupRead = rig.sim.transfers - start;
    const int entryAt = rig.sim.transfers + backupRead;
    row.strike(rig.sim, entryAt);
    const Status result = row.run(rig);
    switch (row.expect) {
      case Expect::kUpdated: {
        EXPECT_TRUE(result.ok()) << result.message();
        // The program and parameter part; the checksum words at the end are the restarted
        // firmware's own.
        const auto image = test::CheckedImage(9);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x7000, rig.sim.flash().begin()))
            << "the boot loader did not take the image";
        EXPECT_NE(rig.sim.flash(), flash);
        break;
      }
      case Expect::kRefused:
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error().detail, ErrorDetail::kEntryReportFailed);
        EXPECT_LE(rig.waiter.total + rig.form.waited, kEntryDepartureWait)
            << "waited for a disk that cannot come";
        EXPECT_FALSE(rig.sim.inBootLoader);
        EXPECT_EQ(rig.sim.flash(), flash);
        break;
      case Expect::kNoDisk:
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error().detail, ErrorDetail::kNoBootDisk);
        EXPECT_FALSE(rig.sim.inBootLoader);
        EXPECT_EQ(rig.sim.flash(), flash);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadFaults, ::testing::ValuesIn(CasesFor(Family::kRead)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Faults, WriteFaults, ::testing::ValuesIn(CasesFor(Family::kWrite)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Faults, UpdateFaults, ::testing::ValuesIn(CasesFor(Family::kUpdate)),
                         CaseName);

}  // namespace
}  // namespace touch
