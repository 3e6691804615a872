/*
 * Turns a firmware update's Error, and the notes the update gives as it goes, into sentences.
 * UpdateFactsText tries its wordings in a fixed order and takes the first that yields text: the
 * kFixedWords table, the kCheckWords table of image checks, the mount faults, the copy faults and
 * last the post-update verdicts. Each helper returns "" for a detail it does not own. Most numbers
 * come from the error's numbers vector by position. UpdateEventText words each UpdateNote, and
 * UpdatedText gives the closing line of a verified update.
 */
#include "words/update_words.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "device/result_codes.h"
#include "firmware/boot_disk.h"
#include "firmware/firmware_copy.h"
#include "firmware/image_builder.h"
#include "model/codec.h"
#include "ops/restore.h"
#include "ops/update_verify.h"

namespace touch {
namespace {

// Prefix and suffix shared by the verdicts where the controller answered but holds something other
// than the image.
constexpr std::string_view kNotTaken = "The controller came back, but it did not take the image: ";
constexpr std::string_view kRunAgain = ". Run the update again.";

// The faults said in the same words whatever their facts.
struct FixedWords {
  ErrorDetail detail;
  std::string_view text;
};
// Details whose sentence never depends on the error's other fields. This table is scanned first,
// so a detail listed here is never looked up in the later tables.
constexpr FixedWords kFixedWords[] = {
    {ErrorDetail::kNoUsbDevice, "No USB device for update."},
    {ErrorDetail::kOpenDeviceFailed, "Open Device failed"},
    {ErrorDetail::kUpdateBusy,
     "Another program is writing this controller: the update did not start; try again when it "
     "has finished."},
    {ErrorDetail::kEntryReportFailed,
     "The boot-loader entry report did not go through: the controller refused it and is still "
     "running its firmware. Check the cable and try again."},
    {ErrorDetail::kBootDiskGone, "The boot-loader disk went away before it could be written."},
    {ErrorDetail::kCopyNoImage, "No firmware image is chosen."},
};

// The image's checks: which check, then why.
struct CheckWords {
  ErrorDetail detail;
  ImageCheck check;
  std::string_view why;  // "" when the facts make it
};
// Each image-check detail names the check that failed; the four with an empty why get their reason
// from the error's facts in CheckText.
constexpr CheckWords kCheckWords[] = {
    {ErrorDetail::kImageNotChosen, ImageCheck::kFile, "no file is chosen"},
    {ErrorDetail::kImageNotRegular, ImageCheck::kFile, "it is not a regular file"},
    {ErrorDetail::kImageMissing, ImageCheck::kFile, "there is no such file"},
    {ErrorDetail::kImageUnreadable, ImageCheck::kFile, ""},
    {ErrorDetail::kImageSize, ImageCheck::kSize, ""},
    {ErrorDetail::kImageChecksum, ImageCheck::kChecksum, ""},
    {ErrorDetail::kImageVersionEmpty, ImageCheck::kVersion, "its version text is empty"},
    {ErrorDetail::kImageVersionUnprintable, ImageCheck::kVersion, ""},
};

std::string OsText(int osError) { return std::strerror(osError); }

uint32_t Number(const Error& error, size_t index) {
  // A position past the end reads as 0, so a short numbers vector puts zeros into the sentence.
  return index < error.numbers.size() ? error.numbers[index] : 0;
}

// A version text in a sentence: the blanks it is padded with to its field's length left out.
std::string InSentence(std::string version) {
  while (!version.empty() && version.back() == ' ') version.pop_back();
  // Only trailing blanks are removed: "V1.2  " becomes "V1.2", while leading and inner blanks
  // stay.
  return version;
}

std::string CheckText(const Error& error, const CheckWords& words) {
  // Starts from the table's fixed reason; each of the four details without one overwrites it from
  // the error's facts.
  std::string why(words.why);
  if (error.detail == ErrorDetail::kImageUnreadable) why = error.subject;
  if (error.detail == ErrorDetail::kImageSize) {
    why = "it is " + std::to_string(error.size) + " bytes, a firmware image is exactly " +
          std::to_string(kFirmwareImageSize);
  }
  if (error.detail == ErrorDetail::kImageChecksum) {
    // numbers[0] is the stored checksum word and numbers[1] the sum over the image, each printed
    // with ChecksumHex.
    why = "the word at 0x71FC is " + ChecksumHex(Number(error, 0)) + ", the image sums to " +
          ChecksumHex(Number(error, 1));
  }
  if (error.detail == ErrorDetail::kImageVersionUnprintable) {
    why = "its version text \"" + error.subject + "\" holds unprintable bytes";
  }
  return "The image \"" + error.path + "\" fails the " + ImageCheckName(words.check) +
         " check: " + why + ".";
}

std::string CopyText(const Error& error) {
  // Depending on the detail, path is the image, the boot-loader disk or the file being written.
  const std::string& path = error.path;
  switch (error.detail) {
    case ErrorDetail::kCopyUnreadable:
      return "The image \"" + path + "\" cannot be read: " + error.subject + ".";
    case ErrorDetail::kCopyEmpty:
      return "The image \"" + path + "\" is empty.";
    case ErrorDetail::kCopyTooLarge:
      return "The image \"" + path + "\" is " + std::to_string(error.size) +
             " bytes; the controller holds at most " + std::to_string(kMaxFirmwareBytes) + ".";
    case ErrorDetail::kDiskUnreachable:
      return "The boot-loader disk at " + path + " cannot be reached: " + OsText(error.osError) +
             ".";
    case ErrorDetail::kNothingToOverwrite:
      return "There is no firmware.bin on " + path + " to overwrite.";
    case ErrorDetail::kCopyNotOpened:
      return "Cannot open " + path + " for writing: " + OsText(error.osError) + ".";
    case ErrorDetail::kCopyStopped:
      // size is the count of bytes written so far and numbers[0] the total; with osError 0 the
      // write stopped without an errno, and the sentence says the disk took no more.
      return "Writing " + path + " stopped after " + std::to_string(error.size) + " of " +
             std::to_string(Number(error, 0)) +
             " bytes: " + (error.osError != 0 ? OsText(error.osError) : "the disk took no more") +
             ".";
    case ErrorDetail::kCopyFlush:
      return "Flushing of " + path + " failed: " + OsText(error.osError) + ".";
    case ErrorDetail::kCopySync:
      return "Flushing the filesystem of " + path + " failed: " + OsText(error.osError) + ".";
    case ErrorDetail::kCopyClose:
      return "Closing of " + path + " failed: " + OsText(error.osError) + ".";
    default:
      return {};
  }
}

// Why a disk could not be mounted, without a full stop; "" for an error that is not about it.
std::string MountWhy(const Error& error) {
  // For mount faults, subject holds the block device; it appears in the reasons and in the
  // udisksctl advice.
  const std::string& device = error.subject;
  switch (error.detail) {
    case ErrorDetail::kMountUnsupported:
      return "mounting is not supported here";
    case ErrorDetail::kMountNoDBus:
      return "this build cannot mount disks (no D-Bus support); mount " + device + " by hand";
    case ErrorDetail::kMountNoSystemBus:
      return "the system bus cannot be reached (" + OsText(error.osError) + ")";
    case ErrorDetail::kMountNoUDisks:
      return "udisks2, which mounts it, is not installed (sudo apt install udisks2, or mount " +
             device + " by hand)";
    case ErrorDetail::kMountRefused:
      return "udisks2 could not mount " + device + " (" +
             (error.names.empty() ? OsText(error.osError) : error.names.front()) + ")";
    case ErrorDetail::kMountNoMountPoint:
      return "udisks2 gave no mount point";
    default:
      return {};
  }
}

// "byte 522 (0x20A) is 00, not AB; ..." for the bytes listed, then how many more differ.
std::string DifferingBytesText(const Error& error) {
  std::vector<ByteDifference> listed;
  // numbers holds triples of offset, wanted byte and found byte, and a trailing partial triple is
  // ignored, e.g. 8 numbers give two listed bytes.
  for (size_t i = 0; i + 2 < error.numbers.size(); i += 3) {
    listed.push_back(ByteDifference{.offset = error.numbers[i],
                                    .wanted = static_cast<uint8_t>(error.numbers[i + 1]),
                                    .found = static_cast<uint8_t>(error.numbers[i + 2])});
  }
  // Every listed difference is passed to DifferencesText for wording.
  std::string text = DifferencesText(listed, listed.size());
  // differing is the total count, with a negative value read as 0. The rest is added only when the
  // total exceeds what was listed, e.g. differing 10 with 3 listed adds "; and 7 more".
  if (const auto more = static_cast<size_t>(std::max(error.differing, 0)); more > listed.size()) {
    std::array<char, 48> rest{};
    // If snprintf fails, the suffix is left off.
    if (std::snprintf(rest.data(), rest.size(), "; and %zu more", more - listed.size()) > 0) {
      text += rest.data();
    }
  }
  return text;
}

std::string VerdictText(const Error& error) {
  // Tail shared by the two read-back failures; result is the device's result code, worded by
  // ResultText.
  const std::string cable = std::string(" failed (") +
                            ResultText(static_cast<uint8_t>(error.result)) +
                            "): check the controller's cable and try again.";
  switch (error.detail) {
    case ErrorDetail::kNoBootDisk:
      // For this verdict and the next, size is a wait in seconds.
      return "No boot-loader disk (label \"" + std::string(kBootLoaderLabel) +
             "\") appeared within " + std::to_string(error.size) +
             " s: check that the controller restarted.";
    case ErrorDetail::kNotBack:
      return "The controller did not come back on the bus within " + std::to_string(error.size) +
             " s of the update: unplug it and plug it in again; if it stays away, it is in its "
             "boot loader and the update can be run again.";
    case ErrorDetail::kBackUnreadable:
      return "The controller came back, but reading its checksum and version" + cable;
    case ErrorDetail::kBackAreaUnreadable:
      return "The controller came back, but reading its parameters" + cable;
    case ErrorDetail::kBackChecksumFails: {
      ChecksumResult words;
      // Rebuilds the 8-byte checksum reply from two words, least significant byte first:
      // numbers[0] fills bytes 0 to 3 and numbers[1] bytes 4 to 7, e.g. 0x44332211 gives 11 22 33
      // 44.
      for (size_t i = 0; i < 4; ++i) {
        words.bytes[i] = static_cast<uint8_t>(Number(error, 0) >> (8 * i));
        words.bytes[i + 4] = static_cast<uint8_t>(Number(error, 1) >> (8 * i));
      }
      return "The controller came back with version " + InSentence(error.subject) +
             ", but its checksum fails (" + FormatChecksum(words).text +
             "): the firmware it holds is not whole. Run the update again with a good image.";
    }
    case ErrorDetail::kBackOtherVersion:
      return "The controller came back with version " + InSentence(error.subject) +
             ", not the image's " + InSentence(error.names.empty() ? "" : error.names.front()) +
             ": it did not take the image. Run the update again.";
    case ErrorDetail::kBackOtherWords:
      // numbers[0] and [1] are the controller's checksum words, numbers[2] and [3] the image's.
      return std::string(kNotTaken) + "its checksum words are " + ChecksumHex(Number(error, 0)) +
             " and " + ChecksumHex(Number(error, 1)) + ", the image's " +
             ChecksumHex(Number(error, 2)) + " and " + ChecksumHex(Number(error, 3)) +
             std::string(kRunAgain);
    case ErrorDetail::kBackOtherParameters:
      return std::string(kNotTaken) + "its parameter area differs from the image's (" +
             DifferingBytesText(error) + ")" + std::string(kRunAgain);
    default:
      return {};
  }
}

}  // namespace

std::string UpdateFactsText(const Error& error) {
  for (const FixedWords& words : kFixedWords) {
    if (words.detail == error.detail) return std::string(words.text);
  }
  for (const CheckWords& words : kCheckWords) {
    if (words.detail == error.detail) return CheckText(error, words);
  }
  // A mount fault's sentence also gives the command to mount the device by hand, taking the device
  // from subject.
  if (std::string why = MountWhy(error); !why.empty()) {
    return "The boot-loader disk " + error.subject + " could not be mounted: " + why +
           ". Mount it (udisksctl mount -b " + error.subject + ") and try again.";
  }
  if (std::string text = CopyText(error); !text.empty()) return text;
  // VerdictText's "" ends the chain for an error that is not an update's.
  return VerdictText(error);
}

std::string ImageCheckText(const ImageCheckResult& checked) {
  // An image that passed every check gives ""; otherwise its result is turned into an Error and
  // worded like any other check fault.
  return checked.ok() ? std::string() : UpdateFactsText(ImageCheckError(checked));
}

std::string UpdatedText(const VerifyResult& verified) {
  // The earlier version is shown only when it was read before the update.
  return "Firmware updated: version " + InSentence(verified.version) +
         (verified.versionBefore ? " (was " + InSentence(*verified.versionBefore) + ")"
                                 : std::string()) +
         ", checksum PASS";
}

std::string UpdateEventText(const UpdateEvent& event) {
  // Depending on the note, count is a byte count or a number of seconds.
  const std::string count = std::to_string(event.count);
  const Volume& volume = event.volume;
  switch (event.note) {
    case UpdateNote::kForced:
      // A forced update restates the failed check and says it goes on; without a check result, the
      // line is empty.
      return event.checked ? ImageCheckText(*event.checked) + " Going on as forced." : "";
    case UpdateNote::kImageSize:
      return "Image " + event.path + ": " + count + " bytes.";
    case UpdateNote::kNothingToBackUp:
      return "The controller is in its boot loader: it has no parameters to read, so there is no "
             "backup.";
    case UpdateNote::kBackedUp:
      return "Saved the parameters as a backup (touchctl backups lists it).";
    case UpdateNote::kAlreadyInBootLoader:
      return "The controller is already in its boot loader; copying the image.";
    case UpdateNote::kEntering:
      return "Entering the boot loader.";
    case UpdateNote::kWaitingForDisk:
      return "Waiting up to " + count + " s for the boot-loader disk.";
    case UpdateNote::kDiskNotMounted:
      return "A boot-loader disk is present but not mounted yet; waiting for the desktop to mount "
             "it.";
    case UpdateNote::kMounted:
      return "Mounted " + volume.device + " at " + volume.mountPoint + ".";
    case UpdateNote::kBootDisk:
      return "Boot-loader disk " + volume.device + " at " + volume.mountPoint + " (" +
             volume.label + ").";
    case UpdateNote::kWritten:
      return "Wrote and flushed " + event.path + ".";
    case UpdateNote::kDiskLeft:
      return "The disk left right after the image was written: the controller is restarting.";
    case UpdateNote::kSettling:
      return "Giving the controller " + count + " s to restart.";
    case UpdateNote::kFinished:
      return "Update firmware finish !";
    case UpdateNote::kWaitingForController:
      return "Waiting up to " + count + " s for the controller to come back.";
    case UpdateNote::kUpdated:
      // An updated note without its verified result gives an empty line.
      return event.verified ? UpdatedText(*event.verified) : "";
  }
  // Used for a note value that is none of the named enumerators.
  return {};
}

}  // namespace touch
