// Recordings of a session with a controller: every exchange over a HidTransport, kept as a
// versioned JSON document that a supporter can read and a test can replay.
//
// RecordingTransport sits over any transport (hidapi, the simulator, a replay) and writes the
// session to a file as it happens, so a program killed half-way leaves a readable recording up
// to its last exchange. ReplayTransport is a transport of its own: it lists and opens the
// recorded devices and answers each report the program sends with the recorded reply, as long
// as the program sends what the recording holds, byte for byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/result.h"
#include "device/hid_transport.h"
#include "device/output_path.h"

namespace touch {

inline constexpr std::string_view kRecordingFormat = "touch-recording";
inline constexpr int kRecordingVersion = 1;

// What a recording knows of one device the program opened.
struct RecordedDevice {
  std::string path;
  bool idsKnown = false;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  ReportLengths lengths;
  uint16_t inputBuffers = 0;
  DeviceDescription description;
};

enum class StepKind { kEnumerate, kOpen, kOut, kIn };

// One exchange with the transport, in the order the program made them.
struct RecordedStep {
  StepKind kind = StepKind::kOut;
  int64_t timeUs = 0;  // since the recording started
  // kEnumerate: the interfaces listed.
  std::vector<HidInterfaceInfo> interfaces;
  // kOpen: the path and how opening it went.
  std::string path;
  OpenError openError = OpenError::kNone;
  // kOut: the report sent and whether it went. kIn: the report id and length asked for, the
  // bytes received (received < 0: the fetch failed).
  std::vector<uint8_t> bytes;
  bool sent = false;
  uint8_t reportId = 0;
  size_t length = 0;
  int received = -1;
};

// How the recorded program ended (touchctl's commands; the window leaves it out).
struct RecordedOutcome {
  int exitCode = 0;
  std::string stdoutText;
  std::string stderrText;
};

struct Recording {
  std::string program;                 // "touchctl 1.0.0"
  std::optional<OutputPath> transfer;  // how the kernel sent output reports (none: simulator)
  std::vector<std::string> command;    // the arguments that replay the session
  std::map<std::string, RecordedDevice> devices;  // by path
  std::string lastDevice;                         // path of the device opened last
  std::vector<RecordedStep> steps;
  std::optional<RecordedOutcome> outcome;
};

// The whole recording as its JSON document.
[[nodiscard]] std::string RecordingText(const Recording& recording);
// Reads a recording; name is how messages call the file. A document of a later version, or
// one that is not a recording, is refused (kBadInput) with a sentence saying why.
[[nodiscard]] Result<Recording> ParseRecording(std::string_view text, const std::string& name);
[[nodiscard]] Result<Recording> LoadRecording(const std::string& path);

// Replaces output arguments and texts that name the user's files by what replays the same:
// an absolute or home path becomes its file name, in the arguments and wherever the outputs
// repeat it, and the home folder left anywhere else becomes "~".
void KeepUserOut(Recording& recording, const std::string& home);

// Writes a recording as it grows: the document is complete after every exchange (each new
// exchange is written over the document's closing lines in one write), and replaced as a whole
// by the final document at Finish.
class RecordingFile {
 public:
  // Creates or replaces the file (through ReplaceFile, with its refusals) with the header of
  // the recording and no exchanges.
  [[nodiscard]] Status Begin(const std::string& path, const Recording& header, bool force);
  [[nodiscard]] Status Append(const Recording& recording, const RecordedStep& step, size_t index);
  [[nodiscard]] Status Finish(const Recording& recording);
  bool open() const { return fd_.valid(); }

 private:
  std::string path_;
  bool force_ = false;
  UniqueFd fd_;
  uint64_t end_ = 0;  // where the closing lines start
  bool first_ = true;
};

// Passes every call to the transport beneath and, while a recording runs, records it.
class RecordingTransport final : public HidTransport {
 public:
  RecordingTransport(std::unique_ptr<HidTransport> inner, std::string program);
  ~RecordingTransport() override;
  RecordingTransport(const RecordingTransport&) = delete;
  RecordingTransport& operator=(const RecordingTransport&) = delete;

  // Only the interfaces this accepts are kept in a recording's lists (the bridge's vendors):
  // a machine's keyboard and mouse are none of a supporter's business.
  void SetFilter(std::function<bool(const HidInterfaceInfo&)> keep) { keep_ = std::move(keep); }

  // Starts recording to path; the command is what replays it (may be empty).
  [[nodiscard]] Status Start(const std::string& path, std::vector<std::string> command,
                             bool force = false);
  // Ends the recording with the outcome (if any) and writes the final document. A write that
  // failed on the way is reported here.
  [[nodiscard]] Status Stop(std::optional<RecordedOutcome> outcome = std::nullopt,
                            const std::string& home = {});
  bool recording() const { return active_; }
  const std::string& path() const { return path_; }
  const Recording& current() const { return recording_; }
  HidTransport& inner() { return *inner_; }

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenError* why) override;
  void Close(HidHandle handle) override { inner_->Close(handle); }
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override {
    return inner_->GetAttributes(handle, vendorId, productId);
  }
  ReportLengths GetReportLengths(HidHandle handle) override {
    return inner_->GetReportLengths(handle);
  }
  uint16_t GetInputBufferCount(HidHandle handle) override {
    return inner_->GetInputBufferCount(handle);
  }
  [[nodiscard]] bool SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) override;
  [[nodiscard]] int GetInputReport(HidHandle handle, uint8_t* data, size_t length) override;
  [[nodiscard]] HoldResult TryHold(HidHandle handle) override { return inner_->TryHold(handle); }
  [[nodiscard]] std::optional<OutputPath> OutputPathOf(const HidInterfaceInfo& info) override {
    return inner_->OutputPathOf(info);
  }
  [[nodiscard]] DeviceDescription Describe(const std::string& path) override {
    return inner_->Describe(path);
  }

 private:
  void Add(RecordedStep step);

  std::unique_ptr<HidTransport> inner_;
  std::string program_;
  std::function<bool(const HidInterfaceInfo&)> keep_;
  std::set<std::string> keptPaths_;
  bool active_ = false;
  std::string path_;
  Recording recording_;
  RecordingFile file_;
  std::optional<Error> writeError_;
  std::chrono::steady_clock::time_point start_;
};

// The program asked something the recording does not hold. Thrown out of the transport, so
// that the program stops at the first difference instead of going on with made-up answers.
class ReplayMismatch : public std::runtime_error {
 public:
  ReplayMismatch(size_t step, const std::string& sentence)
      : std::runtime_error(sentence), step_(step) {}
  size_t step() const { return step_; }  // 1-based, as the file counts them

 private:
  size_t step_;
};

class ReplayTransport final : public HidTransport {
 public:
  // name: how messages call the recording (its file name).
  ReplayTransport(Recording recording, std::string name);

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidHandle Open(const std::string& path, OpenError* why) override;
  void Close(HidHandle handle) override { open_.erase(handle); }
  bool GetAttributes(HidHandle handle, uint16_t* vendorId, uint16_t* productId) override;
  ReportLengths GetReportLengths(HidHandle handle) override;
  uint16_t GetInputBufferCount(HidHandle handle) override;
  [[nodiscard]] bool SetOutputReport(HidHandle handle, const uint8_t* data, size_t length) override;
  [[nodiscard]] int GetInputReport(HidHandle handle, uint8_t* data, size_t length) override;
  [[nodiscard]] std::optional<OutputPath> OutputPathOf(const HidInterfaceInfo& /*info*/) override {
    return recording_.transfer;
  }
  [[nodiscard]] DeviceDescription Describe(const std::string& path) override;

  const Recording& recording() const { return recording_; }
  // After the program ended: a sentence naming the first report the program never asked
  // for, or "" when it went through every recorded report.
  [[nodiscard]] std::string Unfinished() const;
  // The program asked something the recording does not hold (a ReplayMismatch was thrown).
  bool departed() const { return departed_; }

 private:
  // The next report step at or after the cursor (skipping listings and opens); steps.size()
  // when none is left.
  size_t NextReport() const;
  [[noreturn]] void Mismatch(size_t index, const std::string& what);
  const RecordedDevice* DeviceOf(HidHandle handle) const;

  Recording recording_;
  std::string name_;
  size_t cursor_ = 0;
  bool departed_ = false;
  std::vector<HidInterfaceInfo> lastListing_;
  bool listed_ = false;
  std::map<std::string, OpenError> lastOpen_;
  std::map<HidHandle, std::string> open_;
  HidHandle nextHandle_ = 1;
};

// "0a1b..." and back; nullopt for text that is not hex.
[[nodiscard]] std::string HexBytes(const uint8_t* data, size_t length);
[[nodiscard]] std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);

}  // namespace touch
