/*
 * Drives ParameterOperations, the handlers behind the parameter pages' buttons, against a
 * simulated controller through a DeviceLink and a MapForm, then checks both the reports sent and
 * what the form shows. Describe turns each outgoing report into a short word, so expected traffic
 * is written as ptr/read/write/burn sequences built by ReadSequence and Concat. The fixture
 * rebuilds the Session and the operations for a chosen view and keeps backups in a temporary
 * folder; ReadFirst runs one good Read and clears the transcript and messages, so later
 * expectations see only the operation under test.
 */
#include "app/pages/operations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "device/sim/simulated_controller.h"
#include "model/catalogue.h"
#include "model/codec.h"
#include "model/parameter_file.h"
#include "ops/backups.h"
#include "ops/end_user_texts.h"
#include "support/map_form.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds an expected report: the given leading bytes, then zeros up to length, which is 60 for
// every report checked here.
Bytes Padded(std::initializer_list<uint8_t> head, size_t length) {
  Bytes bytes(head);
  bytes.resize(length, 0);
  return bytes;
}

// Prints four uppercase hex digits as the ptr words do: 0x7000 gives "7000", 0x74FF gives "74FF".
std::string Hex16(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// What a parameter operation sent, one word per report, so sequences read like the protocol:
// "ptr 7000", "read 36", "write 32", "burn"...
std::string Describe(const Bytes& report) {
  // Reports shorter than four bytes or not starting with 0x02 are not parameter traffic and read
  // as "other".
  if (report.size() < 4 || report[0] != 0x02) return "other";
  const uint8_t target = report[1];
  const uint8_t reg = report[2];
  const uint8_t count = report[3];
  // Target 0x10 with register 0x03 is a read request; its count sits in byte 6, e.g. 36 for a
  // block of the area.
  if (target == 0x10 && reg == 0x03) return "read " + std::to_string(report[6]);
  if (target != 0x00) return "other";
  switch (reg) {
    case 0x91:
      // The address is little-endian in bytes 4 and 5: 0x00 then 0x70 gives "ptr 7000".
      return "ptr " + Hex16(static_cast<unsigned>(report[4] | report[5] << 8));
    case 0x92:
      // A write is named by its count byte, e.g. 32 per block of the area.
      return "write " + std::to_string(count);
    case 0x93:
      return "burn";
    case 0x94:
      return "restore";
    case 0x95:
      return "erase";
    default:
      return "other";
  }
}

// Expected traffic for reading blocks: a pointer then a read per block, the pointer advancing 32
// bytes whatever count is, so 48 blocks from 0x7000 end with "ptr 75E0".
std::vector<std::string> ReadSequence(unsigned address, int blocks, int count) {
  std::vector<std::string> out;
  for (int k = 0; k < blocks; ++k) {
    out.push_back("ptr " + Hex16(address + 32u * static_cast<unsigned>(k)));
    out.push_back("read " + std::to_string(count));
  }
  return out;
}

// Joins string vectors in argument order with a fold over the comma operator.
template <typename... Parts>
std::vector<std::string> Concat(const Parts&... parts) {
  std::vector<std::string> all;
  (all.insert(all.end(), parts.begin(), parts.end()), ...);
  return all;
}

// Holds the simulated controller, the link to it, a Session and the operations under test; the
// form and transcript persist across calls within a test.
class OperationsTest : public ::testing::Test {
 protected:
  // Every test starts in the engineering view until it calls Use.
  OperationsTest() { Use(View::kEngineering); }

  // The standard view gets userType 1, the others their named constants, and a fresh Session
  // replaces the old one.
  void Use(View view) {
    GeneralSettings settings;
    settings.userType = view == View::kEngineering ? kEngineeringUserType
                        : view == View::kCompact   ? kCompactUserType
                                                   : 1;
    // The operations are destroyed first so they never outlive the Session they were built on.
    ops.reset();
    session = std::make_unique<Session>(link, settings);
    session->backupFolder = backups;
    ops = std::make_unique<ParameterOperations>(*session, form);
  }

  // Only outgoing entries are described; the controller's replies are skipped.
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& entry : sim.transcript) {
      if (entry.out) out.push_back(Describe(entry.bytes));
    }
    return out;
  }
  std::vector<Bytes> OutReports() const {
    std::vector<Bytes> out;
    for (const auto& entry : sim.transcript) {
      if (entry.out) out.push_back(entry.bytes);
    }
    return out;
  }
  // The controller's parameter area as Read would bring it.
  // The newest backup's bytes.
  ParameterImage NewestBackup() const {
    const std::vector<BackupEntry> list = ListBackups(backups);
    ParameterImage saved{};
    if (list.empty()) {
      ADD_FAILURE() << "no backup in " << backups;
      return saved;
    }
    EXPECT_TRUE(LoadParameterFile(list.back().path, saved).ok());
    return saved;
  }
  // Copies as many bytes as the image holds from simulated RAM at 0x7000, the start of the
  // parameter area.
  ParameterImage ControllerArea() {
    ParameterImage area{};
    std::copy_n(sim.ram().begin() + 0x7000, area.size(), area.begin());
    return area;
  }
  // An ASSERT in a void helper returns only from the helper, so a failed Read here still lets the
  // calling test run on.
  void ReadFirst() {
    ASSERT_TRUE(ops->ButReadClick().ok());
    sim.ClearTranscript();
    form.messages.clear();
  }
  // Reads the enabled state of each row button in kRowButtons order, seven in all per kAllEnabled.
  std::vector<bool> Row() const {
    std::vector<bool> row;
    for (const char* button : kRowButtons) row.push_back(form.Enabled(button));
    return row;
  }
  void SetRow(std::vector<bool> row) {
    for (size_t i = 0; i < row.size(); ++i) form.SetEnabled(kRowButtons[i], row[i]);
  }

  // Members initialise in declaration order: backups needs state's path, and link is built on sim,
  // so these lines must keep their order.
  test::TempDir state;
  std::filesystem::path backups = state.path() / "backups";
  sim::SimulatedController sim;
  DeviceLink link{sim};
  std::unique_ptr<Session> session;
  MapForm form;
  std::unique_ptr<ParameterOperations> ops;
};

const std::vector<bool> kAllEnabled(7, true);
// Only the first row button, Read, is enabled.
const std::vector<bool> kReadAlone = {true, false, false, false, false, false, false};

TEST_F(OperationsTest, ReadBringsAreaChecksumAndBankAndFillsEveryView) {
  SetRow(kReadAlone);
  const Status result = ops->ButReadClick();
  ASSERT_TRUE(result.ok()) << result.message();

  // Read fetches the area in 48 blocks from 0x7000, then the checksum words at 0x7FF0 in one read
  // of 12, then the register bank in 8 blocks from 0x7400.
  EXPECT_EQ(Commands(), Concat(ReadSequence(0x7000, 48, 36), ReadSequence(0x7FF0, 1, 12),
                               ReadSequence(0x7400, 8, 36)));
  EXPECT_EQ(session->image, ControllerArea());
  EXPECT_EQ(form.Text("Edit8"), "20");
  EXPECT_EQ(form.Text("Edit11"), "300");
  EXPECT_EQ(form.Text("Edit24"), "-10");
  // Equal checksums show one value followed by PASS in the window's text colour.
  EXPECT_EQ(form.Text("Label177"), "0X 51A2B3C, PASS");
  EXPECT_EQ(form.colours["Label177"], Colour::kWindowText);
  EXPECT_EQ(form.Text("Label170"), "VT2.01.5               ");
  // Cells are addressed column first: cell (c, r) shows bank byte (r − 1) × 16 + (c − 1), so (2,
  // 1) is byte 1 and (16, 16) byte 255.
  EXPECT_EQ(form.Cell(1, 1), "01");  // bank byte 0
  EXPECT_EQ(form.Cell(2, 1), "0E");  // bank byte 1
  EXPECT_EQ(form.Position("TrackBar1"), 20);
  EXPECT_EQ(form.Text("Edit175"), "20");
  EXPECT_EQ(form.Position("TrackBar5"), 30);
  EXPECT_EQ(Row(), kAllEnabled);
  EXPECT_TRUE(form.Enabled("Button1"));
  // The link Read opened for itself is closed again, and a Read asks for no wait.
  EXPECT_FALSE(link.deviceOpen());
  EXPECT_TRUE(form.messages.empty());
  EXPECT_EQ(form.waited, std::chrono::milliseconds(0));
}

TEST_F(OperationsTest, ReadWithDifferingChecksumsShowsFailInRedAndStillFillsThePages) {
  // One byte of the checksum words in flash is changed so the two checksums differ; the label then
  // shows both with FAIL in red while the pages still fill.
  auto flash = sim::SimulatedController::FactoryImage();
  flash[0x7FF7] = 0x06;
  sim.LoadFlash(flash);
  ASSERT_TRUE(ops->ButReadClick().ok());
  EXPECT_EQ(form.Text("Label177"), "HW:0X 51A2B3C, SW:0X 61A2B3C, FAIL");
  EXPECT_EQ(form.colours["Label177"], Colour::kRed);
  EXPECT_EQ(form.Text("Edit8"), "20");
  EXPECT_EQ(form.Cell(1, 1), "01");
  EXPECT_EQ(Row(), kAllEnabled);
}

TEST_F(OperationsTest, ReadWithoutControllerChangesNothingAndEnablesReadAlone) {
  // An absent controller yields kNoDevice with no transfer and no message; only Read is left
  // enabled and page texts stay.
  sim.faults.absent = true;
  form.SetText("Edit1", "keep");
  SetRow(kAllEnabled);
  const Status result = ops->ButReadClick();
  EXPECT_EQ(result.kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(Row(), kReadAlone);
  EXPECT_EQ(form.Text("Edit1"), "keep");
  EXPECT_TRUE(form.messages.empty());
  EXPECT_TRUE(sim.transcript.empty());
}

TEST_F(OperationsTest, ReadWhoseTransfersFailSaysSoAndLeavesPagesImageAndGrid) {
  ReadFirst();
  const ParameterImage image = session->image;
  const auto texts = form.texts;
  const auto cells = form.cells;
  // Three transfers per block (pointer, request, reply): 48 blocks of the area, then the
  // checksum words, then the bank.
  for (int failAt : {10, 143, 145, 150}) {
    // Changing the controller's byte 0 after the first Read would show in the image if a failed
    // Read copied anything.
    sim.ram()[0x7000] = 99;
    // failFromReport counts from the simulator's start, so the index is offset from the transfers
    // already made.
    sim.faults.failFromReport = sim.transfers + failAt;
    const Status result = ops->ButReadClick();
    EXPECT_FALSE(result.ok()) << failAt;
    ASSERT_EQ(form.messages.size(), 1u) << failAt;
    EXPECT_EQ(form.messages[0], result.message());
    // Failures before the bank starts at transfer 147 must leave the image and the page texts
    // exactly as the first Read set them.
    if (failAt < 147) {
      EXPECT_EQ(session->image, image) << failAt;
      EXPECT_EQ(form.texts, texts) << failAt;
    }
    EXPECT_EQ(form.cells, cells) << failAt;
    EXPECT_EQ(Row(), kAllEnabled) << failAt;
    EXPECT_FALSE(link.deviceOpen());
    form.messages.clear();
    // -1 turns the injected failure off before the next case.
    sim.faults.failFromReport = -1;
  }

  // A first Read that fails leaves the row as Link left it.
  Use(View::kEngineering);
  SetRow(kReadAlone);
  sim.faults.failFromReport = sim.transfers + 3;
  EXPECT_FALSE(ops->ButReadClick().ok());
  EXPECT_EQ(Row(), kReadAlone);
}

TEST_F(OperationsTest, RefreshHoldsSlidersInRangeButKeepsThePageValue) {
  // Offset 7 backs both Edit8 and TrackBar1: the slider clamps 200 to its top of 100 while the
  // page edit shows the stored 200.
  sim.ram()[0x7000 + 7] = 200;
  ReadFirst();
  EXPECT_EQ(form.Position("TrackBar1"), 100);
  EXPECT_EQ(form.Text("Edit175"), "100");
  EXPECT_EQ(form.Text("Edit8"), "200");
}

TEST_F(OperationsTest, SetWritesThePagesOverTheSharedImageThenWaits) {
  ReadFirst();
  form.SetText("Edit1", "99");
  size_t reportsAtWait = 0;
  // Recording the transcript size at the wait lets the test check that the wait comes after the
  // last report.
  form.onWait = [&](std::chrono::milliseconds, std::string_view) {
    reportsAtWait = sim.transcript.size();
  };
  const Status result = ops->SetParameter();
  ASSERT_TRUE(result.ok()) << result.message();

  // The area is read for the backup first, then written.
  std::vector<std::string> expected = {"ptr 7000"};
  // One pointer to 0x7000, then 16 writes of 32 bytes, cover the first 512 bytes of the image.
  expected.insert(expected.end(), 16, "write 32");
  EXPECT_EQ(Commands(), Concat(ReadSequence(0x7000, 48, 36), expected));
  ParameterImage sent = session->image;  // the shared image is left as it was read
  EXPECT_EQ(sent[0], 60);
  // Edit1 backs byte 0, read as 60 and typed as 99, so the expected writes are the read image with
  // that one byte changed.
  sent[0] = 99;
  const auto reports = OutReports();
  // The backup read sends 48 pointer and read pairs, 96 reports, so report 96 is Set's pointer and
  // 97 to 112 its blocks.
  const size_t first = 2 * 48;  // after the backup's Set Pointer and Read Data pairs
  EXPECT_EQ(reports[first], Padded({0x02, 0x00, 0x91, 0x02, 0x00, 0x70}, 60));
  for (size_t k = 0; k < 16; ++k) {
    Bytes block = {0x02, 0x00, 0x92, 32};
    block.insert(block.end(), sent.begin() + static_cast<long>(32 * k),
                 sent.begin() + static_cast<long>(32 * k + 32));
    block.resize(60, 0);
    EXPECT_EQ(reports[first + k + 1], block) << "block " << k;
  }
  // Set ends with exactly one 2000 ms wait.
  EXPECT_EQ(form.waited, std::chrono::milliseconds(2000));
  EXPECT_EQ(form.waitReasons.size(), 1u);
  EXPECT_EQ(reportsAtWait, sim.transcript.size());
  // The version text and the unnamed bytes went back as they were read, not as zeros.
  EXPECT_EQ(FirmwareVersion(ControllerArea(), View::kEngineering), "VT2.01.5               ");
  EXPECT_EQ(Row(), kAllEnabled);
  EXPECT_FALSE(link.deviceOpen());
}

// Set over a controller that already shows the pages' block still writes it: what a read shows
// is the working copy, which may differ from what is stored.
TEST_F(OperationsTest, SetWritesAControllerThatShowsThePagesAlready) {
  // With nothing changed since Read, Set still sends all 16 blocks and leaves one more backup on
  // each call.
  ReadFirst();
  const size_t backupsBefore = ListBackups(backups).size();
  sim.ClearTranscript();

  ASSERT_TRUE(ops->SetParameter().ok());

  std::vector<std::string> expected = {"ptr 7000"};
  expected.insert(expected.end(), 16, "write 32");
  EXPECT_EQ(Commands(), Concat(ReadSequence(0x7000, 48, 36), expected));
  EXPECT_TRUE(form.statuses.empty());
  EXPECT_EQ(ListBackups(backups).size(), backupsBefore + 1);
  EXPECT_EQ(form.waited, std::chrono::milliseconds(2000));
  EXPECT_EQ(Row(), kAllEnabled);
  EXPECT_FALSE(link.deviceOpen());

  form.SetText("Edit1", "99");
  form.statuses.clear();
  ASSERT_TRUE(ops->SetParameter().ok());
  EXPECT_EQ(sim.ram()[0x7000], 99);
  EXPECT_TRUE(form.statuses.empty());
  EXPECT_EQ(ListBackups(backups).size(), backupsBefore + 2);
}

TEST_F(OperationsTest, SetInAnEndUserViewNeverWritesTheErrorCounterBack) {
  Use(View::kStandard);
  // Bytes 44 to 47 are seeded 0xAD to 0xB0 so a write of the page's value, or of zeros, would
  // show.
  for (size_t b = 44; b < 48; ++b) sim.ram()[0x7000 + b] = static_cast<uint8_t>(0x81 + b);
  ReadFirst();
  form.SetText("Edit27", "0");  // shown only; must not reach the controller
  session->displayAssignment = 0x30;
  form.SetChecked("RadioButton4", true);
  ASSERT_TRUE(ops->SetParameter().ok());
  for (size_t b = 44; b < 48; ++b) EXPECT_EQ(sim.ram()[0x7000 + b], 0x81 + b) << b;
  // Byte 472 ends as 0x31, the pending assignment 0x30 with bit 0 set, while RadioButton4 is
  // checked.
  EXPECT_EQ(sim.ram()[0x7000 + 472], 0x31);
}

// Set on a closed link opens and closes it itself; once the test opens the link, Set and Burn
// leave it open.
TEST_F(OperationsTest, SetKeepsTheCallersLinkAndClosesItsOwn) {
  ReadFirst();
  ASSERT_TRUE(ops->SetParameter().ok());
  EXPECT_FALSE(link.deviceOpen());
  ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
  ASSERT_TRUE(ops->SetParameter().ok());
  ASSERT_TRUE(ops->BurnParameter().ok());
  EXPECT_TRUE(link.deviceOpen());
}

// A text that does not parse stops Set before any report or wait, and the message names the text,
// the parameter and its page.
TEST_F(OperationsTest, SetWithABadTextSendsNothingAndRestoresRowAndLink) {
  ReadFirst();
  form.SetText("Edit5", "abc");
  const Status result = ops->SetParameter();
  EXPECT_EQ(result.kind(), ErrorKind::kBadInput);
  EXPECT_EQ(form.messages,
            std::vector<std::string>{"'abc' is not a valid integer value for "
                                     "PLUS_THRESHOLD_NONTOUCH on the page 'Performance Config'."});
  EXPECT_EQ(result.message(), form.messages[0]);
  EXPECT_TRUE(OutReports().empty());
  EXPECT_EQ(form.waited, std::chrono::milliseconds(0));
  EXPECT_EQ(Row(), kAllEnabled);
  EXPECT_FALSE(link.deviceOpen());
}

// A failed transfer during Set yields kTransfer, one message equal to the result's, and no wait.
TEST_F(OperationsTest, SetWhoseWriteIsRefusedReportsItAndDoesNotWait) {
  ReadFirst();
  sim.faults.failFromReport = sim.transfers + 5;
  const Status result = ops->SetParameter();
  EXPECT_EQ(result.kind(), ErrorKind::kTransfer);
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_EQ(form.messages[0], result.message());
  EXPECT_EQ(form.waited, std::chrono::milliseconds(0));
  EXPECT_EQ(Row(), kAllEnabled);
}

// Burn sends register 0x93 with key bytes 0x56 0x78; Erase reads the area for its backup, 96
// reports, then sends 0x95 with 0x12 0x34, so 98 reports in all.
TEST_F(OperationsTest, BurnEraseAndRestoreSendOneKeyedCommandEach) {
  ASSERT_TRUE(ops->BurnParameter().ok());
  ASSERT_TRUE(ops->EraseParameter().ok());
  const auto reports = OutReports();
  // Erase comes after the backup's read of the area.
  ASSERT_EQ(reports.size(), 2u + 2 * 48);
  EXPECT_EQ(reports.front(), Padded({0x02, 0x00, 0x93, 0x02, 0x56, 0x78}, 60));
  EXPECT_EQ(reports.back(), Padded({0x02, 0x00, 0x95, 0x02, 0x12, 0x34}, 60));
  EXPECT_EQ(sim.burns, 1);
  EXPECT_EQ(sim.erases, 1);
  EXPECT_EQ(form.waited, std::chrono::milliseconds(0));
  EXPECT_EQ(Row(), kAllEnabled);
  EXPECT_FALSE(link.deviceOpen());

  // Unlike Read, Burn with no controller enables the whole row again, even from Read alone.
  sim.faults.absent = true;
  SetRow(kReadAlone);
  EXPECT_EQ(ops->BurnParameter().kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(Row(), kAllEnabled);
  EXPECT_TRUE(form.messages.empty());
}

// Default reads the area for its backup, sends one restore and no wait; the page edits keep their
// values from before the restore while the sliders take the settings' defaults.
TEST_F(OperationsTest, DefaultReadsFirstResetsSlidersAndRestoresLast) {
  GeneralSettings settings;
  settings.userType = kEngineeringUserType;
  settings.defaultSensitivity = 44;
  settings.defaultRightClickEnable = 1;
  session->settings = settings;
  sim.ram()[0x7000] = 77;

  ASSERT_TRUE(ops->DefaultParameter().ok());
  EXPECT_EQ(Commands(), Concat(ReadSequence(0x7000, 48, 36), std::vector<std::string>{"restore"}));
  EXPECT_EQ(OutReports().back(), Padded({0x02, 0x00, 0x94, 0x02, 0x12, 0x34}, 60));
  EXPECT_EQ(form.Text("Edit1"), "77");  // the values before the restore
  EXPECT_EQ(form.Position("TrackBar1"), 44);
  EXPECT_EQ(form.Text("Edit175"), "44");
  EXPECT_EQ(form.Text("Edit8"), "44");  // the page edit sends what the slider shows
  EXPECT_EQ(form.Text("Edit176"), "30");
  EXPECT_EQ(form.Text("Edit177"), "2");
  EXPECT_EQ(form.Text("Edit178"), "5");
  EXPECT_EQ(form.Text("Edit179"), "30");
  EXPECT_TRUE(form.Checked("CheckBox8"));
  // The shared image is left all zeros after the restore.
  EXPECT_EQ(session->image, ParameterImage{});
  EXPECT_EQ(sim.restores, 1);
  EXPECT_EQ(form.waited, std::chrono::milliseconds(0));
  EXPECT_EQ(Row(), kAllEnabled);
  EXPECT_TRUE(form.Enabled("ButDefault"));
}

// Even when the restore cannot be sent the sliders take their defaults, 20, 30, 2, 5 and 30, and
// CheckBox8 is cleared.
TEST_F(OperationsTest, DefaultWithoutControllerStillResetsTheSliders) {
  sim.faults.absent = true;
  form.SetChecked("CheckBox8", true);
  EXPECT_EQ(ops->DefaultParameter().kind(), ErrorKind::kNoDevice);
  const std::pair<const char*, const char*> shown[] = {
      {"Edit175", "20"}, {"Edit176", "30"}, {"Edit177", "2"}, {"Edit178", "5"}, {"Edit179", "30"}};
  for (auto [edit, text] : shown) EXPECT_EQ(form.Text(edit), text) << edit;
  EXPECT_FALSE(form.Checked("CheckBox8"));
  EXPECT_TRUE(form.messages.empty());
  EXPECT_EQ(Row(), kAllEnabled);
}

TEST_F(OperationsTest, ReadAllBankFillsTheGridAndTheImagesBank) {
  // Bank byte 255 lands in cell (16, 16) and at image offset 1024 + 255 = 1279.
  sim.ram()[0x7400 + 255] = 0xC3;
  ASSERT_TRUE(ops->Button1Click().ok());
  EXPECT_EQ(Commands(), ReadSequence(0x7400, 8, 36));
  EXPECT_EQ(form.Cell(16, 16), "C3");
  EXPECT_EQ(session->image[1279], 0xC3);
  EXPECT_TRUE(form.Enabled("Button1"));
}

TEST_F(OperationsTest, RegisterReadAddressesBothHalvesOfTheBank) {
  // Register texts are hex: 0 to FF address 0x7400 onward and 100 to 17F address 0x7480 onward, so
  // 80 and 100 both reach 0x7480 and FF and 17F both reach 0x74FF.
  const std::tuple<const char*, unsigned> cases[] = {
      {"0", 0x7400},   {"7F", 0x747F}, {"100", 0x7480}, {"17f", 0x74FF},
      {"010", 0x7410}, {"80", 0x7480}, {"FF", 0x74FF},  {"c0", 0x74C0}};
  for (auto [reg, address] : cases) {
    sim.ram()[address] = 0xAB;
    sim.ClearTranscript();
    form.SetText("EditReg", reg);
    form.SetText("EditDat", "");
    ASSERT_TRUE(ops->Button3Click().ok()) << reg;
    EXPECT_EQ(Commands(), (std::vector<std::string>{"ptr " + Hex16(address), "read 5"})) << reg;
    // The byte is shown in lowercase hex without leading zeros: 0xAB reads "ab" and 0x05 reads
    // "5".
    EXPECT_EQ(form.Text("EditDat"), "ab");
    sim.ram()[address] = 0x05;
    ASSERT_TRUE(ops->Button3Click().ok()) << reg;
    EXPECT_EQ(form.Text("EditDat"), "5");
  }
  EXPECT_TRUE(form.Enabled("Button3"));
  EXPECT_TRUE(form.messages.empty());
}

// Registers above 17F and texts that do not parse are refused by both tools before any transfer,
// with the link in either state; the text is quoted with a 0x prefix.
TEST_F(OperationsTest, RegisterToolsRefuseBadTextsAndForeignRegistersBeforeTouchingTheLink) {
  const std::pair<const char*, const char*> cases[] = {
      {"180", "Register 0x180 is not in register bank 0: use 0 to 17F."},
      {"C70", "Register 0xC70 is not in register bank 0: use 0 to 17F."},
      {"FFFFFFFF", "Register 0xFFFFFFFF is not in register bank 0: use 0 to 17F."},
      {"zz", "'0xzz' is not a valid integer value"},
      {"", "'0x' is not a valid integer value"},
  };
  for (bool open : {false, true}) {
    if (open) {
      ASSERT_EQ(link.ConnectDevice(), ConnectResult::kOpen);
    }
    for (auto [reg, message] : cases) {
      for (int button : {3, 4}) {
        sim.ClearTranscript();
        form.messages.clear();
        form.SetText("EditReg", reg);
        form.SetText("EditDat", "1");
        const Status result = button == 3 ? ops->Button3Click() : ops->Button4Click();
        EXPECT_EQ(result.kind(), ErrorKind::kBadInput) << reg;
        EXPECT_EQ(form.messages, std::vector<std::string>{message}) << reg;
        EXPECT_TRUE(sim.transcript.empty()) << reg;
        EXPECT_TRUE(form.Enabled("Button" + std::to_string(button)));
        EXPECT_EQ(link.deviceOpen(), open);
      }
    }
  }
}

// Register 110 becomes address 0x7480 + 0x10 = 0x7490, sent as 0x90 0x74 in the pointer; the write
// carries count 1 and the byte.
TEST_F(OperationsTest, RegisterWriteSetsThePointerAndWritesOneByte) {
  form.SetText("EditReg", "110");
  form.SetText("EditDat", "AB");
  ASSERT_TRUE(ops->Button4Click().ok());
  const auto reports = OutReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], Padded({0x02, 0x00, 0x91, 0x02, 0x90, 0x74}, 60));
  EXPECT_EQ(reports[1], Padded({0x02, 0x00, 0x92, 0x01, 0xAB}, 60));
  EXPECT_EQ(sim.ram()[0x7490], 0xAB);
  EXPECT_TRUE(form.Enabled("Button4"));
  EXPECT_FALSE(link.deviceOpen());

  sim.ClearTranscript();
  form.SetText("EditDat", "q");
  EXPECT_EQ(ops->Button4Click().kind(), ErrorKind::kBadInput);
  EXPECT_EQ(form.messages.back(), "'0xq' is not a valid integer value");
  EXPECT_TRUE(sim.transcript.empty());

  // A register holds one byte: 100 is refused, not written as 00.
  for (const char* wide : {"100", "1FF"}) {
    form.SetText("EditDat", wide);
    EXPECT_EQ(ops->Button4Click().kind(), ErrorKind::kBadInput) << wide;
    EXPECT_EQ(form.messages.back(), "Value 0x" + std::string(wide) +
                                        " does not fit in a register (0 to FF): give one byte; "
                                        "nothing was written.");
    EXPECT_TRUE(sim.transcript.empty()) << wide;
  }
}

// Runs each test with the current directory set to a scratch folder, since Save writes there, and
// restores the previous one afterwards.
class ParameterFileOperationsTest : public OperationsTest {
 protected:
  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override { fs::current_path(previous); }
  // Reads the whole file as bytes; a missing file yields an empty vector.
  static Bytes FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Writes the bytes to name inside the scratch folder and returns its path; the stream flushes
  // and closes as the function returns.
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path.string();
  }
  // scratch comes before dir because dir is built from its path.
  test::TempDir scratch;
  const fs::path dir = scratch.path();
  fs::path previous;
};

TEST_F(ParameterFileOperationsTest, SaveWritesTheSharedImageToTheCurrentDirectoryTwiceAlike) {
  ReadFirst();
  form.SetText("Edit1", "61");
  form.SetCell(3, 2, "5a");
  // Edit1 sets byte 0 to 61, and cell (3, 2) sets bank byte 16 + 2, image offset 1024 + 18.
  ASSERT_TRUE(ops->SaveParameter().ok());
  const fs::path path = fs::current_path() / "zantor_touch_para.par";
  EXPECT_EQ(form.messages, std::vector<std::string>{path.string() + " generated!"});
  const Bytes first = FileBytes(path);
  ASSERT_EQ(first.size(), 1536u);
  EXPECT_EQ(first[0], 61);
  EXPECT_EQ(first[1024 + 16 + 2], 0x5A);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), session->image.begin()));
  // Every byte no page carries is what Read brought.
  const ParameterImage area = ControllerArea();
  // Bytes from 1280 on and 484 to 506 are carried by no page, so they must match the controller's
  // area.
  EXPECT_TRUE(std::equal(first.begin() + 1280, first.end(), area.begin() + 1280));
  EXPECT_TRUE(std::equal(first.begin() + 484, first.begin() + 507, area.begin() + 484));

  ASSERT_TRUE(ops->SaveParameter().ok());
  EXPECT_EQ(FileBytes(path), first);
  EXPECT_TRUE(sim.transcript.empty());  // no device traffic
  EXPECT_EQ(Row(), kAllEnabled);
}

TEST_F(ParameterFileOperationsTest, AShortFileLoadsWithZerosAfterIt) {
  // Each byte is i % 200 + 1, so byte 0 is 1 and byte 64, shown in Edit179, is 65; the bank at
  // 1024 lies past the file's end, so every cell reads 00.
  Bytes bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 200 + 1);
  form.nextPick = WriteFile("short.par", bytes);
  SetRow(kReadAlone);
  ASSERT_TRUE(ops->LoadParameter().ok());
  // The open dialog is asked for .PAR files first and any file second.
  EXPECT_EQ(form.filtersAsked, std::vector<std::string>{"*.PAR|*.PAR|*.*|*.*"});
  EXPECT_EQ(form.messages,
            std::vector<std::string>{*form.nextPick +
                                     " load!\nThe file holds 1000 bytes, not 1536: the other 536 "
                                     "bytes were taken as zero."});
  EXPECT_EQ(form.Text("Edit1"), "1");
  EXPECT_EQ(form.Text("Edit179"), std::to_string(64 % 200 + 1));
  for (int c = 1; c <= 16; ++c) {
    for (int r = 1; r <= 16; ++r) {
      ASSERT_EQ(form.Cell(c, r), "00");
    }
  }
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), session->image.begin()));
  EXPECT_TRUE(std::all_of(session->image.begin() + 1000, session->image.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(sim.transcript.empty());
  EXPECT_EQ(Row(), kAllEnabled);
}

TEST_F(ParameterFileOperationsTest, LoadNamesTheFileAndWhatBecameOfAnotherLength) {
  struct Case {
    size_t size;
    std::string note;
  };
  // An exact 1536-byte file loads with no note; 2000 bytes load the first 1536 and report the 464
  // ignored.
  for (const Case& c :
       {Case{1536, ""}, Case{2000,
                             "\nThe file holds 2000 bytes, not 1536: the 464 bytes after the "
                             "first 1536 were ignored."}}) {
    form.messages.clear();
    const std::string path = WriteFile("p" + std::to_string(c.size) + ".par", Bytes(c.size, 7));
    ASSERT_TRUE(ops->LoadParameterFrom(path).ok());
    EXPECT_EQ(form.messages, std::vector<std::string>{path + " load!" + c.note});
    EXPECT_EQ(form.Text("Edit1"), "7");
  }
}

// Whatever the view, a loaded file saves back byte for byte: the pages are a view over it.
TEST_F(ParameterFileOperationsTest, LoadThenSaveKeepsEveryByteOfTheFile) {
  for (View view : {View::kEngineering, View::kCompact, View::kStandard}) {
    Use(view);
    // A seed per view gives each view its own random image.
    std::mt19937 random(static_cast<uint32_t>(view) + 11);
    ParameterImage image{};
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    for (const CatalogueEntry& entry : Catalogue()) {
      // Flag bytes are cut to bit 0 so each holds a value its check box can show and save back
      // unchanged.
      if (entry.type == ValueType::kFlag) image[entry.offset] &= 1;
    }
    image[472] &= 1;  // mode bit alone: no display code is pending
    const std::string source = WriteFile("in.par", Bytes(image.begin(), image.end()));
    ASSERT_TRUE(ops->LoadParameterFrom(source).ok());
    ASSERT_TRUE(ops->SaveParameter().ok());
    const Bytes saved = FileBytes(dir / "zantor_touch_para.par");
    EXPECT_EQ(saved, Bytes(image.begin(), image.end())) << static_cast<int>(view);
  }
}

TEST_F(ParameterFileOperationsTest, CancelledOrFailedLoadChangesNothing) {
  ReadFirst();
  const auto texts = form.texts;
  const auto cells = form.cells;
  const ParameterImage image = session->image;

  // An empty pick is a cancelled dialog: success with no message and nothing changed.
  form.nextPick = std::nullopt;
  EXPECT_TRUE(ops->LoadParameter().ok());
  EXPECT_TRUE(form.messages.empty());

  // A file that cannot be opened yields kFile and one message starting "Open file failed" and
  // naming the file.
  form.nextPick = (dir / "missing.par").string();
  const Status missing = ops->LoadParameter();
  EXPECT_EQ(missing.kind(), ErrorKind::kFile);
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_EQ(form.messages[0].rfind("Open file failed\n", 0), 0u) << form.messages[0];
  EXPECT_NE(form.messages[0].find("missing.par"), std::string::npos);

  EXPECT_EQ(form.texts, texts);
  EXPECT_EQ(form.cells, cells);
  EXPECT_EQ(session->image, image);
  EXPECT_EQ(Row(), kAllEnabled);
}

TEST_F(ParameterFileOperationsTest, SaveFailuresSayWhyAndLeaveNoFile) {
  ReadFirst();
  const std::string nowhere = (dir / "gone" / "p.par").string();
  // A path in a folder that does not exist yields kFile, and the message holds the path and the
  // system's reason.
  const Status result = ops->SaveParameterTo(nowhere);
  EXPECT_EQ(result.kind(), ErrorKind::kFile);
  ASSERT_EQ(form.messages.size(), 1u);
  EXPECT_NE(form.messages[0].find(nowhere), std::string::npos);
  EXPECT_NE(form.messages[0].find("No such file or directory"), std::string::npos);
  EXPECT_EQ(Row(), kAllEnabled);

  form.messages.clear();
  const ParameterImage image = session->image;
  // An empty cell parses as "0x" and fails, so Save stops with kBadInput before any file exists
  // and the image stays.
  form.SetCell(1, 1, "");
  EXPECT_EQ(ops->SaveParameter().kind(), ErrorKind::kBadInput);
  EXPECT_EQ(form.messages, std::vector<std::string>{"'0x' is not a valid integer value"});
  EXPECT_FALSE(fs::exists(dir / "zantor_touch_para.par"));
  EXPECT_EQ(session->image, image);
  EXPECT_EQ(Row(), kAllEnabled);
}

}  // namespace
}  // namespace touch

namespace touch {
namespace {

// Whatever erases or rewrites the stored parameters saves them first, as they stood.
TEST_F(OperationsTest, SetEraseAndDefaultEachLeaveABackupOfTheAreaBeforeThem) {
  // Each case is a name for the trace and a member pointer to the operation, called through
  // ((*ops).*write)().
  const std::pair<const char*, Status (ParameterOperations::*)()> writes[] = {
      {"Set", &ParameterOperations::SetParameter},
      {"Erase", &ParameterOperations::EraseParameter},
      {"Default", &ParameterOperations::DefaultParameter},
  };
  uint8_t mark = 1;
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    ReadFirst();
    // mark runs 2, 3, 4, changing the controller after the Read so the backup must hold the
    // controller's bytes, not the session's.
    sim.ram()[0x7000 + 3] = ++mark;  // changed since the Read: the backup must hold this
    form.confirmAnswer = true;       // Set: write the pages over it all the same
    const ParameterImage before = ControllerArea();
    const size_t count = ListBackups(backups).size();
    ASSERT_TRUE(((*ops).*write)().ok());
    EXPECT_EQ(ListBackups(backups).size(), count + 1);
    EXPECT_EQ(NewestBackup(), before);
    // lastBackup names the file just listed as newest.
    EXPECT_EQ(ops->lastBackup(), ListBackups(backups).back().path);
  }
}

// Without a backup the user decides, and No (the default) sends nothing that writes.
TEST_F(OperationsTest, WithoutABackupSetAsksWriteAnywayAndNoSendsNothing) {
  ReadFirst();
  // A plain file where the backup folder should be makes the backup fail.
  std::ofstream(backups) << "a file where the folder should be";
  form.SetText("Edit1", "99");

  // With no backup and the default answer, Set returns kDeclined, asks one question naming the
  // folder, and sends only the backup's read.
  const Status declined = ops->SetParameter();
  EXPECT_EQ(declined.kind(), ErrorKind::kDeclined);
  ASSERT_EQ(form.questions.size(), 1u);
  EXPECT_NE(form.questions[0].find(backups.string()), std::string::npos) << form.questions[0];
  EXPECT_NE(form.questions[0].find("Write anyway?"), std::string::npos);
  EXPECT_EQ(Commands(), ReadSequence(0x7000, 48, 36));  // the read for the backup, nothing else
  EXPECT_EQ(form.messages, std::vector<std::string>{"Nothing was written to the controller."});
  EXPECT_EQ(Row(), kAllEnabled);

  sim.ClearTranscript();
  // Answering yes writes the pages, and lastBackup stays empty since no backup was made.
  form.confirmAnswer = true;
  ASSERT_TRUE(ops->SetParameter().ok());
  EXPECT_EQ(sim.ram()[0x7000], 99);
  EXPECT_EQ(ops->lastBackup(), "");
}

}  // namespace
}  // namespace touch
