// Restore brings back every byte the controller lets us write and names each it could not.
#include "ops/restore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "device/sim/simulated_controller.h"

namespace touch {
namespace {

// Each test gets a fresh simulator, with a link over it and a waiter that counts the restore's
// pauses.
class RestoreTest : public testing::Test {
 protected:
  // Copies the parameter area out of the simulator's flash, not out of its RAM.
  ParameterImage Area() {
    ParameterImage area;
    std::copy_n(sim.flash().begin() + kParameterArea, area.size(), area.begin());
    return area;
  }
  // Another process reading the flash afterwards: what was burnt, not what is in RAM.
  ParameterImage AreaAfterRestart() {
    // Reloading the simulator from its own flash leaves only what was burnt, and that is then
    // copied.
    sim.LoadFlash(sim.flash());
    return Area();
  }
  // saved.par is the name that mismatch messages give the wanted image. backup is the path that an
  // error after Erase names, b.par unless a case passes another.
  Status Restore(const ParameterImage& wanted, const std::string& backup = "b.par") {
    return RestoreArea(ControllerService(link), wanted, "saved.par", backup, waiter);
  }

  sim::SimulatedController sim;
  DeviceLink link{sim};
  RecordingWaiter waiter;
};

TEST_F(RestoreTest, TheSetBlockAndTheRegisterBankComeBackByteForByte) {
  ParameterImage wanted = Area();
  // Bytes 7 and 511 lie in the set block 0..511. 1024 plus a register number indexes the bank's
  // copy of that register, so 1279 = 1024 + 0xFF is the byte that register 17F maps onto.
  wanted[7] ^= 0x11;
  wanted[511] ^= 0x22;
  wanted[1024 + 0x1A] = 0x3C;  // register 1A
  wanted[1279] = 0x99;         // register 17F
  sim.ClearTranscript();
  const Status restored = Restore(wanted);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(AreaAfterRestart(), wanted);
  EXPECT_EQ(sim.erases, 1);
  EXPECT_EQ(sim.burns, 1);
  EXPECT_EQ(waiter.count, 1) << "the settle time after Set";
  // Only the two registers that differed are written, each after its own Set Pointer.
  int registerWrites = 0;
  for (const auto& e : sim.transcript) {
    if (e.out && e.bytes.size() > 4 && e.bytes[2] == 0x92 && e.bytes[3] == 1) ++registerWrites;
  }
  EXPECT_EQ(registerWrites, 2);
}

TEST_F(RestoreTest, BytesTheControllerCannotTakeAreNamedEachAndFail) {
  ParameterImage wanted = Area();
  // Byte 522 (0x20A) lies between the set block and the bank at 1024, and byte 1300 lies past the
  // bank's last byte 1279, so neither can be written. The register byte at 1050 = 1024 + 0x1A can
  // be written.
  wanted[522] = 0xAB;
  wanted[1300] = 0x01;
  wanted[1024 + 0x1A] = 0x3C;
  const Status restored = Restore(wanted);
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.kind(), ErrorKind::kMismatch);
  const std::string& says = restored.message();
  EXPECT_NE(says.find("2 bytes other than saved.par"), std::string::npos) << says;
  EXPECT_NE(says.find("byte 522 (0x20A) is "), std::string::npos) << says;
  EXPECT_NE(says.find(", not AB"), std::string::npos) << says;
  EXPECT_NE(says.find("byte 1300 (0x514)"), std::string::npos) << says;
  EXPECT_EQ(says.find("byte 1050"), std::string::npos) << "the register came back: " << says;
  // The message also says which bytes the controller lets a restore write.
  EXPECT_NE(says.find("only bytes 0 to 511 and the register bank"), std::string::npos) << says;
  EXPECT_EQ(AreaAfterRestart()[1024 + 0x1A], 0x3C);
}

TEST_F(RestoreTest, AStepAfterEraseThatFailsNamesTheBackup) {
  const struct {
    const char* name;
    int failAfter;  // reports after the Erase
    ErrorKind kind;
    ErrorDetail detail;
    const char* path;  // the backup the error names
  } cases[] = {
      {"no controller", -1, ErrorKind::kNoDevice, ErrorDetail::kNone, ""},
      {"Set fails", 2, ErrorKind::kTransfer, ErrorDetail::kMayBeErased, "b.par"},
  };
  for (const auto& c : cases) {
    // Each case starts from cleared faults. A failAfter of -1 stands for a controller that is not
    // there at all.
    sim.faults = {};
    sim.faults.absent = c.failAfter < 0;
    // The first failing report falls failAfter reports after the Erase, counted from the current
    // transfer count.
    if (c.failAfter >= 0) sim.faults.failFromReport = sim.transfers + 1 + c.failAfter;
    const Status restored = Restore(ParameterImage{});
    ASSERT_FALSE(restored.ok()) << c.name;
    EXPECT_EQ(restored.kind(), c.kind) << c.name;
    EXPECT_EQ(restored.error().detail, c.detail) << c.name;
    // An absent controller fails before Erase, so no backup is named. A failure after Erase names
    // b.par and carries kMayBeErased.
    EXPECT_EQ(restored.error().path, c.path) << c.name;
  }
}

TEST(DifferencesText, ListsTheFirstAndCountsTheRest) {
  std::vector<ByteDifference> many;
  // Five differences at offsets 0..4, each meant to be 0xAB and holding 0. With a limit of 2, the
  // first two are spelled out, with three-digit hex offsets, and the other 3 are only counted.
  for (size_t i = 0; i < 5; ++i) many.push_back({i, 0xAB, 0});
  EXPECT_EQ(DifferencesText(many, 2),
            "byte 0 (0x000) is 00, not AB; byte 1 (0x001) is 00, not AB; and 3 more");
}

}  // namespace
}  // namespace touch
