// The parameter row's steps, each a job of its own over one link: Read brings the area with
// its checksum words and bank 0; Set writes the pages over what the controller holds now;
// Erase backs up first; Burn stores what Set wrote.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"
#include "ops/controller_jobs.h"
#include "ops/controller_service.h"
#include "ops/jobs.h"

namespace touch {

// Read: the area with its checksum words, then bank 0 over the same link (a bank that cannot
// be read leaves the area read: Detected::bankRead says why). A failed area read names the step
// kReadBefore.
[[nodiscard]] Result<Detected> ReadController(ControllerService service);

struct SetRequest {
  // What Set writes, made from the area the controller holds now (read inside the job).
  std::function<ParameterImage(const ParameterImage& held)> image;
  BackupRequest backup;  // its area is the job's to fill in
  // Asked with the area read, before the backup: false sends nothing (kDeclined). Empty: yes.
  HeldCheck mayWrite{};
  // An Erase went before (and no Burn since): a refused block may leave nothing stored, and the
  // error names eraseBackup, the backup that Erase took.
  bool afterErase = false;
  std::string eraseBackup;
};
// Set alone, with no Erase and no Burn: the area is read (and request.mayWrite asked), then
// the backup of the area read, Set Pointer and 16 Write Data with the settle time, even over a
// controller that holds the image's Set block already. A refused block fails with kSet (the
// caller must then not Burn).
[[nodiscard]] Result<Written> SetParameters(ControllerService service, const SetRequest& request,
                                            JobSink& sink);

// Erase, after the backup of what the controller holds (read now): answers the backup's path.
[[nodiscard]] Result<std::string> EraseParameters(ControllerService service,
                                                  const BackupRequest& backup, JobSink& sink);

// Burn: stores what Set wrote. After an Erase a Burn that fails leaves the parameters erased:
// the error then names eraseBackup.
[[nodiscard]] Status BurnParameters(ControllerService service, bool afterErase,
                                    const std::string& eraseBackup);

// One read or command on its own, its failure an Error that names what failed (the command
// line's sentence).
[[nodiscard]] Result<ChecksumResult> ReadChecksumWords(ControllerService service);
[[nodiscard]] Result<ParameterImage> ReadParameterArea(ControllerService service);
// Only the blocks of the area that hold bytes offset..offset+length-1, into image.
[[nodiscard]] Status ReadParameterBlocks(ControllerService service, size_t offset, size_t length,
                                         ParameterImage& image);
// The Set block of the controller at link's ids (and path) behind target.
[[nodiscard]] Result<ParameterSet> ReadParameterSetAt(DeviceLink& link, uint8_t target);
// Erase alone, with no backup (touchctl erase).
[[nodiscard]] Status SendErase(ControllerService service);

}  // namespace touch
