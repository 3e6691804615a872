// Commands that keep parameter sets apart from the controller: diff two sets, and move one
// between a parameter file and its text form (export, import).
#include <iostream>
#include <memory>
#include <optional>
#include <span>

#include "cli/commands.h"
#include "cli/json_out.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/parameter_input.h"
#include "cli/text_option.h"
#include "common/replace_file.h"
#include "model/parameter_diff.h"
#include "model/parameter_file.h"
#include "model/parameter_source.h"
#include "model/parameter_text.h"

namespace touch::cli {
namespace {

// "-" stands for the controller wherever a parameter source is expected. As an export output it
// means stdout, since Export then counts it as not writing to a file.
constexpr const char* kController = "-";
// This fix is added to the refusal when a source cannot be read as a parameter set.
constexpr const char* kSourceFix =
    "give a parameter file (.par), its text form (.json), a firmware image, or - for the "
    "controller";

// The controller's whole parameter area, as Read brings it.
ParameterImage ReadControllerImage(CliContext& ctx) { return ctx.ReadParameters().image; }

// A file of any kind LoadParameterSet knows, or the controller for "-" (read only once).
ParameterImage LoadSource(CliContext& ctx, const std::string& source,
                          std::optional<ParameterImage>& controller, bool pad) {
  // The controller is read only when a source names it, and at most once per command. The caller
  // owns the optional, so "diff - -" compares one read against itself.
  if (source == kController) {
    if (!controller) controller = ReadControllerImage(ctx);
    return *controller;
  }
  // pad is passed on as the reader's option. A source it cannot read ends the command with
  // kSourceFix as the suggested fix.
  return ReadParameterSetOrRefuse(source, {.pad = pad}, kSourceFix);
}

// CLI11 fills these fields while parsing, before Diff runs. An empty view leaves the choice to
// ChosenView.
struct DiffOptions {
  std::string a;
  std::string b;
  std::string view;
  bool json = false;
  bool pad = false;
};

// Parameter values go into the JSON as they are, while unclaimed byte runs go in as hex. Each
// array keeps the order CompareImages produced.
std::string DiffJson(const ImageDifference& difference, View view) {
  Json parameters = Json::array();
  for (const ParameterDifference& parameter : difference.parameters) {
    const CatalogueEntry& entry = *parameter.entry;
    parameters.push_back(Json{{"name", JsonText(EntryName(entry))},
                              {"page", JsonText(PageCaption(entry.page))},
                              {"offset", entry.offset},
                              {"type", TypeName(entry.type)},
                              {"a", parameter.a},
                              {"b", parameter.b}});
  }
  Json bytes = Json::array();
  for (const ByteRunDifference& run : difference.bytes) {
    bytes.push_back(Json{{"offset", run.offset}, {"a", HexBytes(run.a)}, {"b", HexBytes(run.b)}});
  }
  // "same" comes from the same test as the exit code, so the JSON and the exit status always
  // agree.
  return JsonLayout(Json{{"same", difference.same()},
                         {"view", view == View::kEngineering ? "engineering" : "user"},
                         {"parameters", std::move(parameters)},
                         {"bytes", std::move(bytes)}});
}

int Diff(CliContext& ctx, const DiffOptions& options) {
  const View view = ChosenView(ctx, options.view);
  // The chosen view is stored in the session before either source is loaded, controller read
  // included.
  ctx.session().view = view;
  // Shared by both loads, so naming "-" twice still costs one read.
  std::optional<ParameterImage> controller;
  ImageDifference difference;
  // Any CliError from either load or the comparison is thrown again with kExitUsage, keeping its
  // message. Other exception types pass through unchanged.
  try {
    const ParameterImage a = LoadSource(ctx, options.a, controller, options.pad);
    const ParameterImage b = LoadSource(ctx, options.b, controller, options.pad);
    difference = CompareImages(a, b, view);
  } catch (const CliError& trouble) {
    // As diff(1): 1 means different, so a controller that could not be read is trouble too.
    throw CliError(kExitUsage, trouble.what());
  }
  // Output is printed only after both sources loaded and compared, so a failure prints nothing to
  // stdout.
  std::cout << (options.json ? DiffJson(difference, view) : DifferenceListing(difference));
  // As diff(1): 0 the same, 1 different, 2 trouble (thrown before this).
  return difference.same() ? kExitOk : kExitFailure;
}

// An empty or "-" output means stdout.
struct ExportOptions {
  std::string source;
  std::string output;
  bool pad = false;
};

int Export(CliContext& ctx, const ExportOptions& options) {
  // No -o, or "-o -", prints to stdout. "-o panel.json" writes that file.
  const bool toFile = !options.output.empty() && options.output != kController;
  // The path is checked before the source is loaded, so a refused output costs no controller read.
  if (toFile) CheckOutputPath(options.output, ctx.options.force);
  std::optional<ParameterImage> controller;
  const std::string text = ParameterText(LoadSource(ctx, options.source, controller, options.pad));
  if (!toFile) {
    std::cout << text;
    return kExitOk;
  }
  // The text's own bytes are viewed as uint8_t without a copy. text must stay alive until
  // ReplaceFile returns.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const Status written = ReplaceFile(options.output, bytes, OutputOptions(ctx.options.force));
  if (!written.ok()) {
    FailOutput("Cannot write '" + options.output + "': " + written.message() + ".",
               written.error());
  }
  return kExitOk;
}

struct ImportOptions {
  std::string text;
  std::string output;
};

int Import(CliContext& ctx, const ImportOptions& options) {
  CheckOutputPath(options.output, ctx.options.force);
  // The reader reports through this pointer which kind of set it found. If it leaves the value
  // unchanged, the check below refuses the input.
  ParameterSource source = ParameterSource::kParameterFile;
  const ParameterImage image =
      ReadParameterSetOrRefuse(options.text, {}, "correct that line and run import again", &source);
  // A .par file or firmware image that loads fine is still refused, because import only turns the
  // text form into a file.
  if (source != ParameterSource::kText) {
    BadInput("'" + options.text +
             "' is not a parameter set in text form: give a file written by touchctl export.");
  }
  if (IsStdout(options.output)) {
    WriteToStdout(image);
    return kExitOk;
  }
  // The written parameter file replaces the output as OutputOptions allows, with --force deciding.
  const Status saved = SaveParameterFile(options.output, image, OutputOptions(ctx.options.force));
  if (!saved.ok()) FailOutput(FailureText(saved.error()), saved.error());
  return kExitOk;
}

}  // namespace

// Each command's options live in a shared_ptr captured by its callback, so they outlive this
// function. CLI11 writes into them during parsing.
void AddDiffCommands(CLI::App& app, CliContext& ctx) {
  auto diff = std::make_shared<DiffOptions>();
  auto* diffCommand = AddCommand(
      app, ctx, "diff",
      "Compare two parameter sets and list the parameters that differ, then the differing bytes "
      "no parameter covers; exit 0 same, 1 different, 2 bad input",
      "touchctl diff reference.par -\n  touchctl diff yesterday.json today.json --json",
      [&ctx, diff] { return Diff(ctx, *diff); });
  // Shared by diff's A and B and export's SOURCE.
  const char* sourceHelp =
      "Parameter file (.par), its text form (.json), firmware image (.BIN), or - for the "
      "controller";
  diffCommand->add_option("A", diff->a, sourceHelp)->required();
  diffCommand->add_option("B", diff->b, sourceHelp)->required();
  diffCommand
      ->add_option("--view", diff->view,
                   "Catalogue view (default: the one USER_TYPE in ./VELPara.ini selects)")
      ->check(CLI::IsMember({"engineering", "user"}));
  diffCommand->add_flag("--json", diff->json,
                        "Print {\"same\", \"view\", \"parameters\": [{name, page, offset, type, a, "
                        "b}], \"bytes\": [{offset, a, b}]}");
  AddPadOption(*diffCommand, diff->pad);

  auto exported = std::make_shared<ExportOptions>();
  auto* exportCommand = AddCommand(
      app, ctx, "export",
      "Write a parameter set as text: every parameter by name, one per line, and the bytes no "
      "parameter covers as hex",
      "touchctl export backup.par -o backup.json\n  touchctl export - -o panel.json",
      [&ctx, exported] { return Export(ctx, *exported); });
  exportCommand->add_option("SOURCE", exported->source, sourceHelp)->required();
  // NotEmpty refuses `-o ""`, so an empty output only ever means -o was left out.
  exportCommand->add_option("-o,--output", exported->output, "Text file to write (default: stdout)")
      ->type_name("FILE")
      ->check(NotEmpty());
  AddPadOption(*exportCommand, exported->pad);

  auto imported = std::make_shared<ImportOptions>();
  auto* importCommand = AddCommand(
      app, ctx, "import", "Turn a parameter set in text form back into a 1536-byte parameter file",
      "touchctl import backup.json -o backup.par",
      [&ctx, imported] { return Import(ctx, *imported); });
  importCommand->add_option("FILE", imported->text, "Parameter set in text form (.json)")
      ->required();
  // Unlike export, import has no default output: -o must be given, and "-" writes to stdout.
  importCommand
      ->add_option("-o,--output", imported->output, "Parameter file to write, - for stdout")
      ->type_name("FILE")
      ->required()
      ->check(NotEmpty());
}

}  // namespace touch::cli
