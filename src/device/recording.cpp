/*
 * Records and replays the program's HID traffic. RecordingTransport wraps another HidTransport and
 * passes every call through. Between Start and Stop it turns each listing, open, OUT report and
 * input fetch into a RecordedStep, timed from Start. RecordingFile keeps the file a whole JSON
 * document after every step by overwriting the closing lines with the new exchange and fresh
 * closing lines. Stop removes user paths and has Finish rewrite the file whole with the outcome.
 * LoadRecording and ParseRecording read such a document back, and ReplayTransport answers the
 * program from it. Listings and opens come from their recorded answers, while reports must come in
 * recorded order; the first difference throws ReplayMismatch.
 */
#include "device/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/replace_file.h"

namespace touch {

namespace {

// Keys stay in the order they are written, so a step reads: step, time, what, then its data.
using json = nlohmann::ordered_json;

// These names are both written and parsed, so ParseOpenError depends on each value having a
// distinct name here. The return after the switch covers a value outside the enumeration.
const char* OpenErrorName(OpenError error) {
  switch (error) {
    case OpenError::kNone:
      return "ok";
    case OpenError::kNotFound:
      return "not-found";
    case OpenError::kPermissionDenied:
      return "permission-denied";
    case OpenError::kOther:
      return "failed";
  }
  return "failed";
}

// Inverts OpenErrorName by trying the four values in turn. An exact match is needed, so "failed"
// gives kOther and "Failed" gives nothing.
std::optional<OpenError> ParseOpenError(const std::string& name) {
  for (const OpenError error :
       {OpenError::kNone, OpenError::kNotFound, OpenError::kPermissionDenied, OpenError::kOther}) {
    if (name == OpenErrorName(error)) return error;
  }
  return std::nullopt;
}

json DeviceJson(const RecordedDevice& device) {
  json out;
  out["path"] = device.path;
  // Unknown ids are written as null, and DeviceFrom reads a null in either field as both unknown.
  out["vid"] = device.idsKnown ? json(device.vendorId) : json(nullptr);
  out["pid"] = device.idsKnown ? json(device.productId) : json(nullptr);
  out["usb_port"] = device.description.usbPort;
  out["report_lengths"] = {{"input", device.lengths.input},
                           {"output", device.lengths.output},
                           {"feature", device.lengths.feature}};
  out["input_buffers"] = device.inputBuffers;
  out["descriptor"] =
      HexBytes(device.description.descriptor.data(), device.description.descriptor.size());
  return out;
}

json StepJson(const Recording& recording, const RecordedStep& step, size_t index) {
  json out;
  // Steps are numbered from 1, matching the step numbers ReplayMismatch and ParseRecording print.
  out["step"] = index + 1;
  out["t_us"] = step.timeUs;
  switch (step.kind) {
    case StepKind::kEnumerate: {
      out["op"] = "enumerate";
      json list = json::array();
      for (const HidInterfaceInfo& info : step.interfaces) {
        list.push_back({{"path", info.path}, {"vid", info.vendorId}, {"pid", info.productId}});
      }
      out["interfaces"] = std::move(list);
      break;
    }
    case StepKind::kOpen:
      out["op"] = "open";
      out["path"] = step.path;
      out["result"] = OpenErrorName(step.openError);
      // The device's identity goes with the first open of its path only.
      if (const auto it = recording.devices.find(step.path);
          step.openError == OpenError::kNone && it != recording.devices.end() &&
          std::none_of(recording.steps.begin(),
                       recording.steps.begin() + static_cast<std::ptrdiff_t>(index),
                       [&](const RecordedStep& earlier) {
                         return earlier.kind == StepKind::kOpen && earlier.path == step.path &&
                                earlier.openError == OpenError::kNone;
                       })) {
        out["device"] = DeviceJson(it->second);
      }
      break;
    case StepKind::kOut:
      out["op"] = "out";
      out["bytes"] = HexBytes(step.bytes.data(), step.bytes.size());
      out["result"] = step.sent ? "ok" : "failed";
      break;
    case StepKind::kIn:
      out["op"] = "in";
      out["report"] = step.reportId;
      out["length"] = step.length;
      // The result is the transfer's own return, so it may be negative or zero. Only bytes
      // actually received are kept.
      out["result"] = step.received;
      out["bytes"] = HexBytes(step.bytes.data(), step.bytes.size());
      break;
  }
  return out;
}

// The document up to its first exchange, and from after its last one: exchanges stand one
// per line between them, so a recording reads (and diffs) as a list of reports.
std::string Head(const Recording& recording) {
  // Each top-level field is dumped on a line of its own instead of dumping the whole object. This
  // leaves the text open after "exchanges": [, where Entry and Tail continue it. The replace
  // handler writes invalid UTF-8 as a replacement character instead of throwing.
  std::string text = "{\n";
  const auto field = [&text](const char* name, const json& value) {
    text += "  \"" + std::string(name) +
            "\": " + value.dump(-1, ' ', false, json::error_handler_t::replace) + ",\n";
  };
  field("format", kRecordingFormat);
  field("version", kRecordingVersion);
  field("program", recording.program);
  field("transfer", recording.transfer ? json(OutputPathName(*recording.transfer)) : json(nullptr));
  field("command", recording.command);
  // The header describes the last device opened, or null when nothing was opened.
  const auto last = recording.devices.find(recording.lastDevice);
  field("device", last != recording.devices.end() ? DeviceJson(last->second) : json(nullptr));
  return text + "  \"exchanges\": [";
}

std::string Tail(const Recording& recording) {
  json result = nullptr;
  // Without an outcome, for instance while the recording is still being written, result is null.
  if (recording.outcome) {
    result = {{"exit", recording.outcome->exitCode},
              {"stdout", recording.outcome->stdoutText},
              {"stderr", recording.outcome->stderrText}};
  }
  return "\n  ],\n  \"result\": " + result.dump(-1, ' ', false, json::error_handler_t::replace) +
         "\n}\n";
}

std::string Entry(const Recording& recording, const RecordedStep& step, size_t index) {
  // Only the first entry has no leading comma, so head, entries and tail always join into valid
  // JSON. Append depends on this for each single step it writes.
  return (index == 0 ? "\n    " : ",\n    ") +
         StepJson(recording, step, index).dump(-1, ' ', false, json::error_handler_t::replace);
}

// A recording that could not be written to: the file system's account (subject) or the errno.
Error FileError(const std::string& path, std::string subject, int error = 0,
                ErrorDetail detail = ErrorDetail::kNone) {
  // detail tells Append's two failures apart: cut short or possibly torn.
  return Error{.kind = ErrorKind::kFile,
               .message = {},
               .detail = detail,
               .path = path,
               .step = FailedStep::kWriteRecording,
               .subject = std::move(subject),
               .osError = error};
}

Error Unreadable(const std::string& path, ErrorDetail detail, std::string subject,
                 ErrorKind kind = ErrorKind::kBadInput) {
  return Error{.kind = kind,
               .message = {},
               .detail = detail,
               .path = path,
               .step = FailedStep::kReadRecording,
               .subject = std::move(subject)};
}

// A whole number of type T, or std::invalid_argument: json's own get<T>() would cut
// 4294967297 to 1 and take 65537 for a vendor id of 1.
template <typename T>
T Whole(const json& value, const char* what) {
  // Any JSON number that is not whole, and any string, bool or null, leaves fits false.
  // Whole<uint16_t> of 65537 fails the unsigned check, and Whole<uint16_t> of -1 fails number >=
  // 0. Whole<int> of -1 passes the signed branch.
  bool fits = false;
  if (value.is_number_unsigned()) {
    fits = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max());
  } else if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    if constexpr (std::is_signed_v<T>) {
      fits = number >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
             number <= static_cast<int64_t>(std::numeric_limits<T>::max());
    } else {
      fits = number >= 0 && static_cast<uint64_t>(number) <= std::numeric_limits<T>::max();
    }
  }
  if (!fits) {
    throw std::invalid_argument(std::string(what) + " " + value.dump() + " is not a whole number " +
                                "from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                                std::to_string(std::numeric_limits<T>::max()));
  }
  // Once the range is checked, get<T> cannot truncate.
  return value.get<T>();
}

// Throws json's errors on a malformed document; ParseRecording turns them into a sentence.
RecordedDevice DeviceFrom(const json& in) {
  RecordedDevice device;
  device.path = in.at("path").get<std::string>();
  // Both fields must be non-null. A null vid with a numeric pid makes both unknown, and the pid is
  // not read.
  device.idsKnown = !in.at("vid").is_null() && !in.at("pid").is_null();
  if (device.idsKnown) {
    device.vendorId = Whole<uint16_t>(in.at("vid"), "its vid");
    device.productId = Whole<uint16_t>(in.at("pid"), "its pid");
  }
  // usb_port, input_buffers and descriptor are optional. A missing descriptor is the empty string,
  // which ParseHexBytes turns into an empty vector.
  device.description.usbPort = in.value("usb_port", std::string());
  const json& lengths = in.at("report_lengths");
  device.lengths =
      ReportLengths{.input = Whole<uint16_t>(lengths.at("input"), "its input length"),
                    .output = Whole<uint16_t>(lengths.at("output"), "its output length"),
                    .feature = Whole<uint16_t>(lengths.at("feature"), "its feature length")};
  device.inputBuffers = in.contains("input_buffers")
                            ? Whole<uint16_t>(in.at("input_buffers"), "its input_buffers")
                            : uint16_t{0};
  const auto descriptor = ParseHexBytes(in.value("descriptor", std::string()));
  if (!descriptor) throw std::invalid_argument("the descriptor is not hex");
  device.description.descriptor = *descriptor;
  return device;
}

std::vector<uint8_t> BytesFrom(const json& step) {
  const auto bytes = ParseHexBytes(step.at("bytes").get<std::string>());
  if (!bytes) throw std::invalid_argument("its bytes are not hex");
  return *bytes;
}

RecordedStep StepFrom(const json& in, Recording& recording) {
  RecordedStep step;
  // A missing time reads as 0. Replay never looks at the time.
  step.timeUs = in.contains("t_us") ? Whole<int64_t>(in.at("t_us"), "its t_us") : 0;
  const std::string op = in.at("op").get<std::string>();
  if (op == "enumerate") {
    step.kind = StepKind::kEnumerate;
    for (const json& info : in.at("interfaces")) {
      step.interfaces.push_back(
          HidInterfaceInfo{.path = info.at("path").get<std::string>(),
                           .vendorId = Whole<uint16_t>(info.at("vid"), "a vid"),
                           .productId = Whole<uint16_t>(info.at("pid"), "a pid")});
    }
  } else if (op == "open") {
    step.kind = StepKind::kOpen;
    step.path = in.at("path").get<std::string>();
    const auto error = ParseOpenError(in.at("result").get<std::string>());
    if (!error) throw std::invalid_argument("its result is not one of ok, not-found, ...");
    step.openError = *error;
    // A device object becomes the entry for its own path in the map, and a later one for the same
    // path replaces the earlier one.
    if (in.contains("device") && !in.at("device").is_null()) {
      RecordedDevice device = DeviceFrom(in.at("device"));
      recording.devices[device.path] = std::move(device);
    }
  } else if (op == "out") {
    step.kind = StepKind::kOut;
    step.bytes = BytesFrom(in);
    // Any result other than "ok" replays as a failed send.
    step.sent = in.at("result").get<std::string>() == "ok";
  } else if (op == "in") {
    step.kind = StepKind::kIn;
    step.reportId = Whole<uint8_t>(in.at("report"), "its report");
    step.length = Whole<uint16_t>(in.at("length"), "its length");
    step.received = Whole<int>(in.at("result"), "its result");
    step.bytes = BytesFrom(in);
    // A reply is replayed as it was received: a result longer than the bytes kept would have
    // the program read bytes the recording never had.
    if (step.received > 0 && static_cast<size_t>(step.received) > step.bytes.size()) {
      throw std::invalid_argument("its result is " + std::to_string(step.received) +
                                  " bytes, but it holds " + std::to_string(step.bytes.size()));
    }
  } else {
    throw std::invalid_argument("'" + op + "' is not an exchange");
  }
  return step;
}

// Bytes as two lowercase hex digits separated by spaces, for the mismatch messages: {0x0a, 0x1b}
// gives "0a 1b".
std::string Spaced(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ' ';
    text += HexBytes(&bytes[i], 1);
  }
  return text;
}

std::string Hex2(uint8_t byte) { return "0x" + HexBytes(&byte, 1); }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty from would match at every position, and from equal to to would change nothing, so
  // both return at once.
  if (from.empty() || from == to) return;
  // The search resumes after the inserted text, so a to that contains from is not replaced again.
  // Replacing "/h" by "/h/x" in "/h" gives "/h/x" and then stops.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// Two lowercase digits per byte, high nibble first: 0xAB gives "ab". The output holds exactly 2 ×
// length characters.
std::string HexBytes(const uint8_t* data, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (size_t i = 0; i < length; ++i) {
    text += kHex[data[i] >> 4];
    text += kHex[data[i] & 0x0F];
  }
  return text;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  // Odd lengths are refused outright, so each pass can read i and i + 1. The empty string gives an
  // empty vector.
  if (text.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

// The same layout that RecordingFile builds step by step, so the final rewrite keeps one exchange
// per line.
std::string RecordingText(const Recording& recording) {
  std::string text = Head(recording);
  for (size_t i = 0; i < recording.steps.size(); ++i) {
    text += Entry(recording, recording.steps[i], i);
  }
  return text + Tail(recording);
}

Result<Recording> ParseRecording(std::string_view text, const std::string& name) {
  const auto refused = [&name](std::string why) {
    return Unreadable(name, ErrorDetail::kNotRecording, std::move(why));
  };
  // Parsing without exceptions gives a discarded value on bad JSON. The format, version and JSON
  // checks therefore answer with a sentence before the try block is reached.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return refused("it is not JSON");
  if (document.value("format", std::string()) != kRecordingFormat) {
    return refused("its format is not \"" + std::string(kRecordingFormat) + "\"");
  }
  if (!document.contains("version") || !document["version"].is_number_integer()) {
    return refused("it has no version");
  }
  // Compared as the number written, never cut to an int on the way.
  if (const json& version = document["version"];
      version.is_number_unsigned() ? version.get<uint64_t>() != kRecordingVersion
                                   : version.get<int64_t>() != kRecordingVersion) {
    return refused("it is of version " + version.dump() + ", this program reads " +
                   std::to_string(kRecordingVersion));
  }
  Recording recording;
  size_t index = 0;
  try {
    recording.program = document.value("program", std::string());
    if (document.contains("transfer") && document["transfer"].is_string()) {
      const std::string name = document["transfer"].get<std::string>();
      // A transfer name that is neither known name leaves transfer unset.
      for (const OutputPath path : {OutputPath::kInterruptOut, OutputPath::kSetReport}) {
        if (name == OutputPathName(path)) recording.transfer = path;
      }
    }
    if (document.contains("command")) {
      recording.command = document["command"].get<std::vector<std::string>>();
    }
    if (document.contains("device") && !document["device"].is_null()) {
      RecordedDevice device = DeviceFrom(document["device"]);
      recording.lastDevice = device.path;
      recording.devices[device.path] = std::move(device);
    }
    // index counts the steps parsed whole, so an exception inside an exchange is reported as step
    // index + 1.
    for (const json& step : document.at("exchanges")) {
      recording.steps.push_back(StepFrom(step, recording));
      ++index;
    }
    if (document.contains("result") && !document["result"].is_null()) {
      const json& result = document["result"];
      recording.outcome = RecordedOutcome{.exitCode = Whole<int>(result.at("exit"), "its exit"),
                                          .stdoutText = result.value("stdout", std::string()),
                                          .stderrText = result.value("stderr", std::string())};
    }
  } catch (const std::exception& e) {
    // When every exchange parsed, the fault lies elsewhere, for example in result, and the whole
    // document is named instead of a step.
    const std::string where = index < document.value("exchanges", json::array()).size()
                                  ? "step " + std::to_string(index + 1) + " is malformed"
                                  : "it is malformed";
    return refused(where + " (" + e.what() + ")");
  }
  return recording;
}

Result<Recording> LoadRecording(const std::string& path) {
  // A recording of a long session (a firmware update) is far above the limit for the files
  // the program otherwise reads, but anything beyond 64 MiB is not one of ours.
  constexpr size_t kLargestRecording = size_t{64} << 20;
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  // ReadFileHead keeps at most the limit but reports the file's full size, so an oversized file is
  // refused by its size instead of being parsed cut short.
  if (std::string why = ReadFileHead(path, kLargestRecording, &bytes, &size); !why.empty()) {
    return Unreadable(path, ErrorDetail::kNone, std::move(why), ErrorKind::kFile);
  }
  if (size > kLargestRecording) return Unreadable(path, ErrorDetail::kTooLarge, {});
  return ParseRecording(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        path);
}

// Each argument's value is taken after "--option=" or after a short option such as "-o". If that
// value is absolute, starts with "~/" or starts with home, and it contains a slash, it is cut to
// its last component. "--output=/home/a/x.par" becomes "--output=x.par", and the pair is
// remembered for rewriting the output texts.
void KeepUserOut(Recording& recording, const std::string& home) {
  std::vector<std::pair<std::string, std::string>> replaced;
  for (std::string& argument : recording.command) {
    // "-o/home/a/x.par" and "--output=/home/a/x.par" carry a path after their option.
    size_t start = 0;
    if (argument.starts_with("--") && argument.find('=') != std::string::npos) {
      start = argument.find('=') + 1;
    } else if (argument.size() > 2 && argument[0] == '-' && argument[1] != '-') {
      start = 2;
    }
    const std::string value = argument.substr(start);
    const bool userPath = value.starts_with('/') || value.starts_with("~/") ||
                          (!home.empty() && value.starts_with(home));
    // The slash check also keeps rfind below from failing, for example when home has no slash and
    // the value starts with home.
    if (!userPath || value.find('/') == std::string::npos) continue;
    const std::string name = value.substr(value.rfind('/') + 1);
    replaced.emplace_back(value, name);
    argument.resize(start);
    argument += name;
  }
  // The output texts are only rewritten when an outcome was recorded.
  if (!recording.outcome) return;
  // Longest first, so that a path is not cut by a shorter one inside it.
  std::sort(replaced.begin(), replaced.end(),
            [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (std::string* text : {&recording.outcome->stdoutText, &recording.outcome->stderrText}) {
    for (const auto& [from, to] : replaced) ReplaceAll(*text, from, to);
    // A home of "/" would turn every slash into "~", so only a longer home is replaced.
    if (home.size() > 1) ReplaceAll(*text, home, "~");
  }
}

// The file first gets a complete document with no exchanges. It is reopened for positioned writes,
// with end_ at the head's length, which is where the closing lines start and where each entry
// goes. O_NOFOLLOW makes the open fail if path is now a symbolic link.
Status RecordingFile::Begin(const std::string& path, const Recording& header, bool force) {
  path_ = path;
  force_ = force;
  first_ = true;
  const std::string head = Head(header);
  const std::string text = head + Tail(header);
  const Status written =
      ReplaceFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  ReplaceOptions{.force = force});
  if (!written.ok()) {
    Error fault = written.error();
    fault.step = FailedStep::kStartRecording;
    fault.path = path;
    // The file system's message moves into subject and leaves message empty, as every other Error
    // here has it.
    fault.subject = std::exchange(fault.message, {});
    return fault;
  }
  fd_ = UniqueFd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd_.valid()) return FileError(path, {}, errno);
  end_ = head.size();
  return {};
}

Status RecordingFile::Append(const Recording& recording, const RecordedStep& step, size_t index) {
  // After a failed Begin or an earlier failed Append there is no descriptor. Steps are then only
  // kept in memory, and the call reports success.
  if (!fd_.valid()) return {};
  const std::string entry = Entry(recording, step, index);
  // One write puts the exchange and the closing lines after it, over the old closing lines:
  // a kill before or after it leaves a whole document.
  const std::string tail = Tail(recording);
  const std::string text = entry + tail;
  const auto put = [this](const std::string& bytes, uint64_t at) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as ENOSPC, so the loop cannot spin forever on a file that
      // takes nothing.
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      done += static_cast<size_t>(n);
    }
    return 0;
  };
  // With end_ at 300, the entry and tail are written from 300 on. On success end_ becomes 300 plus
  // the entry's length, the tail's new offset.
  if (const int error = put(text, end_); error != 0) {
    // A full disk (or a file size limit) took part of it: the old closing lines go back where
    // they were, into space the file already had, and the file ends after them again. The
    // recording stays whole up to the exchange before; nothing more is written to it.
    const bool mended =
        put(tail, end_) == 0 && ::ftruncate(fd_.get(), static_cast<off_t>(end_ + tail.size())) == 0;
    fd_ = UniqueFd();
    return FileError(path_, {}, error, mended ? ErrorDetail::kCutShort : ErrorDetail::kMayBeTorn);
  }
  end_ += entry.size();
  return {};
}

Status RecordingFile::Finish(const Recording& recording) {
  // The descriptor is closed before the rewrite, so nothing further is appended to the file being
  // replaced.
  fd_ = UniqueFd();
  const std::string text = RecordingText(recording);
  const Status written =
      ReplaceFile(path_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  ReplaceOptions{.force = force_});
  // The failure message becomes the subject. The errno from ReplaceFile is kept.
  if (!written.ok()) return FileError(path_, written.message(), written.error().osError);
  return {};
}

RecordingTransport::RecordingTransport(std::unique_ptr<HidTransport> inner, std::string program)
    : inner_(std::move(inner)), program_(std::move(program)) {}

// A program that leaves without stopping (the window's exit keys) still gets the final document.
RecordingTransport::~RecordingTransport() { (void)Stop(); }

Status RecordingTransport::Start(const std::string& path, std::vector<std::string> command,
                                 bool force) {
  // State from an earlier recording is cleared before Begin. The transport only becomes active if
  // Begin succeeded, so a failed start records nothing.
  recording_ = Recording{};
  recording_.program = program_;
  recording_.command = std::move(command);
  writeError_.reset();
  keptPaths_.clear();
  if (Status begun = file_.Begin(path, recording_, force); !begun.ok()) return begun;
  path_ = path;
  active_ = true;
  start_ = std::chrono::steady_clock::now();
  return {};
}

Status RecordingTransport::Stop(std::optional<RecordedOutcome> outcome, const std::string& home) {
  if (!active_) return {};
  active_ = false;
  // KeepUserOut runs before Finish, so the rewritten file has the cut paths in both the command
  // and the outcome.
  recording_.outcome = std::move(outcome);
  KeepUserOut(recording_, home);
  Status finished = file_.Finish(recording_);
  // A write error during the session outranks Finish's result, even when the final rewrite
  // succeeded.
  if (writeError_) return *writeError_;
  return finished;
}

void RecordingTransport::Add(RecordedStep step) {
  // Times are microseconds since Start on the steady clock.
  step.timeUs = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start_)
                    .count();
  // The step is kept even after a write error, so Finish still writes the whole session.
  recording_.steps.push_back(std::move(step));
  if (writeError_) return;
  if (Status appended =
          file_.Append(recording_, recording_.steps.back(), recording_.steps.size() - 1);
      !appended.ok()) {
    writeError_ = appended.error();
  }
}

std::vector<HidInterfaceInfo> RecordingTransport::Enumerate() {
  std::vector<HidInterfaceInfo> interfaces = inner_->Enumerate();
  if (active_) {
    RecordedStep step;
    step.kind = StepKind::kEnumerate;
    for (const HidInterfaceInfo& info : interfaces) {
      // Only interfaces the filter keeps are recorded. Their paths gather in keptPaths_ for the
      // whole session, so Open can skip the others.
      if (keep_ && !keep_(info)) continue;
      step.interfaces.push_back(info);
      keptPaths_.insert(info.path);
    }
    Add(std::move(step));
  }
  return interfaces;
}

HidHandle RecordingTransport::Open(const std::string& path, OpenError* why) {
  OpenError reason = OpenError::kNone;
  const HidHandle handle = inner_->Open(path, &reason);
  if (why != nullptr) *why = reason;
  // The program opens every listed interface to read its ids; those the filter left out of the
  // lists stay out here too.
  if (!active_ || (keep_ && !keptPaths_.contains(path))) return handle;
  // -1 is the failed handle, and a failed open records no device.
  if (handle != -1) {
    RecordedDevice device;
    device.path = path;
    device.idsKnown = inner_->GetAttributes(handle, &device.vendorId, &device.productId);
    device.lengths = inner_->GetReportLengths(handle);
    device.inputBuffers = inner_->GetInputBufferCount(handle);
    device.description = inner_->Describe(path);
    if (device.idsKnown) {
      const HidInterfaceInfo info{
          .path = path, .vendorId = device.vendorId, .productId = device.productId};
      // transfer follows the most recent open whose ids and output path are known.
      if (const auto output = inner_->OutputPathOf(info)) recording_.transfer = *output;
    }
    recording_.devices[path] = std::move(device);
    recording_.lastDevice = path;
  }
  RecordedStep step;
  step.kind = StepKind::kOpen;
  step.path = path;
  // A failure that gave no reason is recorded as kOther, so a replay still refuses the open
  // instead of answering kNone.
  step.openError = handle != -1                 ? OpenError::kNone
                   : reason == OpenError::kNone ? OpenError::kOther
                                                : reason;
  Add(std::move(step));
  return handle;
}

bool RecordingTransport::SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) {
  const bool sent = inner_->SetOutputReport(handle, data, length);
  if (active_) {
    RecordedStep step;
    step.kind = StepKind::kOut;
    step.bytes.assign(data, data + length);
    step.sent = sent;
    Add(std::move(step));
  }
  return sent;
}

int RecordingTransport::GetInputReport(HidHandle handle, uint8_t* data, size_t length) {
  // The report id is read before the call, because the call overwrites the buffer with the reply.
  const uint8_t reportId = length > 0 ? data[0] : 0;
  const int received = inner_->GetInputReport(handle, data, length);
  if (active_) {
    // Kept bytes are capped at the buffer length, and a failed or empty fetch keeps none.
    const size_t kept = received > 0 ? std::min(static_cast<size_t>(received), length) : 0;
    RecordedStep step;
    step.kind = StepKind::kIn;
    step.bytes.assign(data, data + kept);
    step.reportId = reportId;
    step.length = length;
    step.received = received;
    Add(std::move(step));
  }
  return received;
}

ReplayTransport::ReplayTransport(Recording recording, std::string name)
    : recording_(std::move(recording)), name_(std::move(name)) {}

// Listings and opens are answered as recorded, however often the program asks: how it scans
// the bus is its own business. What it sends to the device is not.
std::vector<HidInterfaceInfo> ReplayTransport::Enumerate() {
  // A listing next in line is consumed. Otherwise the first call looks ahead for the first
  // recorded listing, and every later call repeats the last one, which is empty if nothing was
  // ever recorded.
  if (cursor_ < recording_.steps.size() && recording_.steps[cursor_].kind == StepKind::kEnumerate) {
    lastListing_ = recording_.steps[cursor_++].interfaces;
    listed_ = true;
  } else if (!listed_) {
    for (size_t i = cursor_; i < recording_.steps.size(); ++i) {
      if (recording_.steps[i].kind == StepKind::kEnumerate) {
        lastListing_ = recording_.steps[i].interfaces;
        break;
      }
    }
    listed_ = true;
  }
  return lastListing_;
}

HidHandle ReplayTransport::Open(const std::string& path, OpenError* why) {
  OpenError reason = OpenError::kNotFound;
  // The answer is taken from the next step if it opens this path, then from the last answer for
  // this path, then from the first later open of it. With none of these, the path is not found.
  if (cursor_ < recording_.steps.size() && recording_.steps[cursor_].kind == StepKind::kOpen &&
      recording_.steps[cursor_].path == path) {
    reason = recording_.steps[cursor_++].openError;
    lastOpen_[path] = reason;
  } else if (const auto it = lastOpen_.find(path); it != lastOpen_.end()) {
    reason = it->second;
  } else {
    for (size_t i = cursor_; i < recording_.steps.size(); ++i) {
      if (recording_.steps[i].kind == StepKind::kOpen && recording_.steps[i].path == path) {
        reason = recording_.steps[i].openError;
        break;
      }
    }
  }
  // An open recorded as successful still fails if the recording holds no device for the path,
  // because there would be no ids or lengths to answer with.
  if (reason == OpenError::kNone && !recording_.devices.contains(path)) {
    reason = OpenError::kNotFound;
  }
  if (why != nullptr) *why = reason;
  if (reason != OpenError::kNone) return -1;
  // Each success gets a new handle, so the same path opened twice yields two handles.
  const HidHandle handle = nextHandle_++;
  open_[handle] = path;
  return handle;
}

// nullptr for a handle that Open never gave, or for a path with no recorded device.
const RecordedDevice* ReplayTransport::DeviceOf(HidHandle handle) const {
  const auto it = open_.find(handle);
  if (it == open_.end()) return nullptr;
  const auto device = recording_.devices.find(it->second);
  return device == recording_.devices.end() ? nullptr : &device->second;
}

bool ReplayTransport::GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) {
  const RecordedDevice* device = DeviceOf(handle);
  if (device == nullptr || !device->idsKnown) return false;
  *vendorId = device->vendorId;
  *productId = device->productId;
  return true;
}

ReportLengths ReplayTransport::GetReportLengths(HidHandle handle) {
  const RecordedDevice* device = DeviceOf(handle);
  return device != nullptr ? device->lengths : ReportLengths{};
}

uint16_t ReplayTransport::GetInputBufferCount(HidHandle handle) {
  const RecordedDevice* device = DeviceOf(handle);
  return device != nullptr ? device->inputBuffers : 0;
}

DeviceDescription ReplayTransport::Describe(const std::string& path) {
  const auto it = recording_.devices.find(path);
  return it != recording_.devices.end() ? it->second.description : DeviceDescription{};
}

// Listing and open steps are skipped because they are answered out of order. The value is
// steps.size() when no report is left.
size_t ReplayTransport::NextReport() const {
  size_t i = cursor_;
  while (i < recording_.steps.size() && recording_.steps[i].kind != StepKind::kOut &&
         recording_.steps[i].kind != StepKind::kIn) {
    ++i;
  }
  return i;
}

void ReplayTransport::Mismatch(size_t index, const std::string& what) {
  // Mismatch always throws, so the checks after each call in the callers run only when nothing
  // departed.
  departed_ = true;
  throw ReplayMismatch(index + 1, "The replay of '" + name_ + "' departs from the recording at " +
                                      "step " + std::to_string(index + 1) + ": " + what);
}

bool ReplayTransport::SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) {
  const std::vector<uint8_t> sent(data, data + length);
  const size_t index = NextReport();
  if (index == recording_.steps.size()) {
    Mismatch(index,
             "the program sends an OUT report after the recording's last one.\n  sent:     " +
                 Spaced(sent));
  }
  const RecordedStep& step = recording_.steps[index];
  if (step.kind != StepKind::kOut) {
    Mismatch(index, "the program sends an OUT report where the recording fetches input report " +
                        Hex2(step.reportId) + ".\n  sent:     " + Spaced(sent));
  }
  // Recorded 02 10 03 against sent 02 10 04 gives "byte 2 ... is 0x04, the recording has 0x03".
  // When one report is a prefix of the other, the two lengths are compared instead.
  if (step.bytes != sent) {
    const size_t common = std::min(step.bytes.size(), sent.size());
    size_t at = 0;
    while (at < common && step.bytes[at] == sent[at]) ++at;
    std::string what =
        at < common ? "byte " + std::to_string(at) + " of the OUT report is " + Hex2(sent[at]) +
                          ", the recording has " + Hex2(step.bytes[at])
                    : "the OUT report is " + std::to_string(sent.size()) +
                          " bytes long, the recording's " + std::to_string(step.bytes.size());
    Mismatch(index,
             what + ".\n  recorded: " + Spaced(step.bytes) + "\n  sent:     " + Spaced(sent));
  }
  if (DeviceOf(handle) == nullptr) {
    Mismatch(index, "the program sends its OUT report to a device it has not opened.");
  }
  // The cursor jumps past the matched report, and with it past any listing or open steps before
  // it.
  cursor_ = index + 1;
  return step.sent;
}

int ReplayTransport::GetInputReport(HidHandle handle, uint8_t* data, size_t length) {
  const uint8_t reportId = length > 0 ? data[0] : 0;
  const size_t index = NextReport();
  const std::string asked =
      "input report " + Hex2(reportId) + " (" + std::to_string(length) + " bytes)";
  if (index == recording_.steps.size()) {
    Mismatch(index, "the program fetches " + asked + " after the recording's last report.");
  }
  const RecordedStep& step = recording_.steps[index];
  if (step.kind != StepKind::kIn) {
    Mismatch(index, "the program fetches " + asked +
                        " where the recording sends\n  recorded: " + Spaced(step.bytes));
  }
  // Both the id and the buffer length must match the recorded fetch, since the recorded bytes were
  // sized to it.
  if (step.reportId != reportId || step.length != length) {
    Mismatch(index, "the program fetches " + asked + ", the recording input report " +
                        Hex2(step.reportId) + " (" + std::to_string(step.length) + " bytes).");
  }
  if (DeviceOf(handle) == nullptr) {
    Mismatch(index, "the program fetches a report from a device it has not opened.");
  }
  cursor_ = index + 1;
  // At most length bytes are copied. The recorded result is returned as it stands, including a
  // negative one.
  std::copy_n(step.bytes.begin(), std::min(step.bytes.size(), length), data);
  return step.received;
}

// Empty when every recorded report was asked for. Otherwise the message names the first unused
// report and counts all the OUT and input steps left, for example 3 when one OUT and two fetches
// remain.
std::string ReplayTransport::Unfinished() const {
  const size_t index = NextReport();
  if (index == recording_.steps.size()) return {};
  size_t left = 0;
  for (size_t i = index; i < recording_.steps.size(); ++i) {
    if (recording_.steps[i].kind == StepKind::kOut || recording_.steps[i].kind == StepKind::kIn) {
      ++left;
    }
  }
  const RecordedStep& step = recording_.steps[index];
  return "The replay of '" + name_ + "' departs from the recording at step " +
         std::to_string(index + 1) + ": the program ended where the recording " +
         (step.kind == StepKind::kOut ? "sends\n  recorded: " + Spaced(step.bytes)
                                      : "fetches input report " + Hex2(step.reportId)) +
         "\n  (" + std::to_string(left) + " recorded reports were never asked for).";
}

}  // namespace touch
