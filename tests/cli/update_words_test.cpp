// The update's facts in words: each fault and each line the update tells, as both front ends
// give them.
#include "words/update_words.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "words/error_words.h"

namespace touch {
namespace {

// Builds an Error with only a kind and a detail and an empty message, so any sentence checked
// later must come from the words functions and not from the error itself.
Error Facts(ErrorKind kind, ErrorDetail detail) {
  return Error{.kind = kind, .message = {}, .detail = detail};
}

// The lambda fills the fields a case needs (path, size, numbers, names, subject, osError) before
// the error is returned, which keeps each table entry to one expression.
template <typename Fill>
Error Facts(ErrorKind kind, ErrorDetail detail, Fill fill) {
  Error error = Facts(kind, detail);
  fill(error);
  return error;
}

// Each update fault must read as one fixed sentence, built from the fields of the Error alone.
TEST(UpdateWords, EachFaultInItsSentence) {
  const struct {
    Error error;
    const char* said;
  } cases[] = {
      {Facts(ErrorKind::kNoDevice, ErrorDetail::kNoUsbDevice), "No USB device for update."},
      {Facts(ErrorKind::kBadInput, ErrorDetail::kImageChecksum,
             [](Error& e) {
               e.path = "img.bin";
               // Both numbers appear in the sentence in the order given, as eight uppercase hex
               // digits after 0x.
               e.numbers = {0xE7E0D9D2, 0x26D83BB3};
             }),
       "The image \"img.bin\" fails the checksum check: the word at 0x71FC is 0xE7E0D9D2, the "
       "image sums to 0x26D83BB3."},
      {Facts(ErrorKind::kBadInput, ErrorDetail::kImageSize,
             [](Error& e) {
               e.path = "a.bin";
               // A size of 2 bytes fails the size check, and the sentence gives the count in plain
               // decimal against the 32768 an image must be.
               e.size = 2;
             }),
       "The image \"a.bin\" fails the size check: it is 2 bytes, a firmware image is exactly "
       "32768."},
      {Facts(ErrorKind::kBadInput, ErrorDetail::kImageVersionUnprintable,
             [](Error& e) {
               e.path = "a.bin";
               // The subject is passed already escaped, and the sentence quotes it exactly as
               // given.
               e.subject = "V\\x01";
             }),
       "The image \"a.bin\" fails the version check: its version text \"V\\x01\" holds "
       "unprintable bytes."},
      {Facts(ErrorKind::kBadInput, ErrorDetail::kCopyTooLarge,
             [](Error& e) {
               e.path = "big.bin";
               e.size = 40000;
             }),
       "The image \"big.bin\" is 40000 bytes; the controller holds at most 32768."},
      {Facts(ErrorKind::kFile, ErrorDetail::kCopyStopped,
             [](Error& e) {
               e.path = "/m/test.bin";
               e.size = 1000;
               // The first number is the total and size is how far the write got, so this reads
               // "after 1000 of 2000"; osError adds the system's wording after the colon.
               e.numbers = {2000};
               e.osError = EFBIG;
             }),
       "Writing /m/test.bin stopped after 1000 of 2000 bytes: File too large."},
      {Facts(ErrorKind::kFile, ErrorDetail::kCopyStopped,
             [](Error& e) {
               e.path = "/m/test.bin";
               // With no size and no osError, the count reads 0 and the reason becomes "the disk
               // took no more".
               e.numbers = {2000};
             }),
       "Writing /m/test.bin stopped after 0 of 2000 bytes: the disk took no more."},
      {Facts(ErrorKind::kNoDevice, ErrorDetail::kMountRefused,
             [](Error& e) {
               e.subject = "/dev/sdc";
               // The device in subject appears twice, in the refusal and in the suggested
               // udisksctl command, and the first name is put in parentheses.
               e.names = {"Not authorized"};
             }),
       "The boot-loader disk /dev/sdc could not be mounted: udisks2 could not mount /dev/sdc (Not "
       "authorized). Mount it (udisksctl mount -b /dev/sdc) and try again."},
      {Facts(ErrorKind::kTimedOut, ErrorDetail::kNoBootDisk, [](Error& e) { e.size = 20; }),
       "No boot-loader disk (label \"CRP DISABLD\") appeared within 20 s: check that the "
       "controller restarted."},
      {Facts(ErrorKind::kMismatch, ErrorDetail::kBackChecksumFails,
             [](Error& e) {
               // The trailing spaces of the version are trimmed, and the two numbers print as HW
               // then SW with an uppercase 0X prefix.
               e.subject = "NEW 2.0   ";
               e.numbers = {0x26D83BB3, 0xE7E0D9D2};
             }),
       "The controller came back with version NEW 2.0, but its checksum fails (HW:0X26D83BB3, "
       "SW:0XE7E0D9D2, FAIL): the firmware it holds is not whole. Run the update again with a "
       "good image."},
      {Facts(ErrorKind::kMismatch, ErrorDetail::kBackOtherVersion,
             [](Error& e) {
               // Subject is the version that came back and the first name is the image's; both
               // lose their trailing space in the sentence.
               e.subject = "OLD 1.0 ";
               e.names = {"NEW 2.0 "};
             }),
       "The controller came back with version OLD 1.0, not the image's NEW 2.0: it did not take "
       "the image. Run the update again."},
      {Facts(ErrorKind::kMismatch, ErrorDetail::kBackOtherParameters,
             [](Error& e) {
               // The numbers come in threes (offset, image byte, controller byte), and two are
               // spelled out, so with 10 differing bytes the sentence ends "and 8 more"; 522 also
               // shows as 0x20A.
               e.differing = 10;
               e.numbers = {7, 0xAB, 0x00, 522, 0x3C, 0x30};
             }),
       "The controller came back, but it did not take the image: its parameter area differs "
       "from the image's (byte 7 (0x007) is 00, not AB; byte 522 (0x20A) is 30, not 3C; and 8 "
       "more). Run the update again."},
  };
  // Each case is checked twice: FactsText builds the sentence, and ErrorText must give the same
  // one, since the empty message leaves it nothing else to show.
  for (const auto& c : cases) {
    EXPECT_EQ(FactsText(c.error), c.said);
    EXPECT_EQ(ErrorText(c.error), c.said) << "an update's fault carries no words of its own";
  }
  // A transfer fault is not one of the update's, so UpdateFactsText gives an empty string for it.
  EXPECT_EQ(UpdateFactsText(Facts(ErrorKind::kTransfer, ErrorDetail::kNone)), "")
      << "not an update's fault";
}

// The progress lines the update prints, one for each UpdateEvent note.
TEST(UpdateWords, WhatTheUpdateTellsAsItGoes) {
  VerifyResult verified;
  verified.verdict = Verdict::kUpdated;
  // Both version strings carry trailing spaces that the printed line trims.
  verified.version = "TEST 1.0   ";
  verified.versionBefore = "VT2.01.5  ";
  const struct {
    UpdateEvent event;
    const char* said;
  } cases[] = {
      {{.note = UpdateNote::kImageSize, .path = "img.bin", .count = 32768},
       "Image img.bin: 32768 bytes."},
      {{.note = UpdateNote::kWaitingForDisk, .count = 20},
       "Waiting up to 20 s for the boot-loader disk."},
      {{.note = UpdateNote::kBootDisk,
        .volume = {.device = "sim:flash.bin.disk",
                   .mountPoint = "flash.bin.disk",
                   .label = "CRP DISABLD"}},
       "Boot-loader disk sim:flash.bin.disk at flash.bin.disk (CRP DISABLD)."},
      {{.note = UpdateNote::kSettling, .count = 14}, "Giving the controller 14 s to restart."},
      {{.note = UpdateNote::kFinished}, "Update firmware finish !"},
      {{.note = UpdateNote::kUpdated, .verified = &verified},
       "Firmware updated: version TEST 1.0 (was VT2.01.5), checksum PASS"},
  };
  // Each event sets only the fields its note uses; the kUpdated event points at verified, which
  // has to outlive the loop.
  for (const auto& c : cases) EXPECT_EQ(UpdateEventText(c.event), c.said);
  // Once versionBefore is cleared, the "(was …)" part is dropped from the same line.
  verified.versionBefore.reset();
  EXPECT_EQ(UpdatedText(verified), "Firmware updated: version TEST 1.0, checksum PASS");
}

}  // namespace
}  // namespace touch
