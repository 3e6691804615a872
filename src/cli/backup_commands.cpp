// backups and restore, and the backup step the destructive commands share.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/backup_step.h"
#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/parameter_input.h"
#include "cli/write_outcome.h"
#include "common/ascii.h"
#include "device/identity.h"
#include "device/result_codes.h"
#include "model/image_layout.h"
#include "model/parameter_file.h"
#include "ops/backups.h"
#include "ops/restore.h"
#include "ops/write_plan.h"

namespace touch::cli {

// The request's take is cleared by --no-backup, and its area carries alreadyRead so a caller that
// has just read the parameters does not have them read a second time; any failure is handed to
// ctx.FailWith before the path is read.
std::string BackUpFirst(CliContext& ctx, const ParameterImage* alreadyRead) {
  BackupRequest request;
  request.take = !ctx.options.noBackup;
  request.area = alreadyRead;
  Result<std::string> saved = BackUpParameters(ctx.session(), request, ctx.sink());
  if (!saved) ctx.FailWith(saved.error());
  return *saved;
}

namespace {

// Filled by CLI11 from the FILE argument and the --latest, --pad and --from-other flags that
// AddBackupCommands registers.
struct RestoreOptions {
  std::string file;
  bool latest = false;
  bool pad = false;
  bool fromOther = false;
};

// The newest backup restore --latest may write to the controller the command talks to: one
// recorded from it (or, for backups made before records were kept, one of its ids), not of an
// erased area, and of its model unless fromOther.
std::string LatestBackupOf(CliContext& ctx, const std::vector<BackupEntry>& entries,
                           bool fromOther) {
  // The identity is read while the link is held, and the hold ends at the closing brace, before
  // the backup list is scanned.
  ControllerIdentity unit;
  {
    const auto hold = ctx.HoldLink();
    unit = ctx.link().device().OpenedIdentity();
  }
  size_t erased = 0;
  size_t otherModel = 0;
  // The list runs oldest first, so walking it backwards returns the newest backup that passes. The
  // checks run in order (this unit, then not erased, then same ids), so the erased and other-model
  // counts only ever count backups of this unit.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const bool sameIds = it->vendorId == unit.vendorId && it->productId == unit.productId;
    if (!BackupOfUnit(*it, unit)) continue;
    if (it->erased) {
      ++erased;
      continue;
    }
    if (!sameIds && !fromOther) {
      ++otherModel;
      continue;
    }
    return it->path;
  }
  std::string why = "There is no backup of " + UnitName(unit) + " (" +
                    std::to_string(unit.vendorId) + ":" + std::to_string(unit.productId) +
                    ") to restore";
  // The other-model advice wins over the erased count. For example, if the newest backup of the
  // unit is erased and the one before has other ids, erased is 1 and otherModel is 1, and only the
  // --from-other advice is given.
  if (otherModel > 0) {
    why += " of its model: " + std::to_string(otherModel) +
           " came from another model at its place; give --from-other to take the newest of "
           "them, or give the file";
  } else {
    if (erased > 0) why += " (" + std::to_string(erased) + " of an erased area passed by)";
    why += ": give the parameter file to restore (touchctl backups lists them)";
  }
  BadInput(why + "; nothing was sent.");
}

// Picks the file (given, or the newest usable backup), loads and checks it, then hands the write
// to RestoreBackup and reports one of four outcomes: unchanged, dry run, whole file, or padded
// file.
int Restore(CliContext& ctx, const RestoreOptions& options) {
  std::string path = options.file;
  // One of them, checked here: a count of options would count --pad and --from-other too.
  if (path.empty() && !options.latest) {
    BadInput("restore needs a FILE or --latest: see 'touchctl restore --help'.");
  }
  if (options.latest) {
    // Read from the default backup folder; an unreadable folder goes through CheckStatus, and an
    // empty list is refused before the controller is opened.
    const Result<std::vector<BackupEntry>> listed = ReadBackupList();
    CheckStatus(listed.ok() ? Status{} : Status{listed.error()});
    const std::vector<BackupEntry>& entries = *listed;
    if (entries.empty()) {
      BadInput("There is no backup in " + BackupFolder().string() +
               ": give the parameter file to restore.");
    }
    path = LatestBackupOf(ctx, entries, options.fromOther);
  }
  // ReadParameterSetOrRefuse overwrites source and fills loaded, whose padded and fileBytes decide
  // the message at the end.
  ParameterSource source = ParameterSource::kParameterFile;
  LoadedSet loaded;
  const ParameterImage image = ReadParameterSetOrRefuse(
      path, {.pad = options.pad},
      "give a backup listed by touchctl backups, or a .par file; nothing was sent", &source,
      &loaded);
  // A firmware image loads but is not a parameter set, so it is refused here, before the link is
  // held.
  if (source == ParameterSource::kFirmwareImage) {
    BadInput("'" + path + "' is a firmware image, not a parameter file of " +
             std::to_string(kImageSize) +
             " bytes: give a backup listed by touchctl backups; nothing was sent.");
  }
  // The link is held here first, so a controller that cannot be opened is told in the
  // command line's words; the restore itself is the job the window's Restore runs too.
  const auto hold = ctx.HoldLink();
  RestoreRequest request;
  request.wanted = image;
  request.source = path;
  request.backup.take = !ctx.options.noBackup;
  request.mode = {.ifChanged = ctx.options.ifChanged, .dryRun = ctx.options.dryRun};
  // own is the number of bytes the file really supplied. A padded file counts only its own length,
  // while any other file counts as the whole image.
  const size_t own = loaded.padded ? loaded.fileBytes : kImageSize;
  request.fileBytes = own;
  const Result<Restored> restored = RestoreBackup(ctx.session(), request, ctx.sink());
  if (!restored) ctx.FailWith(restored.error());
  if (restored->unchanged) {
    std::cout << ControllerNamed(ctx) << " already holds it; nothing was written.\n";
    return kExitOk;
  }
  if (restored->dryRun) {
    PrintDryRun(restored->held, restored->meant, restored->plannedReports, View::kEngineering);
    return kExitOk;
  }
  if (!loaded.padded) {
    std::cout << "Restored " << path << " and burnt it; the controller holds it byte for byte.\n";
    return kExitOk;
  }
  // kept is the first byte left as the controller holds it. A file shorter than kParameterSetBytes
  // is zero-filled up to it, so kept is kParameterSetBytes; a longer file stops at its own length,
  // so kept is own.
  const size_t kept = std::max(own, kParameterSetBytes);
  // True when the untouched range starts before the end of the register bank, so the message
  // mentions that the bank is among the bytes left alone.
  const bool bank = kept < touch::image::kBankOffset + touch::image::kBankBytes;
  std::cout << "Restored " << path << " and burnt it: the file holds " << own << " of "
            << kImageSize << " bytes. ";
  if (own < kParameterSetBytes) {
    std::cout << "Bytes " << own << " to " << kParameterSetBytes - 1
              << " were written as zeros (--pad); bytes ";
  } else {
    std::cout << "Bytes ";
  }
  std::cout << kept << " to " << kImageSize - 1 << (bank ? " (the register bank's among them)" : "")
            << " were left as the controller holds them. The controller holds every other byte "
               "as the file has it.\n";
  return kExitOk;
}

// What the listing passed by, on stderr: a name that looks like a backup or a record but is no
// regular file is never opened.
void SayLeftOut(const std::vector<std::string>& leftOut) {
  // Each line goes through EscapeControls, so control characters in a file name are not written
  // raw to the terminal.
  for (const std::string& line : leftOut) {
    std::cerr << "touchctl: " << EscapeControls(line) << ".\n";
  }
}

// Writes plain text or JSON on stdout. In text mode an empty list is reported only on stderr, so
// stdout stays empty.
int List(bool json) {
  std::vector<std::string> leftOut;
  const Result<std::vector<BackupEntry>> listed = ReadBackupList(BackupFolder(), &leftOut);
  CheckStatus(listed.ok() ? Status{} : Status{listed.error()});
  const std::vector<BackupEntry>& entries = *listed;
  SayLeftOut(leftOut);
  if (!json) {
    for (const BackupEntry& e : entries) {
      std::cout << e.time << "  " << e.vendorId << ':' << e.productId << "  " << e.version << "  ";
      if (!e.port.empty()) std::cout << "port " << e.port << "  ";
      if (!e.serial.empty()) std::cout << "serial " << e.serial << "  ";
      if (e.erased) std::cout << "erased  ";
      std::cout << e.path << '\n';
    }
    if (entries.empty()) std::cerr << "No backups in " << BackupFolder().string() << ".\n";
    return kExitOk;
  }
  // In JSON, port, serial and fingerprint are added only when recorded, while erased is always
  // present; version, file, port and serial pass through JsonText.
  Json list = Json::array();
  for (const BackupEntry& e : entries) {
    list.push_back(Json{{"time", e.time},
                        {"vid", e.vendorId},
                        {"pid", e.productId},
                        {"version", JsonText(e.version)},
                        {"file", JsonText(e.path)}});
    if (!e.port.empty()) list.back()["port"] = JsonText(e.port);
    if (!e.serial.empty()) list.back()["serial"] = JsonText(e.serial);
    if (!e.fingerprint.empty()) list.back()["fingerprint"] = e.fingerprint;
    list.back()["erased"] = e.erased;
  }
  PrintJson(list);
  return kExitOk;
}

}  // namespace

// --no-backup is registered on the top-level app, so it reaches every command that calls
// BackUpFirst or CliContext::Write, and not only restore.
void AddBackupCommands(CLI::App& app, CliContext& ctx) {
  app.add_flag("--no-backup", ctx.options.noBackup,
               "Erase or rewrite the controller's parameters without saving them first");

  // The flag's storage lives in a shared_ptr captured by the command's lambda, so it outlives this
  // function and is still valid when the command runs.
  auto json = std::make_shared<bool>(false);
  AddCommand(app, ctx, "backups",
             "List the automatic backups of the parameter area, oldest first (time, ids, "
             "version, file)",
             "touchctl backups --json", [json] { return List(*json); })
      ->add_flag("--json", *json,
                 "Print [{\"time\", \"vid\", \"pid\", \"version\", \"file\", \"port\", "
                 "\"serial\", \"fingerprint\", \"erased\"}] (port, serial and fingerprint when "
                 "recorded)");

  // The same applies here: CLI11 writes into *restore during parsing, and the lambda reads it
  // later.
  auto restore = std::make_shared<RestoreOptions>();
  auto* command = AddCommand(
      app, ctx, "restore",
      "Write a backup (or any 1536-byte parameter file) back to the controller with Erase, "
      "Set, Burn",
      "touchctl restore --latest", [&ctx, restore] { return Restore(ctx, *restore); });
  auto* file = command->add_option("FILE", restore->file, "Backup or parameter file (.par)");
  auto* latest = command->add_flag("--latest", restore->latest,
                                   "The newest backup of this controller (by serial number, else "
                                   "USB port) that is not of an erased area");
  // CLI11 rejects giving FILE together with --latest; giving neither is caught inside Restore.
  file->excludes(latest);
  // --from-other is accepted only alongside --latest, since it only widens that search.
  command
      ->add_flag("--from-other", restore->fromOther,
                 "With --latest: take a backup of another model (other ids) too")
      ->needs(latest);
  AddPadOption(*command, restore->pad);
}

}  // namespace touch::cli
