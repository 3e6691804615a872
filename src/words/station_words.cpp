/*
 * Words a station's report uses for a failed unit. StationStepWords names the step, and
 * StationFailureWords says what went wrong by the error's kind; the step matters only in choosing
 * among the mismatch wordings. Both give phrases without a full stop, so they can be placed inside
 * a sentence.
 */
#include "words/station_words.h"

namespace touch {

const char* StationStepWords(StationStep step) {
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
  // Used for a step value that is none of the named enumerators.
  return "the unit";
}

std::string StationFailureWords(const Error& error, StationStep step) {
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
      // A mismatch is worded by step: a FAIL verdict at the checksum step, a firmware that is not
      // the golden image after the firmware step, and data that differs from the golden set at any
      // other step.
      if (step == StationStep::kChecksum) return "its checksum verdict is FAIL";
      if (step == StationStep::kFirmware) return "it does not run the golden image afterwards";
      return "what it holds afterwards differs from the golden set";
    case ErrorKind::kFile:
      // The path is added in parentheses only when the error carries one.
      return "a file could not be written" + (error.path.empty() ? "" : " (" + error.path + ")");
    case ErrorKind::kBadInput:
      return "the golden image was refused";
    case ErrorKind::kAmbiguous:
    case ErrorKind::kRefused:
    case ErrorKind::kDeclined:
      // These kinds have no phrase of their own and take the generic one below, which names the
      // kind.
      break;
  }
  return std::string("it failed (") + std::string(ErrorKindName(error.kind)) + ")";
}

}  // namespace touch
