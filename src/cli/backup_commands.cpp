// backups and restore, and the backup step the destructive commands share.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/backup_step.h"
#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/parameter_input.h"
#include "device/result_codes.h"
#include "model/parameter_file.h"
#include "ops/backups.h"
#include "ops/restore.h"

namespace touch::cli {

std::string BackUpFirst(CliContext& ctx, const ParameterImage* alreadyRead) {
  BackupRequest request;
  request.take = !ctx.options.noBackup;
  request.area = alreadyRead;
  Result<std::string> saved = BackUpParameters(ctx.service(), request, ctx.sink());
  if (!saved) ctx.FailWith(saved.error());
  return *saved;
}

namespace {

struct RestoreOptions {
  std::string file;
  bool latest = false;
  bool pad = false;
};

int Restore(CliContext& ctx, const RestoreOptions& options) {
  std::string path = options.file;
  if (options.latest) {
    const Result<std::vector<BackupEntry>> listed = ReadBackupList();
    CheckStatus(listed.ok() ? Status{} : Status{listed.error()});
    const std::vector<BackupEntry>& entries = *listed;
    if (entries.empty()) {
      BadInput("There is no backup in " + BackupFolder().string() +
               ": give the parameter file to restore.");
    }
    path = entries.back().path;
  }
  ParameterSource source = ParameterSource::kParameterFile;
  const ParameterImage image = ReadParameterSetOrRefuse(
      path, {.pad = options.pad},
      "give a backup listed by touchctl backups, or a .par file; nothing was sent", &source);
  if (source == ParameterSource::kFirmwareImage) {
    BadInput("'" + path + "' is a firmware image, not a parameter file of " +
             std::to_string(kImageSize) +
             " bytes: give a backup listed by touchctl backups; nothing was sent.");
  }
  const auto hold = ctx.HoldLink();
  const std::string backup = BackUpFirst(ctx);
  CheckStatus(RestoreArea(ctx.service(), image, path, backup, ctx.waiter()));
  std::cout << "Restored " << path << " and burnt it; the controller holds it byte for byte.\n";
  return kExitOk;
}

int List(bool json) {
  const Result<std::vector<BackupEntry>> listed = ReadBackupList();
  CheckStatus(listed.ok() ? Status{} : Status{listed.error()});
  const std::vector<BackupEntry>& entries = *listed;
  if (!json) {
    for (const BackupEntry& e : entries) {
      std::cout << e.time << "  " << e.vendorId << ':' << e.productId << "  " << e.version << "  "
                << e.path << '\n';
    }
    if (entries.empty()) std::cerr << "No backups in " << BackupFolder().string() << ".\n";
    return kExitOk;
  }
  Json list = Json::array();
  for (const BackupEntry& e : entries) {
    list.push_back(Json{{"time", e.time},
                        {"vid", e.vendorId},
                        {"pid", e.productId},
                        {"version", JsonText(e.version)},
                        {"file", JsonText(e.path)}});
  }
  PrintJson(list);
  return kExitOk;
}

}  // namespace

void AddBackupCommands(CLI::App& app, CliContext& ctx) {
  app.add_flag("--no-backup", ctx.options.noBackup,
               "Erase or rewrite the controller's parameters without saving them first");

  auto json = std::make_shared<bool>(false);
  AddCommand(app, ctx, "backups",
             "List the automatic backups of the parameter area, oldest first (time, ids, "
             "version, file)",
             "touchctl backups --json", [json] { return List(*json); })
      ->add_flag("--json", *json, "Print [{\"time\", \"vid\", \"pid\", \"version\", \"file\"}]");

  auto restore = std::make_shared<RestoreOptions>();
  auto* command = AddCommand(
      app, ctx, "restore",
      "Write a backup (or any 1536-byte parameter file) back to the controller with Erase, "
      "Set, Burn",
      "touchctl restore --latest", [&ctx, restore] { return Restore(ctx, *restore); });
  auto* file = command->add_option("FILE", restore->file, "Backup or parameter file (.par)");
  auto* latest = command->add_flag("--latest", restore->latest, "The newest backup");
  file->excludes(latest);
  AddPadOption(*command, restore->pad);
  command->require_option(1);
}

}  // namespace touch::cli
