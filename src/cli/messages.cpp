#include "cli/messages.h"

#include "words/error_words.h"

namespace touch::cli {

std::string MayBeErasedText(const std::string& backupPath) {
  std::string text = "The controller's stored parameters may now be erased";
  if (backupPath.empty()) return text + ", and no backup was made.";
  return text + "; the backup " + backupPath + " holds them as they were: run 'touchctl restore " +
         backupPath + "' to write it back.";
}

std::string FailureText(const Error& error) { return ErrorText(error); }

std::string CommandLineText(const Error& error) {
  if (error.detail != ErrorDetail::kMayBeErased) return FailureText(error);
  return FailureText(error) + " " + MayBeErasedText(error.path);
}

std::string UpdateFailureText(const Error& error, UpdateStep step, const DeviceLink& link) {
  std::string text = CommandLineText(error);
  switch (step) {
    case UpdateStep::kCheck:
      return text + " Nothing was sent; --force updates with it anyway.";
    case UpdateStep::kEnter:
      if (error.kind == ErrorKind::kNoDevice || error.kind == ErrorKind::kNoPermission) {
        return link.ConnectFailureText(ConnectResult::kNoDevice);
      }
      if (error.kind == ErrorKind::kRefused) {
        return link.ConnectFailureText(ConnectResult::kOpenFailed);
      }
      return text;
    case UpdateStep::kWaitForDisk:
      if (!text.empty()) text.pop_back();
      return text + ", or give it longer with --wait.";
    default:
      return text;
  }
}

namespace {

const char* StepWords(StationStep step) {
  switch (step) {
    case StationStep::kIdentify:
      return "identifying the unit";
    case StationStep::kFirmware:
      return "updating the firmware";
    case StationStep::kBackUp:
      return "backing up its parameters";
    case StationStep::kErase:
      return "Erase";
    case StationStep::kSet:
      return "writing the parameters (Set)";
    case StationStep::kBurn:
      return "Burn";
    case StationStep::kReadBack:
      return "reading the parameters back";
    case StationStep::kChecksum:
      return "the checksum check";
  }
  return "the unit";
}

std::string KindWords(const Error& error, StationStep step) {
  switch (error.kind) {
    case ErrorKind::kNoDevice:
      return "the unit is not attached any more";
    case ErrorKind::kNoPermission:
      return "the unit may not be opened (install the udev rule and plug it in again)";
    case ErrorKind::kNotOpened:
      return "the unit could not be opened";
    case ErrorKind::kBusy:
      return "another program kept the unit for too long";
    case ErrorKind::kTransfer:
      return "a report did not go through; check the cable and the fixture";
    case ErrorKind::kLeftBus:
      return "the unit left the bus";
    case ErrorKind::kTimedOut:
      return "what was awaited did not happen in time";
    case ErrorKind::kInBootLoader:
      return "the unit is in its boot loader";
    case ErrorKind::kMismatch:
      if (step == StationStep::kChecksum) return "its checksum verdict is FAIL";
      if (step == StationStep::kFirmware) return "it does not run the golden image afterwards";
      return "what it holds afterwards differs from the golden set";
    case ErrorKind::kFile:
      return "a file could not be written" + (error.path.empty() ? "" : " (" + error.path + ")");
    case ErrorKind::kBadInput:
      return "the golden image was refused";
    case ErrorKind::kAmbiguous:
    case ErrorKind::kRefused:
    case ErrorKind::kDeclined:
      break;
  }
  return std::string("it failed (") + std::string(ErrorKindName(error.kind)) + ")";
}

}  // namespace

std::string StationVerdictText(const UnitVerdict& verdict) {
  if (verdict.pass) return "PASS";
  const StationStep step = verdict.failedStep.value_or(StationStep::kIdentify);
  std::string text = std::string("FAIL at ") + StepWords(step) + ": ";
  if (verdict.aborted) return text + "the station was made to stop before the unit was done.";
  if (!verdict.failure) return text + "it failed.";
  text += KindWords(*verdict.failure, step) + ".";
  if (verdict.failure->detail == ErrorDetail::kMayBeErased) {
    text += " " + MayBeErasedText(verdict.failure->path);
  } else if (!verdict.backupPath.empty()) {
    text += " Its backup: " + verdict.backupPath + ".";
  }
  return text;
}

}  // namespace touch::cli
