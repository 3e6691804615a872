// Commands over the parameter catalogue: show, get, set and write.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "cli/backup_step.h"
#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/parameter_input.h"
#include "cli/write_outcome.h"
#include "model/catalogue.h"
#include "model/codec.h"
#include "model/image_layout.h"
#include "model/parameter_file.h"
#include "model/parameter_source.h"
#include "model/parameter_values.h"
#include "model/sliders.h"
#include "model/text_number.h"
#include "ops/parameter_row.h"

namespace touch::cli {
namespace {

using image::kBankBytes;
using image::kBankOffset;
// The fix appended when show or write cannot load their file.
constexpr const char* kParameterFileFix =
    "give the path of a parameter file (.par) or of its text form (.json)";

// A number, or 0/1 for check boxes and the mode.
void PrintEntryLine(const ParameterImage& image, const CatalogueEntry& entry) {
  // The name is padded to 50 columns. The value is the decoded int64, so flags print as 0 or 1.
  std::printf("%-50s %s\n", std::string(EntryName(entry)).c_str(),
              std::to_string(DecodeEntry(entry, image)).c_str());
}

// One parameter as show --json and get --json print it (check boxes as true/false).
Json EntryJson(const ParameterImage& image, const CatalogueEntry& entry) {
  const int64_t value = DecodeEntry(entry, image);
  // Offset and type come straight from the entry. Only a flag's value changes form, to a JSON
  // boolean.
  return Json{{"name", JsonText(EntryName(entry))},
              {"offset", entry.offset},
              {"type", TypeName(entry.type)},
              {"value", entry.type == ValueType::kFlag ? Json(value != 0) : Json(value)}};
}

const char* ViewName(View view) { return view == View::kEngineering ? "engineering" : "user"; }

// Resolves every name before any device access. The first unknown name ends the command with exit
// 2, so get and set send nothing for a typo.
std::vector<const CatalogueEntry*> LookUp(const std::vector<std::string>& names, View view) {
  std::vector<const CatalogueEntry*> entries;
  for (const std::string& name : names) {
    const CatalogueEntry* entry = FindEntry(name, view);
    if (!entry) {
      BadInput("There is no parameter '" + name +
               "' in this view: run 'touchctl show' for the names (parameter names, or the "
               "end-user settings' names such as Sensitivity).");
    }
    entries.push_back(entry);
  }
  return entries;
}

struct ShowOptions {
  std::string file;
  std::string view;
  bool json = false;
  bool pad = false;
};

// Reads either the named file or the controller's whole parameter area through the context. The
// same image then feeds either the text or the JSON output.
int Show(CliContext& ctx, const ShowOptions& options) {
  const View view = ChosenView(ctx, options.view);
  ParameterImage image{};
  if (!options.file.empty()) {
    image = ReadParameterSetOrRefuse(options.file, {.pad = options.pad}, kParameterFileFix);
  } else {
    image = ctx.ReadParameters().image;
  }

  if (!options.json) {
    // Text output walks the full catalogue in order, keeping only the entries visible in the
    // chosen view, and ends with the firmware version line.
    for (const CatalogueEntry& entry : Catalogue()) {
      if (InView(entry, view)) PrintEntryLine(image, entry);
    }
    std::printf("%-50s %s\n", "FW version", FirmwareVersion(image, view).c_str());
    return kExitOk;
  }

  Json entries = Json::array();
  for (const CatalogueEntry& entry : Catalogue()) {
    if (InView(entry, view)) entries.push_back(EntryJson(image, entry));
  }
  Json bank = Json::array();
  // The bank is kBankBytes raw bytes starting at kBankOffset. Each is widened to int so that JSON
  // shows numbers, not characters.
  for (size_t i = 0; i < kBankBytes; ++i) bank.push_back(int{image[kBankOffset + i]});
  PrintJson(Json{{"view", ViewName(view)},
                 {"entries", std::move(entries)},
                 {"version", JsonText(FirmwareVersion(image, view))},
                 {"bank", std::move(bank)}});
  return kExitOk;
}

int Get(CliContext& ctx, const std::vector<std::string>& names, const std::string& viewOption,
        bool json) {
  const View view = ChosenView(ctx, viewOption);
  const auto entries = LookUp(names, view);
  // Only the blocks that hold the named values: one value costs one Read Data.
  ParameterImage image{};
  {
    // The link is held only for the reads; the hold's scope ends before anything is printed.
    const auto hold = ctx.HoldLink();
    // A set, so named values that share a block cost one read, and blocks are read in ascending
    // order.
    std::set<size_t> blocks;
    for (const CatalogueEntry* entry : entries) {
      const size_t width = static_cast<size_t>(ValueWidth(entry->type));
      // An entry covers every block from its first byte's block to its last byte's. For example,
      // if kReadBlockBytes were 64, a 4-byte value at offset 62 would need blocks 0 and 1.
      for (size_t block = entry->offset / kReadBlockBytes;
           block <= (entry->offset + width - 1) / kReadBlockBytes; ++block) {
        blocks.insert(block);
      }
    }
    for (const size_t block : blocks) {
      // Bytes of blocks not read stay zero in image. Only the named entries, whose blocks were all
      // read, are decoded afterwards.
      ctx.Check(
          ReadParameterBlocks(ctx.session(), block * kReadBlockBytes, kReadBlockBytes, image));
    }
  }
  if (!json) {
    for (const CatalogueEntry* entry : entries) PrintEntryLine(image, *entry);
    return kExitOk;
  }
  Json listed = Json::array();
  for (const CatalogueEntry* entry : entries) listed.push_back(EntryJson(image, *entry));
  PrintJson(Json{{"view", ViewName(view)}, {"entries", std::move(listed)}});
  return kExitOk;
}

int Set(CliContext& ctx, const std::vector<std::string>& assignments,
        const std::string& viewOption) {
  const View view = ChosenView(ctx, viewOption);
  std::vector<ParameterChange> changes;
  // Everything is checked before the controller is touched: a bad value writes nothing.
  for (const std::string& assignment : assignments) {
    // Splits at the first '=', so everything after it, including any further '=', is the value
    // text.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
      BadInput("'" + assignment +
               "' is not NAME=VALUE: write e.g. touchctl set Distance_long_Limit=4660.");
    }
    const std::string name = assignment.substr(0, equals);
    // LookUp with one name either returns one entry or ends the command, so front() always has an
    // element here.
    const CatalogueEntry* entry = LookUp({name}, view).front();
    if (entry->type == ValueType::kS32) {
      BadInput("'" + name +
               "' is shown but never written back in this view: run 'touchctl set' with "
               "--view engineering to change its bytes.");
    }
    const std::string text = assignment.substr(equals + 1);
    int32_t value = 0;
    try {
      // StrToInt throws ConversionError for text it cannot read. The catch turns that into exit 2
      // naming the parameter.
      value = StrToInt(text);
    } catch (const ConversionError& error) {
      BadInput(std::string(error.what()) + ": give " + name +
               " a decimal number, or hex after 0x; nothing was written.");
    }
    // The page would cut an out-of-range number to its bytes (300 burnt as 44): refuse it.
    // An end-user setting's name takes its slider's range, as apply does.
    const ValueRange range = SettableRange(*entry, name);
    if (value < range.minimum || value > range.maximum) {
      std::string sentence = "'" + text + "' is outside ";
      sentence += name;
      sentence +=
          "'s range, " + std::to_string(range.minimum) + ".." + std::to_string(range.maximum);
      // The sentence says which range applied: the slider's when the name is a slider's, otherwise
      // the value type's name.
      sentence += SliderNamed(name) != nullptr ? std::string(" (its slider's, as apply has it)")
                                               : " (" + std::string(TypeName(entry->type)) + ")";
      sentence += "; nothing was written.";
      BadInput(sentence);
    }
    changes.push_back({entry, value});
  }

  // Only after every assignment has passed is the link held and the change sent. The backup is
  // taken unless the context's noBackup option is set.
  const auto hold = ctx.HoldLink();
  BackupRequest backup;
  backup.take = !ctx.options.noBackup;
  const Result<Written> written =
      ChangeParameters(ctx.session(), changes, backup, ctx.sink(),
                       {.ifChanged = ctx.options.ifChanged, .dryRun = ctx.options.dryRun});
  if (!written) ctx.FailWith(written.error());
  // When SaidUnwritten returns true, the command ends with exit 0 without the "Changed" line.
  if (SaidUnwritten(ctx, *written)) return kExitOk;
  std::cout << "Changed " << changes.size() << (changes.size() == 1 ? " parameter" : " parameters")
            << " and burnt them.\n";
  return kExitOk;
}

int Write(CliContext& ctx, const std::string& path, bool pad) {
  ParameterSource source = ParameterSource::kParameterFile;
  // The loader reports through source what kind of file it found, and the check below uses that.
  const ParameterImage image =
      ReadParameterSetOrRefuse(path, {.pad = pad}, kParameterFileFix, &source);
  // What is burnt here is what the controller runs with: a firmware image picked by mistake
  // is not taken for its parameter area here, the user says so with export first.
  if (source == ParameterSource::kFirmwareImage) {
    BadInput("'" + path + "' is a firmware image, not a parameter file of " +
             std::to_string(kImageSize) +
             " bytes: give a .par file saved by touchctl read or the window.");
  }

  // The file's bytes as they are, the display code and every switch byte included.
  const auto hold = ctx.HoldLink();
  // The success line names kSetBlockBytes as the number of bytes written.
  if (SaidUnwritten(ctx, ctx.Write(image))) return kExitOk;
  std::cout << "Wrote the first " << kSetBlockBytes << " bytes of " << path << " and burnt them.\n";
  return kExitOk;
}

}  // namespace

void AddParameterCommands(CLI::App& app, CliContext& ctx) {
  // The only values --view accepts for show, get and set.
  const std::vector<std::string> views{"engineering", "user"};
  const char* viewHelp = "Catalogue view (default: the one USER_TYPE in ./VELPara.ini selects)";

  // Option storage lives in shared_ptrs captured by the run lambdas, so it outlives this function
  // while CLI11 fills it during parsing. ctx is captured by reference and must outlive the app.
  auto show = std::make_shared<ShowOptions>();
  auto* showCommand = AddCommand(
      app, ctx, "show",
      "Decode a parameter file, or the controller's parameter area, through the catalogue",
      "touchctl show backup.par --view engineering --json",
      [&ctx, show] { return Show(ctx, *show); });
  showCommand->add_option("FILE", show->file,
                          "Parameter file (.par); without it the controller is read");
  showCommand->add_option("--view", show->view, viewHelp)->check(CLI::IsMember(views));
  AddPadOption(*showCommand, show->pad);
  showCommand->add_flag("--json", show->json,
                        "Print {\"view\", \"entries\": [{name, offset, type, value}], "
                        "\"version\", \"bank\": [256 numbers]}");

  // get's storage follows the same pattern, one shared_ptr per option, so the lambda reads what
  // the parser wrote.
  auto names = std::make_shared<std::vector<std::string>>();
  auto getView = std::make_shared<std::string>();
  auto getJson = std::make_shared<bool>(false);
  auto* getCommand =
      AddCommand(app, ctx, "get", "Read the controller and print the named parameters",
                 "touchctl get Distance_long_Limit Sensitivity",
                 [&ctx, names, getView, getJson] { return Get(ctx, *names, *getView, *getJson); });
  getCommand
      ->add_option("NAME", *names,
                   "Parameter names as 'show' prints them, or an end-user setting's name "
                   "(Sensitivity)")
      ->required();
  getCommand->add_option("--view", *getView, viewHelp)->check(CLI::IsMember(views));
  getCommand->add_flag("--json", *getJson,
                       "Print {\"view\", \"entries\"} with the entries as show --json has them");

  auto assignments = std::make_shared<std::vector<std::string>>();
  auto setView = std::make_shared<std::string>();
  auto* setCommand = AddCommand(
      app, ctx, "set",
      "Change the named parameters on the controller (read, change, Erase, Set, Burn); every "
      "other byte stays as read",
      "touchctl set Distance_long_Limit=4660 SINGLE_TOUCH_THR_TH=0x20",
      [&ctx, assignments, setView] { return Set(ctx, *assignments, *setView); });
  // The name is a plain word, as every parser takes it; the help shows the form to type.
  setCommand->add_option("ASSIGNMENT", *assignments, "Values in decimal, or hex after 0x or $")
      ->type_name("NAME=VALUE")
      ->required();
  setCommand->add_option("--view", *setView, viewHelp)->check(CLI::IsMember(views));

  auto writePath = std::make_shared<std::string>();
  auto writePad = std::make_shared<bool>(false);
  auto* writeCommand = AddCommand(
      app, ctx, "write",
      "Write a parameter file to the controller (Erase, Set of the first 512 bytes, Burn)",
      "touchctl write backup.par",
      [&ctx, writePath, writePad] { return Write(ctx, *writePath, *writePad); });
  writeCommand->add_option("FILE", *writePath, "Parameter file (.par) or its text form (.json)")
      ->required();
  AddPadOption(*writeCommand, *writePad);
}

}  // namespace touch::cli
