// Commands that talk to the controller one operation at a time: list, read, checksum,
// burn, erase, defaults, reg, bank; and descriptor, which only parses a file.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/backup_step.h"
#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/text_option.h"
#include "cli/unit_identity.h"
#include "common/file_io.h"
#include "device/controller.h"
#include "device/hid_descriptor.h"
#include "device/hidraw_output.h"
#include "device/known_controllers.h"
#include "device/udev_rule.h"
#include "model/codec.h"
#include "model/image_layout.h"
#include "model/parameter_file.h"
#include "model/text_number.h"
#include "ops/controller_jobs.h"
#include "ops/controller_service.h"
#include "ops/parameter_row.h"
#include "ops/register_value.h"
#include "words/link_words.h"

namespace touch::cli {
namespace {

// An interface's report lengths, or why they are unknown.
struct ListedLengths {
  // Set only when the interface could be opened; unknown is then empty.
  std::optional<ReportLengths> lengths;
  // Why the lengths could not be had: a no-permission sentence or "cannot open".
  std::string unknown;
};

// Why this user may not open an interface, from what the installed udev rules say of its ids.
std::string NoPermission(const HidInterfaceInfo& info) {
  // The sentence follows from which rule exists: one that grants these ids, one that is installed
  // but does not list the product id, or neither.
  const UdevRuleCheck rules = CheckUdevRules(info.vendorId, info.productId);
  if (!rules.grantingRule.empty()) return "no permission (re-plug, log in locally or join plugdev)";
  if (!rules.packagedRule.empty()) return "no permission (no udev rule lists this product id)";
  return "no permission (install the udev rule and re-plug)";
}

// Opens the interface only long enough to ask its report lengths, then closes it. A failed open
// (handle -1) gives no lengths and a reason; the udev-based sentence is used only when the open
// was refused for permission.
ListedLengths LengthsOf(HidTransport& transport, const HidInterfaceInfo& info) {
  OpenError why = OpenError::kNone;
  const HidHandle handle = transport.Open(info.path, &why);
  if (handle == -1) {
    return {std::nullopt, why == OpenError::kPermissionDenied ? NoPermission(info) : "cannot open"};
  }
  const ReportLengths lengths = transport.GetReportLengths(handle);
  transport.Close(handle);
  return {lengths, {}};
}

// Walks every enumerated HID interface and keeps those whose vendor id is known. Each kept one is
// opened for its lengths, and a known controller that opened is also read for its identity. Output
// is one text line per interface, or one JSON array printed after the loop. The result is exit 0
// even when nothing is attached; that case and an old kernel are only warned about on stderr.
int List(CliContext& ctx, bool json) {
  HidTransport& transport = ctx.transport();
  Json listed = Json::array();
  int shown = 0;
  const std::vector<uint16_t> listedVendors = KnownVendorIds();
  for (const HidInterfaceInfo& info : transport.Enumerate()) {
    if (std::ranges::find(listedVendors, info.vendorId) == listedVendors.end()) continue;
    ++shown;
    const ListedLengths found = LengthsOf(transport, info);
    std::string transfer;  // the kernel's way for output reports; empty when not known
    if (found.lengths) {
      // The output path is asked only of interfaces that opened, so transfer stays empty beside
      // "unknown".
      if (const auto path = transport.OutputPathOf(info)) transfer = OutputPathName(*path);
    }
    ControllerIdentity unit = IdentityOf(transport, info);
    // Only an interface that opened and whose vid:pid is a known controller is read; the others
    // keep what IdentityOf gave.
    if (found.lengths && IsKnownController(info.vendorId, info.productId)) {
      (void)ReadUnit(ctx, unit);  // a unit that cannot be read is listed without them
    }
    if (json) {
      Json entry{{"path", JsonText(info.path)}, {"vid", info.vendorId}, {"pid", info.productId}};
      AddIdentity(entry, unit);
      if (found.lengths) {
        entry["input"] = found.lengths->input;
        entry["output"] = found.lengths->output;
        entry["feature"] = found.lengths->feature;
        if (!transfer.empty()) entry["transfer"] = transfer;
      } else {
        entry["unknown"] = found.unknown;
      }
      listed.push_back(std::move(entry));
      // The JSON entry takes the place of the text line.
      continue;
    }
    // Each id is printed in decimal and then in hex; two 16-bit ids need at most 27 characters
    // here.
    char ids[48];
    std::snprintf(ids, sizeof ids, "%u:%u (0x%04x:0x%04x)", info.vendorId, info.productId,
                  info.vendorId, info.productId);
    std::cout << info.path << "  " << ids << "  " << IdentityText(unit);
    if (!found.lengths) {
      std::cout << "report lengths unknown: " << found.unknown << '\n';
      continue;
    }
    std::cout << "input " << found.lengths->input << " output " << found.lengths->output
              << " feature " << found.lengths->feature;
    if (!transfer.empty()) std::cout << "  transfer " << transfer;
    std::cout << HoldingText(unit) << '\n';
  }
  if (json) PrintJson(listed);
  // Counts kept interfaces, so with --json the empty array is printed before this warning.
  if (shown == 0) {
    std::cerr << "No HID device of vendor " << KnownVendorsText("or") << " is attached.\n";
  }
  // Skipped when ctx.sim() is set.
  if (!ctx.sim()) {
    // An empty release means the kernel is new enough.
    if (const std::string release = KernelTooOld(); !release.empty()) {
      std::cerr << "This kernel (" << release << ") is older than Linux " << kMinimumKernel
                << ": it cannot fetch the controller's replies (HIDIOCGINPUT).\n";
    }
  }
  return kExitOk;
}

// The output path is checked before the controller is read, so an unwritable path fails without
// touching the device. With "-" the raw image goes to stdout.
int Read(CliContext& ctx, const std::string& path) {
  CheckOutputPath(path, ctx.options.force);
  const ParameterRead read = ctx.ReadParameters();
  if (IsStdout(path)) {
    WriteToStdout(read.image);
    // The bytes are the output: the verdict goes where messages go.
    std::cerr << "Read " << kImageSize << " bytes (checksum " << FormatChecksum(read.checksum).text
              << ").\n";
    return kExitOk;
  }
  const Status saved = SaveParameterFile(path, read.image, OutputOptions(ctx.options.force));
  // A failed save ends the command with the save error's sentence.
  if (!saved.ok()) FailOutput(FailureText(saved.error()), saved.error());
  std::cout << "Read " << kImageSize << " bytes into " << path << " (checksum "
            << FormatChecksum(read.checksum).text << ").\n";
  return kExitOk;
}

// Holds the link for the read of both checksum words; the verdict also decides the exit status.
int Checksum(CliContext& ctx, bool json) {
  const auto hold = ctx.HoldLink();
  // A failed read ends the command through Check, before anything is printed.
  const ChecksumResult words = ctx.Check(ReadChecksumWords(ctx.session()));
  const std::string text = FormatChecksum(words).text;
  if (json) {
    Json out{{"checksum", JsonText(text)}};
    AddChecksumWords(out, words);
    PrintJson(out);
  } else {
    std::cout << text << '\n';
  }
  // A script asks "does the checksum pass?" by the exit status.
  return words.pass ? kExitOk : kExitFailure;
}

// Runs one session operation under a held link and prints the done sentence only if it succeeded.
// command is a plain function pointer, so callers pass captureless lambdas.
int Simple(CliContext& ctx, Status (*command)(CliContext& ctx), const char* done) {
  const auto hold = ctx.HoldLink();
  ctx.Check(command(ctx));
  std::cout << done << '\n';
  return kExitOk;
}

// The controller's values are read before they are restored, as the window reads them
// into its pages first; that read is the backup. Without a backup a failed read still fails
// the command once the restore went out.
int Defaults(CliContext& ctx) {
  const auto hold = ctx.HoldLink();
  DefaultsRequest request;
  // --no-backup turns off the read before the restore; without it, that read is the backup.
  request.backup.take = !ctx.options.noBackup;
  const Result<DefaultsRestored> restored = RestoreDefaults(ctx.session(), request, ctx.sink());
  if (!restored) ctx.FailWith(restored.error());
  if (!restored->before) ctx.FailWith(restored->before.error());
  std::cout << "Restore Defaults sent.\n";
  return kExitOk;
}

// The register tools take hex without a prefix; a leading 0x is accepted for convenience.
std::string HexText(std::string text, const char* what) {
  // Strips one 0x or 0X only when something follows it, so "0x" alone stays and fails the parse
  // below. The parse reads the text as hex ("1A" as 0x1A) and its value is discarded; only the
  // check matters.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  try {
    (void)StrToInt("0x" + text);
  } catch (const ConversionError&) {
    // Bad input exits 2 before any device access.
    BadInput("'" + text + "' is not a hexadecimal " + what + ": give hex digits, e.g. 1A.");
  }
  return text;
}

// The bank address of a typed register; bad input (exit 2) before the link is touched.
uint16_t TypedRegister(const std::string& reg) {
  // A number outside the register ranges has no bank address and ends the command as bad input.
  const std::string text = HexText(reg, "register");
  const std::optional<uint16_t> address = RegisterAddress(StrToInt("0x" + text));
  if (!address) BadInput(OutsideRegisterBankText(text));
  return *address;
}

// The register is checked before the session is used, so a bad number never reaches the link. No
// HoldLink is taken here; the read goes through the session on its own.
int RegRead(CliContext& ctx, const std::string& reg, bool json) {
  const uint16_t address = TypedRegister(reg);
  const Result<uint8_t> read = ReadRegister(ctx.session(), address);
  if (!read) ctx.FailWith(read.error());
  if (json) {
    // Echoed as typed but without its prefix, because HexText strips it again: "0x1a" prints as
    // "1a".
    PrintJson(Json{{"register", HexText(reg, "register")},
                   {"value", *read},
                   {"text", RegisterValueText(*read)}});
  } else {
    std::cout << RegisterValueText(*read) << '\n';
  }
  return kExitOk;
}

// Both the register and the value are checked (exit 2) before the session is used. A successful
// write prints nothing and returns 0.
int RegWrite(CliContext& ctx, const std::string& reg, const std::string& value) {
  const uint16_t address = TypedRegister(reg);
  const std::string typed = HexText(value, "value");
  const std::optional<uint8_t> byte = RegisterByte(StrToInt("0x" + typed));
  if (!byte) BadInput(RegisterValueRangeText(typed));
  if (const Status written = WriteRegister(ctx.session(), address, *byte); !written) {
    ctx.FailWith(written.error());
  }
  return kExitOk;
}

int Bank(CliContext& ctx, bool json) {
  // The link is held only inside this block, so it is released before anything is printed.
  RegisterBank bank{};
  {
    const auto hold = ctx.HoldLink();
    const Result<RegisterBank> read = ReadRegisterBank(ctx.session());
    if (!read) ctx.FailWith(read.error());
    bank = *read;
  }
  if (json) {
    // The cells in grid order: registers 0x00..0x7F, then 0x100..0x17F.
    PrintJson(Json{{"bank", bank}});
    return kExitOk;
  }
  // The grid's own headings: registers 0x00..0x70, then 0x100..0x170 (the bank's upper
  // half mirrors the second register range).
  std::printf("%-6s", "Bank 0");
  // Column headings 0 to F as single hex digits.
  for (int column = 0; column < 16; ++column) std::printf(" %2X", column);
  std::printf("\n");
  for (int row = 0; row < 16; ++row) {
    char heading[8];
    // Rows 0-7 are headed 0x00..0x70 and rows 8-15 0x100..0x170. Row 9 gives 0x100 + 1*0x10,
    // printed "0x110"; the 8-byte buffer fits the longest heading and its terminator.
    std::snprintf(heading, sizeof heading, row < 8 ? "0x%02X" : "0x%X",
                  row < 8 ? row * 0x10 : 0x100 + (row - 8) * 0x10);
    std::printf("%-6s", heading);
    for (int column = 0; column < 16; ++column) {
      // Cells are kept row by row in grid order: row 9, column 3 is cell 16*9+3 = 147.
      const size_t cell = (16 * static_cast<size_t>(row)) + static_cast<size_t>(column);
      std::printf(" %2s", BankCellText(bank[cell]).c_str());
    }
    std::printf("\n");
  }
  return kExitOk;
}

// Needs no controller: it reads a file, parses it and prints its collections. An unreadable, empty
// or unparsable file is bad input (exit 2).
int Descriptor(const std::string& path, bool json) {
  // A report descriptor is at most a few kilobytes; the read refuses directories and
  // stops early on a file that is not one.
  std::vector<uint8_t> bytes;
  // A non-empty reason means the read failed; at most kLargestInputFile bytes are taken.
  if (const std::string why = ReadFileHead(path, kLargestInputFile, &bytes); !why.empty()) {
    BadInput("Cannot read the descriptor file " + path + " (" + why +
             "): give a readable report descriptor file.");
  }
  // Checked apart from the parse, so an empty file gets its own sentence.
  if (bytes.empty()) {
    BadInput("The descriptor file " + path +
             " is empty: give the report descriptor of a device, such as "
             "/sys/class/hidraw/hidraw0/device/report_descriptor.");
  }
  const std::vector<TopLevelCollection> collections = ParseReportDescriptor(bytes);
  if (collections.empty()) {
    BadInput("The file " + path +
             " is not a report descriptor (no top-level collection could be read from it): give "
             "the report descriptor of a device, such as "
             "/sys/class/hidraw/hidraw0/device/report_descriptor.");
  }
  if (!json) {
    std::cout << DescribeCollections(collections);
    return kExitOk;
  }
  Json rows = Json::array();
  for (const TopLevelCollection& c : collections) {
    // One object per top-level collection, with the lengths the parse computed.
    rows.push_back({{"usage_page", c.usagePage},
                    {"usage", c.usage},
                    {"report_ids", c.reportIds},
                    {"input", c.lengths.input},
                    {"output", c.lengths.output},
                    {"feature", c.lengths.feature}});
  }
  PrintJson(rows);
  return kExitOk;
}

}  // namespace

// Each command's option values live in shared_ptr-held storage captured by its run lambda. That
// storage outlives this function, and the parse fills it before ctx.action runs.
void AddDeviceCommands(CLI::App& app, CliContext& ctx) {
  auto listJson = std::make_shared<bool>(false);
  AddCommand(app, ctx, "list",
             "List the HID interfaces of vendors " + KnownVendorsText("and") +
                 " with path, ids, report lengths and the way the kernel sends output reports",
             "touchctl list --json", [&ctx, listJson] { return List(ctx, *listJson); })
      ->add_flag("--json", *listJson,
                 "Print an array of {\"path\", \"vid\", \"pid\", \"input\", \"output\", "
                 "\"feature\", \"transfer\"} (\"unknown\" in place of the lengths when the "
                 "interface cannot be opened)");

  auto readPath = std::make_shared<std::string>();
  auto* read =
      AddCommand(app, ctx, "read", "Read the 1536-byte parameter area into a parameter file",
                 "touchctl read -o backup.par", [&ctx, readPath] { return Read(ctx, *readPath); });
  // -o must be given and may not be empty.
  read->add_option("-o,--output", *readPath, "Parameter file to write (.par), - for stdout")
      ->required()
      ->check(NotEmpty());

  auto checksumJson = std::make_shared<bool>(false);
  AddCommand(app, ctx, "checksum", "Read the firmware checksum words and print PASS or FAIL",
             "touchctl checksum --json",
             [&ctx, checksumJson] { return Checksum(ctx, *checksumJson); })
      ->add_flag("--json", *checksumJson,
                 "Print {\"checksum\", \"hardware_word\", \"software_word\", \"pass\"}");
  // burn takes no backup, unlike erase.
  AddCommand(app, ctx, "burn", "Burn the controller's parameters into its flash", "touchctl burn",
             [&ctx] {
               return Simple(
                   ctx, [](CliContext& c) { return BurnParameters(c.session(), false, {}); },
                   "Burn sent.");
             });
  AddCommand(app, ctx, "erase", "Erase the controller's stored parameters", "touchctl erase",
             [&ctx] {
               // erase holds the link itself, so the backup and the erase share one open; Simple
               // takes its own hold inside this one. BackUpFirst's result is discarded.
               const auto hold = ctx.HoldLink();
               (void)BackUpFirst(ctx);
               return Simple(
                   ctx, [](CliContext& c) { return SendErase(c.session()); }, "Erase sent.");
             });
  AddCommand(app, ctx, "defaults", "Restore the controller's factory parameters",
             "touchctl defaults", [&ctx] { return Defaults(ctx); });

  // reg is a plain group with no table row; its read and write go through AddCommand as "reg read"
  // and "reg write", and exactly one must be chosen.
  auto* reg = app.add_subcommand("reg", "Read or write one register (hex: 00-17F)");
  reg->require_subcommand(1);
  reg->footer("Examples:\n  touchctl reg read 1A\n  touchctl reg write 1A 3C");
  // Both reg subcommands bind REG to this one string; only one of them is chosen per run.
  auto regName = std::make_shared<std::string>();
  auto regValue = std::make_shared<std::string>();
  auto regJson = std::make_shared<bool>(false);
  auto* regRead = AddCommand(*reg, ctx, "read", "Print a register's value in hex",
                             "touchctl reg read 1A --json",
                             [&ctx, regName, regJson] { return RegRead(ctx, *regName, *regJson); });
  regRead->add_option("REG", *regName, "Register number in hex")->required();
  regRead->add_flag(
      "--json", *regJson,
      "Print {\"register\", \"value\" (a number), \"text\" (as printed without --json)}");
  auto* regWrite =
      AddCommand(*reg, ctx, "write", "Write one byte to a register", "touchctl reg write 1A 3C",
                 [&ctx, regName, regValue] { return RegWrite(ctx, *regName, *regValue); });
  regWrite->add_option("REG", *regName, "Register number in hex")->required();
  regWrite->add_option("VALUE", *regValue, "Value in hex (the low byte is written)")->required();

  auto bankJson = std::make_shared<bool>(false);
  // The JSON form prints the 256 cells in the same order as the grid.
  AddCommand(app, ctx, "bank", "Print register bank 0 as the 16 x 16 grid", "touchctl bank --json",
             [&ctx, bankJson] { return Bank(ctx, *bankJson); })
      ->add_flag("--json", *bankJson, "Print {\"bank\": [256 numbers in the grid's order]}");

  auto descriptorPath = std::make_shared<std::string>();
  auto descriptorJson = std::make_shared<bool>(false);
  // The run captures no ctx: descriptor opens no controller.
  auto* descriptor = AddCommand(
      app, ctx, "descriptor",
      "Parse a raw HID report descriptor: usages, report ids and report lengths per collection",
      "touchctl descriptor /sys/class/hidraw/hidraw0/device/report_descriptor --json",
      [descriptorPath, descriptorJson] { return Descriptor(*descriptorPath, *descriptorJson); });
  descriptor->add_option("FILE", *descriptorPath, "Raw report descriptor file")->required();
  descriptor->add_flag("--json", *descriptorJson,
                       "Print a JSON array of collections: usage_page, usage, report_ids, input, "
                       "output, feature");
}

}  // namespace touch::cli
