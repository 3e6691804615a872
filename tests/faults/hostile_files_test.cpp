// Files that are missing, empty, a directory, unreadable or huge, in every place the program
// reads one: a clear error (or the documented fallback), bounded time, and nothing changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "fault_rig.h"
#include "firmware/firmware_copy.h"
#include "firmware/image_builder.h"
#include "settings/settings_file.h"
#include "support/unprivileged.h"

namespace touch {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Pattern;
using test::ReadFile;
using test::WriteFile;

enum class Hostile { kMissing, kEmpty, kDirectory, kUnreadable, kHuge };

constexpr off_t kHugeBytes = off_t{100} << 20;  // sparse: costs no disk

std::string HostileName(const ::testing::TestParamInfo<Hostile>& info) {
  switch (info.param) {
    case Hostile::kMissing:
      return "Missing";
    case Hostile::kEmpty:
      return "Empty";
    case Hostile::kDirectory:
      return "Directory";
    case Hostile::kUnreadable:
      return "Unreadable";
    case Hostile::kHuge:
      return "Huge100MiB";
  }
  return "Unknown";
}

// Puts the hostile thing at path; usable stands for what a good file of this kind holds
// (the unreadable file holds it, so only the permission is wrong).
void Make(Hostile kind, const std::string& path, const std::vector<uint8_t>& usable) {
  switch (kind) {
    case Hostile::kMissing:
      break;
    case Hostile::kEmpty:
      WriteFile(path, {});
      break;
    case Hostile::kDirectory:
      fs::create_directory(path);
      break;
    case Hostile::kUnreadable:
      WriteFile(path, usable);
      ::chmod(path.c_str(), 0);
      break;
    case Hostile::kHuge: {
      const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::ftruncate(fd, kHugeBytes), 0);
      ::close(fd);
      break;
    }
  }
}

// Root reads a file whatever its permissions say: a case with an unreadable file runs as the
// user nobody (in a child, when we are root), in its scratch folder handed over to nobody.
void RunWherePermissionsHold(Hostile kind, const fs::path& folder,
                             const std::function<void()>& body) {
  if (kind != Hostile::kUnreadable) {
    body();
    return;
  }
  test::HandToOrdinaryUser(folder);
  test::AsOrdinaryUser(body);
}

// What is at path, for comparing before and after: its kind, size and (when small) bytes.
struct Fingerprint {
  bool exists = false;
  bool directory = false;
  uintmax_t size = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint Print(const std::string& path) {
  Fingerprint f;
  std::error_code ec;
  f.exists = fs::exists(path, ec);
  f.directory = fs::is_directory(path, ec);
  if (f.exists && !f.directory) {
    f.size = fs::file_size(path, ec);
    if (f.size < (1u << 20)) {
      ::chmod(path.c_str(), 0600);  // the test's own look; the mode is put back below
      f.bytes = ReadFile(path);
    }
  }
  return f;
}

class HostileFile : public ::testing::TestWithParam<Hostile> {
 protected:
  test::TempDir dir;
  std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
  void ExpectQuick() {
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s) << "a huge file is not read whole";
  }
};

// --- The settings file: no error channel by design; a file that cannot be used reads as
// every default, and writing back never replaces a file it could not read.

using SettingsFile = HostileFile;

TEST_P(SettingsFile, ReadsAsTheDefaultsAndIsNeverRewritten) {
  RunWherePermissionsHold(GetParam(), dir.path(), [&] {
    const std::string path = dir / kSettingsFileName;
    Make(GetParam(), path, {'[', 'G', 'E', 'N', 'E', 'R', 'A', 'L', ']', '\n'});
    const GeneralSettings defaults = LoadSettings(dir / "absent.ini");

    const GeneralSettings read = LoadSettings(path);
    EXPECT_EQ(read.userType, defaults.userType);
    EXPECT_EQ(read.vendorId, defaults.vendorId);
    EXPECT_EQ(read.productId, defaults.productId);
    EXPECT_EQ(read.defaultSensitivity, defaults.defaultSensitivity);
    EXPECT_EQ(read.defaultInitialContact, defaults.defaultInitialContact);

    const Fingerprint before = Print(path);
    if (GetParam() == Hostile::kUnreadable) ::chmod(path.c_str(), 0);
    ShellFlags flags;
    flags.flipX = 1;
    flags.demoMode = 0;
    UpdateIni(path, flags);
    WriteIc(path, '5');
    ExpectQuick();
    switch (GetParam()) {
      case Hostile::kMissing:
      case Hostile::kEmpty:
        // Nothing to lose: the flags are written into a new file.
        EXPECT_EQ(LoadSettings(path).userType, defaults.userType);
        EXPECT_GT(Print(path).size, 0u);
        break;
      default:
        EXPECT_EQ(Print(path), before) << "a settings file that could not be read was replaced";
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFile,
                         ::testing::Values(Hostile::kMissing, Hostile::kEmpty, Hostile::kDirectory,
                                           Hostile::kUnreadable, Hostile::kHuge),
                         HostileName);

// --- Load parameter file: refused with "Open file failed" and the reason; pages, grid and
// shared image kept. A file a little longer than the image loads its first 1536 bytes; one of
// a hundred megabytes is not a parameter file and is refused too, without being read.

using ParameterFile = HostileFile;

TEST_P(ParameterFile, LoadIsRefusedWithAReasonAndThePagesKept) {
  RunWherePermissionsHold(GetParam(), dir.path(), [&] {
    test::FaultRig rig;
    rig.Prepare();
    const std::string path = dir / "bad.par";
    Make(GetParam(), path, Pattern(kImageSize, 3));
    const auto texts = rig.form.texts;
    const auto cells = rig.form.cells;
    const ParameterImage image = rig.session.image;

    const Status result = rig.ops.LoadParameterFrom(path);
    ExpectQuick();
    EXPECT_EQ(result.kind(), ErrorKind::kFile);
    ASSERT_EQ(rig.form.messages.size(), 1u);
    EXPECT_TRUE(rig.form.messages[0].starts_with("Open file failed\n")) << rig.form.messages[0];
    EXPECT_NE(rig.form.messages[0].find(path), std::string::npos) << "names the file";
    EXPECT_EQ(rig.form.texts, texts);
    EXPECT_EQ(rig.form.cells, cells);
    EXPECT_EQ(rig.session.image, image);
    EXPECT_TRUE(rig.form.Enabled("ButLoad"));
  });
}

INSTANTIATE_TEST_SUITE_P(Files, ParameterFile,
                         ::testing::Values(Hostile::kMissing, Hostile::kEmpty, Hostile::kDirectory,
                                           Hostile::kUnreadable, Hostile::kHuge),
                         HostileName);

// --- Generate firmware image: either input unusable names that input and writes nothing;
// an existing firmware.bin stays as it was. Inputs a little longer than their place are cut
// (the program at 32768 bytes, the parameters at 1536); huge ones are refused unread.

struct GenerateCase {
  bool program;  // which input is hostile
  Hostile kind;
};

class GenerateInputs : public ::testing::TestWithParam<GenerateCase> {
 protected:
  test::TempDir dir;
};

TEST_P(GenerateInputs, AnUnusableInputIsNamedAndNothingIsWritten) {
  const GenerateCase c = GetParam();
  RunWherePermissionsHold(c.kind, dir.path(), [&] {
    const auto began = std::chrono::steady_clock::now();
    const std::string program = dir / "main.FW";
    const std::string parameters = dir / "para.par";
    const std::string output = dir / "firmware.bin";
    const auto good = [&](bool isProgram) {
      return isProgram ? Pattern(0x6000, 1) : Pattern(kImageParameterLength, 2);
    };
    Make(c.kind, c.program ? program : parameters, good(c.program));
    WriteFile(c.program ? parameters : program, good(!c.program));
    const std::vector<uint8_t> previous = Pattern(100, 7);
    WriteFile(output, previous);

    const Status r = GenerateFirmwareFile(program, parameters, output);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error().path, c.program ? program : parameters) << "the input is named";
    EXPECT_EQ(ReadFile(output), previous) << "the old image was touched";
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "main.FW" || name == "para.par" || name == "firmware.bin")
          << "left behind: " << name;
    }
  });
}

std::string GenerateName(const ::testing::TestParamInfo<GenerateCase>& info) {
  return std::string(info.param.program ? "Program" : "Parameters") +
         HostileName({info.param.kind, info.index});
}

INSTANTIATE_TEST_SUITE_P(
    Files, GenerateInputs,
    ::testing::Values(GenerateCase{true, Hostile::kMissing}, GenerateCase{true, Hostile::kEmpty},
                      GenerateCase{true, Hostile::kDirectory},
                      GenerateCase{true, Hostile::kUnreadable}, GenerateCase{true, Hostile::kHuge},
                      GenerateCase{false, Hostile::kMissing}, GenerateCase{false, Hostile::kEmpty},
                      GenerateCase{false, Hostile::kDirectory},
                      GenerateCase{false, Hostile::kUnreadable},
                      GenerateCase{false, Hostile::kHuge}),
    GenerateName);

// --- The image for the update: checked before the controller is touched; a bad one ends
// the update with its reason, the controller never leaves for its boot loader.

using UpdateImage = HostileFile;

TEST_P(UpdateImage, IsRefusedBeforeTheControllerIsTouched) {
  RunWherePermissionsHold(GetParam(), dir.path(), [&] {
    test::FaultRig rig;
    rig.Prepare();
    const std::string path = dir / "new.bin";
    Make(GetParam(), path, Pattern(sim::kFlashSize, 4));
    const auto flash = rig.sim.flash();
    rig.sim.ClearTranscript();

    const UpdateOptions options{.imagePath = path, .diskWait = 20s};
    const Result<UpdateDone> r =
        RunFirmwareUpdate(rig.link, rig.finder, rig.clock, rig.waiter, options);
    ExpectQuick();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.kind(), ErrorKind::kBadInput);
    EXPECT_EQ(r.error().path, path) << "the image is named";
    if (GetParam() == Hostile::kHuge) {
      EXPECT_EQ(r.error().size, static_cast<uint64_t>(kHugeBytes));
    }
    EXPECT_TRUE(rig.sim.transcript.empty()) << "a report went to the controller";
    EXPECT_FALSE(rig.sim.inBootLoader);
    EXPECT_EQ(rig.sim.flash(), flash);
    EXPECT_EQ(rig.waiter.total, 0ms);
  });
}

INSTANTIATE_TEST_SUITE_P(Files, UpdateImage,
                         ::testing::Values(Hostile::kMissing, Hostile::kEmpty, Hostile::kDirectory,
                                           Hostile::kUnreadable, Hostile::kHuge),
                         HostileName);

}  // namespace
}  // namespace touch
