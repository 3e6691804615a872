// What touchctl meets in folders it shares with other programs, other clocks and other people:
// backups dated years ahead, a named pipe or a folder where a record should be, a link
// another user planted, and the support bundle run by root in /tmp.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/unprivileged.h"
#include "touchctl_rig.h"

namespace {

using namespace touchctl_rig;
using Json = nlohmann::json;

constexpr size_t kAreaBytes = 1536;

unsigned Mode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The uid of a user other than us whose link the kernel's rule would not follow; 0 when we
// may not give a link away (not root).
uid_t OtherUser() {
  if (::geteuid() != 0) return 0;
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

class Planted : public Touchctl {
 protected:
  fs::path records() const { return backups().string() + ".records"; }

  // Backups by name, not the records beside them.
  std::vector<std::string> BackupNames() const {
    std::vector<std::string> names;
    if (!fs::exists(backups())) return names;
    for (const auto& entry : fs::directory_iterator(backups())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // touchctl with a bound on how long it may take: a command that waits on a named pipe ends
  // with 124 instead of hanging the test.
  Outcome RunBounded(const std::string& args) {
    const std::string command =
        "cd " + Quote(dir_.string()) + " && XDG_STATE_HOME=" + Quote(state().string()) +
        " timeout 60 " + Quote(TOUCHCTL_PATH) + " " + args + " >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir_ / "out.txt"),
                   Slurp(dir_ / "err.txt")};
  }
};

// A clock that was wrong once: a hundred backups whose names and records say 2030. The backup a
// write makes now is kept and listed last; the oldest of the others goes.
TEST_F(Planted, BackupsDatedInTheFutureDoNotOutrankTheNewOne) {
  for (const bool sequenced : {false, true}) {
    SCOPED_TRACE(sequenced ? "records with a sequence" : "records from before the sequence");
    fs::remove_all(state());
    fs::remove(flash());
    fs::create_directories(backups());
    fs::create_directories(records());
    ASSERT_EQ(Run({"SIM", "read", "-o", "area.par"}).exit, 0);
    const std::string area = Slurp(dir_ / "area.par");
    for (int i = 0; i < 100; ++i) {
      char stem[64];
      std::snprintf(stem, sizeof stem, "20300101-000000-%06d_8137-3", i);
      std::ofstream(backups() / (std::string(stem) + ".par"), std::ios::binary) << area;
      Json record{{"time_us", int64_t{1893456000} * 1000000 + i},
                  {"vid", 8137},
                  {"pid", 3},
                  {"port", ""},
                  {"serial", ""},
                  {"erased", false}};
      if (sequenced) record["seq"] = i + 1;
      std::ofstream(records() / (std::string(stem) + ".json")) << record.dump();
    }
    const Outcome set = Run({"SIM", "set", "Distance_long_Limit=1234"});
    ASSERT_EQ(set.exit, 0) << set.err;
    const std::vector<std::string> names = BackupNames();
    ASSERT_EQ(names.size(), 100u);
    const std::string made = names.front();  // the only one not named 2030
    ASSERT_FALSE(made.starts_with("2030")) << "the new backup was pruned";
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("2030"); }),
              99);
    EXPECT_FALSE(fs::exists(backups() / "20300101-000000-000000_8137-3.par"))
        << "the oldest of the others goes";

    const Outcome list = Run({"backups", "--json"});
    ASSERT_EQ(list.exit, 0) << list.err;
    const Json listed = Json::parse(list.out);
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.back()["file"], (backups() / made).string());
    EXPECT_EQ(Slurp(backups() / made), area);

    // restore --latest takes the backup just made, not one from the wrong clock.
    const Outcome restore = Run({"SIM", "--dry-run", "restore", "--latest"});
    EXPECT_EQ(restore.exit, 0) << restore.err;
    EXPECT_NE(restore.out.find("Distance_long_Limit"), std::string::npos) << restore.out;
  }
}

// A named pipe or a folder named like a record or a backup is passed by and named, never
// opened: no command waits on it, and none stops "unexpectedly".
TEST_F(Planted, ANamedPipeOrFolderInTheBackupFoldersIsPassedBy) {
  ASSERT_EQ(Run({"SIM", "erase"}).exit, 0);
  ASSERT_EQ(Run({"SIM", "defaults"}).exit, 0);
  const std::vector<std::string> made = BackupNames();
  ASSERT_EQ(made.size(), 2u);
  const auto recordOf = [&](const std::string& backup) {
    return records() / (backup.substr(0, backup.size() - 4) + ".json");
  };
  fs::remove(recordOf(made[0]));
  ASSERT_EQ(::mkfifo(recordOf(made[0]).c_str(), 0600), 0);
  fs::remove(recordOf(made[1]));
  fs::create_directory(recordOf(made[1]));
  fs::create_directory(backups() / "20200101-000000-000000_8137-3.par");
  ASSERT_EQ(::mkfifo((backups() / "20200101-000000-000001_8137-3.par").c_str(), 0600), 0);

  const struct {
    const char* args;
  } commands[] = {{"backups"}, {"backups --json"}, {"--sim flash.bin set Distance_long_Limit=999"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunBounded(c.args);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err.find("unexpectedly"), std::string::npos) << run.err;
  }
  const Outcome list = RunBounded("backups");
  EXPECT_NE(list.err.find(recordOf(made[0]).string() + ": it is a named pipe"), std::string::npos)
      << list.err;
  EXPECT_NE(list.err.find(recordOf(made[1]).string() + ": it is a directory"), std::string::npos)
      << list.err;
  EXPECT_NE(list.err.find("000000_8137-3.par: it is a directory, not a backup"), std::string::npos)
      << list.err;
  EXPECT_NE(list.err.find("000001_8137-3.par: it is a named pipe, not a backup"), std::string::npos)
      << list.err;
  // Both backups are still listed, without their records.
  for (const std::string& name : made) {
    EXPECT_NE(list.out.find(name), std::string::npos) << list.out;
  }
}

// Another user's link where the state folder should lead: refused before anything is made
// private, so the folder it points to and its files keep their modes.
TEST_F(Planted, AnotherUsersLinkInTheStateFolderNarrowsNothing) {
  const uid_t other = OtherUser();
  if (other == 0) GTEST_SKIP() << "needs root, to leave a link that belongs to another user";
  const fs::path shared = dir_ / "shared";
  const fs::path victim = dir_ / "victim";
  fs::create_directories(victim / "backups");
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  ::chmod(victim.c_str(), 0755);
  ::chmod((victim / "backups").c_str(), 0755);
  std::ofstream(victim / "backups" / "notes.txt") << "mine";
  ::chmod((victim / "backups" / "notes.txt").c_str(), 0644);
  fs::create_directory_symlink(victim, shared / "touch-utility");
  ASSERT_EQ(::lchown((shared / "touch-utility").c_str(), other, other), 0);

  const std::string command =
      "cd " + Quote(dir_.string()) + " && XDG_STATE_HOME=" + Quote(shared.string()) + " " +
      Quote(TOUCHCTL_PATH) + " --sim flash.bin erase >out.txt 2>err.txt </dev/null";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Slurp(dir_ / "err.txt").find("symbolic link"), std::string::npos)
      << Slurp(dir_ / "err.txt");
  EXPECT_EQ(Mode(victim / "backups"), 0755u);
  EXPECT_EQ(Mode(victim / "backups" / "notes.txt"), 0644u);
  EXPECT_FALSE(fs::exists(victim / "backups.records"));
}

// A backup folder that is the user's own link to a folder of theirs: followed, and only the
// backups in it are made private.
TEST_F(Planted, AnOwnLinkedBackupFolderKeepsItsOtherFilesAsTheyWere) {
  const fs::path elsewhere = dir_ / "kept";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "notes.txt") << "shared with the team";
  ::chmod((elsewhere / "notes.txt").c_str(), 0644);
  fs::create_directories(backups().parent_path());
  fs::create_directory_symlink(elsewhere, backups());

  const Outcome erase = Run({"SIM", "erase"});
  ASSERT_EQ(erase.exit, 0) << erase.err;
  EXPECT_EQ(Mode(elsewhere / "notes.txt"), 0644u);
  size_t made = 0;
  for (const auto& entry : fs::directory_iterator(elsewhere)) {
    if (entry.path().extension() != ".par") continue;
    EXPECT_EQ(Mode(entry.path()), 0600u) << entry.path();
    ++made;
  }
  EXPECT_EQ(made, 1u);
}

// --sim through another user's link in /tmp: refused before the simulator reads it.
TEST_F(Planted, ASimulatedFlashBehindAnotherUsersLinkIsRefused) {
  const uid_t other = OtherUser();
  if (other == 0) GTEST_SKIP() << "needs root, to leave a link that belongs to another user";
  ASSERT_EQ(Run({"SIM", "read", "-o", "area.par"}).exit, 0);
  const std::string flashBefore = Flash();
  ::chmod(dir_.c_str(), 01777);
  fs::create_symlink(flash(), dir_ / "planted.bin");
  ASSERT_EQ(::lchown((dir_ / "planted.bin").c_str(), other, other), 0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"read", "-o", "x.par"}, {"erase"}}) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args{"--sim", (dir_ / "planted.bin").string()};
    args.insert(args.end(), command.begin(), command.end());
    const Outcome run = Run(args);
    EXPECT_EQ(run.exit, 2) << run.err;
    EXPECT_NE(run.err.find("symbolic link that another user left"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Flash(), flashBefore);
}

class Bundle : public Planted {
 protected:
  // Unpacks the archive into dir_/unpacked and answers every file's text.
  std::string Unpacked(const std::string& archive) {
    const std::string unpack = "cd " + Quote(dir_.string()) +
                               " && rm -rf unpacked && mkdir unpacked && tar -xzf " +
                               Quote(archive) + " -C unpacked";
    EXPECT_EQ(std::system(unpack.c_str()), 0);
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "unpacked")) {
      if (entry.is_regular_file()) all += Slurp(entry.path());
    }
    return all;
  }
};

// Root gathering a bundle in /tmp with another user's VELPara.ini link there: the link's
// target is not read, the part says why, and the archive is for root's eyes only.
TEST_F(Bundle, APlantedSettingsLinkIsNotFollowedAndTheArchiveIsPrivate) {
  const uid_t other = OtherUser();
  if (other == 0) GTEST_SKIP() << "needs root, to leave a link that belongs to another user";
  const fs::path secret = dir_.string() + ".secret";
  std::ofstream(secret) << "[General]\nsecret=TOP-SECRET-LINE\n";
  ::chmod(secret.c_str(), 0600);
  ::chmod(dir_.c_str(), 01777);
  fs::create_symlink(secret, dir_ / "VELPara.ini");
  ASSERT_EQ(::lchown((dir_ / "VELPara.ini").c_str(), other, other), 0);

  const std::string command = "cd " + Quote(dir_.string()) +
                              " && umask 022 && XDG_STATE_HOME=" + Quote(state().string()) + " " +
                              Quote(TOUCHCTL_PATH) + " --sim " + Quote(flash().string()) +
                              " support-bundle -o bundle.tar.gz >out.txt 2>err.txt </dev/null";
  const int status = std::system(command.c_str());
  fs::remove(secret);
  ASSERT_EQ(WEXITSTATUS(status), 0) << Slurp(dir_ / "err.txt");
  EXPECT_EQ(Mode(dir_ / "bundle.tar.gz"), 0600u);
  EXPECT_EQ(Unpacked("bundle.tar.gz").find("TOP-SECRET-LINE"), std::string::npos);
  const Json index = Json::parse(Slurp(dir_ / "unpacked" / "touch-support" / "index.json"));
  bool said = false;
  for (const Json& part : index["parts"]) {
    if (part["file"] != "settings") continue;
    EXPECT_FALSE(part["included"].get<bool>());
    EXPECT_NE(part["why"].get<std::string>().find("symbolic link"), std::string::npos) << part;
    said = true;
  }
  EXPECT_TRUE(said) << index.dump();
}

// The archive is 0600 whoever runs it; a stricter umask still wins. Run by an ordinary user,
// whom the umask binds in the staging folders too (root may write into a folder made 0500).
TEST_F(Bundle, TheArchiveIsPrivateUnlessTheUmaskIsStricter) {
  touch::test::HandToOrdinaryUser(dir_.string());
  touch::test::AsOrdinaryUser([&] {
    for (const auto& [umask, mode] :
         {std::pair{"022", 0600u}, {"000", 0600u}, {"077", 0600u}, {"277", 0400u}}) {
      SCOPED_TRACE(umask);
      fs::remove(dir_ / "b.tar.gz");
      const std::string command = "cd " + Quote(dir_.string()) + " && umask " + umask +
                                  " && XDG_STATE_HOME=" + Quote(state().string()) + " " +
                                  Quote(TOUCHCTL_PATH) + " --sim " + Quote(flash().string()) +
                                  " support-bundle -o b.tar.gz >/dev/null 2>&1 </dev/null";
      ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
      EXPECT_EQ(Mode(dir_ / "b.tar.gz"), mode);
    }
  });
}

// With two controllers, --device chooses the one the bundle describes.
TEST_F(Bundle, DeviceChoosesTheUnitTheBundleDescribes) {
  const std::vector<std::string> two{"--sim", (dir_ / "panels/").string(), "--sim-devices",
                                     "8137:3,8137:3:PANEL-B"};
  const auto with = [&](std::vector<std::string> args) {
    std::vector<std::string> all = two;
    all.insert(all.end(), args.begin(), args.end());
    return all;
  };
  ASSERT_EQ(Run(with({"--device", "PANEL-B", "set", "Distance_long_Limit=777"})).exit, 0);
  for (const auto& [device, limit] : {std::pair{"sim-1", "300"}, {"PANEL-B", "777"}}) {
    SCOPED_TRACE(device);
    const Outcome bundle = Run(with({"--device", device, "support-bundle", "-o", "b.tar.gz"}));
    ASSERT_EQ(bundle.exit, 0) << bundle.err;
    Unpacked("b.tar.gz");
    const Json parameters =
        Json::parse(Slurp(dir_ / "unpacked" / "touch-support" / "parameters.json"));
    EXPECT_EQ(parameters.dump().find("\"Distance_long_Limit\":" + std::string(limit)) !=
                  std::string::npos,
              true)
        << parameters.dump().substr(0, 400);
    EXPECT_NE(Slurp(dir_ / "unpacked" / "touch-support" / "device.txt").find(device),
              std::string::npos);
  }
}

// Gathered from a recording: the bundle is made, and the command says so with exit 0.
TEST_F(Bundle, FromARecordingExitsZero) {
  ASSERT_EQ(Run({"SIM", "--record", "r.json", "detect"}).exit, 0);
  const Outcome bundle = Run({"--replay", "r.json", "support-bundle", "-o", "b.tar.gz"});
  EXPECT_EQ(bundle.exit, 0) << bundle.out << bundle.err;
  EXPECT_TRUE(fs::exists(dir_ / "b.tar.gz"));
}

}  // namespace
