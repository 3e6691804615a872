/*
 * Carries a panel mapping between two processes. X11HelperMapper runs the helper program
 * FindX11Helper locates, the helper prints X11HelperReply's one-line JSON, and ParseX11HelperReply
 * reads that back into a PanelMapping or an Error. Kinds and details travel as names, so both
 * sides need matching names rather than matching enum numbers. A reply that cannot be read becomes
 * kNotOpened naming the helper.
 */
#include "desktop/x11_map_helper.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "desktop/program_run.h"

namespace touch {
namespace {

using Json = nlohmann::json;

bool Runnable(const std::filesystem::path& file) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path simply false; access with X_OK asks
  // whether this process may execute the file.
  return std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

std::optional<ErrorKind> KindNamed(std::string_view name) {
  // Tries every ErrorKind value from 0 through kBusy and takes the first whose name matches; an
  // unknown name gives nullopt.
  for (int k = 0; k <= static_cast<int>(ErrorKind::kBusy); ++k) {
    if (ErrorKindName(static_cast<ErrorKind>(k)) == name) return static_cast<ErrorKind>(k);
  }
  return std::nullopt;
}

// The faults a mapping on X11 can find, by the names the reply gives them: the helper and the
// program that runs it may come from different builds, so the reply names rather than numbers.
struct DetailName {
  ErrorDetail detail;
  std::string_view name;
};
constexpr DetailName kDetailNames[] = {
    {ErrorDetail::kNone, "none"},
    {ErrorDetail::kNoXDisplay, "no-x-display"},
    {ErrorDetail::kNoXInput2, "no-xinput2"},
    {ErrorDetail::kNoRandR, "no-randr"},
    {ErrorDetail::kNoOutputs, "no-outputs"},
    {ErrorDetail::kNoSuchOutput, "no-such-output"},
    {ErrorDetail::kOutputEmpty, "output-empty"},
    {ErrorDetail::kOutputOutside, "output-outside"},
    {ErrorDetail::kBadRotation, "bad-rotation"},
    {ErrorDetail::kNoXPointer, "no-x-pointer"},
    {ErrorDetail::kNoXMatrix, "no-x-matrix"},
    {ErrorDetail::kXRefusedProperty, "x-refused-property"},
};

std::string_view DetailNameOf(ErrorDetail detail) {
  for (const DetailName& d : kDetailNames) {
    if (d.detail == detail) return d.name;
  }
  // A detail missing from the table, such as kHelperNotStarted, goes out as "none", so the reading
  // side gets kNone for it.
  return "none";
}

std::optional<ErrorDetail> DetailNamed(std::string_view name) {
  for (const DetailName& d : kDetailNames) {
    if (d.name == name) return d.detail;
  }
  return std::nullopt;
}

Error Unreadable(const std::filesystem::path& helper, ErrorDetail detail) {
  return Error{.kind = ErrorKind::kNotOpened, .message = {}, .detail = detail, .path = helper};
}

std::optional<Error> ErrorOfReply(const Json& json) {
  // Missing optional keys take defaults (detail "none", result -1). A key of the wrong type throws
  // a json exception, which ParseX11HelperReply catches. An unknown kind or detail name makes the
  // whole reply unreadable.
  const auto kind = KindNamed(json.at("error").get<std::string>());
  const auto detail = DetailNamed(json.value("detail", std::string("none")));
  if (!kind || !detail) return std::nullopt;
  return Error{.kind = *kind,
               .message = json.value("message", std::string()),
               .detail = *detail,
               .result = json.value("result", -1),
               .subject = json.value("subject", std::string()),
               .names = json.value("names", std::vector<std::string>())};
}

}  // namespace

std::filesystem::path InstalledX11Helper() {
  return std::filesystem::path(TOUCH_LIBEXEC_DIR) / "touch-utility" / kX11HelperName;
}

std::optional<std::filesystem::path> FindX11Helper() {
  // A non-empty variable decides alone: if it names no runnable file, the search ends here instead
  // of trying the other places.
  if (const char* named = std::getenv(kX11HelperVariable); named != nullptr && *named != '\0') {
    if (Runnable(named)) return std::filesystem::path(named);
    return std::nullopt;
  }
  std::error_code ec;
  // This is the running program's own path, so a helper built beside it in a build tree is found
  // before the installed one.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    if (const auto beside = self.parent_path() / kX11HelperName; Runnable(beside)) return beside;
  }
  if (const auto installed = InstalledX11Helper(); Runnable(installed)) return installed;
  return std::nullopt;
}

std::string X11HelperReply(const Result<PanelMapping>& mapped) {
  if (!mapped) {
    const Error& e = mapped.error();
    Json reply{{"error", ErrorKindName(e.kind)},
               {"detail", DetailNameOf(e.detail)},
               {"subject", e.subject},
               {"names", e.names},
               {"result", e.result}};
    if (!e.message.empty()) reply["message"] = e.message;
    // dump(-1) writes no line breaks, which keeps the reply on one line; replace turns invalid
    // UTF-8 in a string into a replacement character instead of throwing.
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  const OutputGeometry& o = mapped->output;
  // The output's reflection is not sent, so the reading side leaves reflectX and reflectY false.
  return Json{{"output",
               {{"name", o.name},
                {"x", o.x},
                {"y", o.y},
                {"width", o.width},
                {"height", o.height},
                {"rotation", o.rotation}}},
              {"matrix", mapped->matrix},
              {"devices", mapped->devicesSet}}
      .dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Result<PanelMapping>> ParseX11HelperReply(const std::string& reply) {
  // With exceptions off, bad JSON yields a discarded value instead of throwing.
  const Json json = Json::parse(reply, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  try {
    if (json.contains("error")) {
      std::optional<Error> error = ErrorOfReply(json);
      if (!error) return std::nullopt;
      return Result<PanelMapping>(std::move(*error));
    }
    PanelMapping mapping;
    const Json& o = json.at("output");
    mapping.output = OutputGeometry{.name = o.at("name").get<std::string>(),
                                    .x = o.at("x").get<int>(),
                                    .y = o.at("y").get<int>(),
                                    .width = o.at("width").get<int>(),
                                    .height = o.at("height").get<int>(),
                                    .rotation = o.at("rotation").get<int>()};
    mapping.matrix = json.at("matrix").get<Matrix3>();
    mapping.devicesSet = json.at("devices").get<int>();
    return Result<PanelMapping>(std::move(mapping));
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

X11Mapper X11HelperMapper(std::filesystem::path helper) {
  return [helper = std::move(helper)](const std::string& deviceName, const std::string& output,
                                      const std::string& display) -> Result<PanelMapping> {
    std::vector<std::string> args{helper.string(), deviceName, output};
    // Without a display argument, the helper uses $DISPLAY.
    if (!display.empty()) args.push_back(display);
    const std::optional<ProgramRun> run = RunProgram(args);
    if (!run) return Unreadable(helper, ErrorDetail::kHelperNotStarted);
    const std::string& reply = run->out;
    // The helper's exit status is not consulted. Its error reply exits 1 yet parses into that
    // Error, so the reply text alone decides.
    std::optional<Result<PanelMapping>> mapped = ParseX11HelperReply(reply);
    if (!mapped) return Unreadable(helper, ErrorDetail::kHelperUnreadable);
    return std::move(*mapped);
  };
}

}  // namespace touch
