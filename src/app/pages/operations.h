// The parameter button row and the register tools: what moves parameters between the
// pages, the controller and parameter files. The window's click handlers call these.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/pages/form.h"
#include "common/result.h"
#include "ops/restore.h"
#include "ops/session.h"

namespace touch {

// Names of the parameter button row, in column order.
inline constexpr const char* kRowButtons[] = {"ButRead",    "ButSet",   "ButLoad", "ButSave",
                                              "ButDefault", "ButErase", "ButBurn"};

// Every device operation opens the link on demand and closes it again only if it opened it,
// so an operation called inside another shares its caller's link. Each answers a Status
// whose message is what the user was (or, for RestoreBackup, is to be) told. When the
// controller cannot be opened an operation ends quietly: the error's kind says why (as
// DeviceErrorKind names a link that did not open) and its message is empty, since the row's
// buttons say it (DeviceLink::ConnectError gives the facts for callers that report it).
// A transfer that fails, a text that is not a number (kBadInput, shown as a warning), or a
// file that cannot be used (kFile) ends the operation with a message box, the row enabled
// again and nothing half-changed.
// Asks "Write anyway?" (No the default) after why no backup could be made; true for Yes.
bool WriteWithoutBackup(Form& form, std::string reason);

class ParameterOperations {
 public:
  ParameterOperations(Session& session, Form& form) : s_(session), form_(form) {}

  // Read: parameter area, checksum text, pages, version, sliders, then Read All Bank.
  // Sets the shared image. A failed transfer leaves pages, image and grid as they were.
  Status ButReadClick();
  // Set: the pages encoded over the area the controller holds now (read inside the job), Set
  // Pointer 0x7000, 16 Write Data, wait 2000 ms. Fails when anything was refused: callers must
  // then not Burn. A controller that no longer holds the area the pages were made from is
  // written over only when the user says Yes; No sends nothing (kDeclined, no message) and
  // the pages show what it holds.
  Status SetParameter();
  Status BurnParameter();
  Status EraseParameter();
  // Default: the sliders to the settings defaults, then the Restore Defaults job: its read of
  // the controller's values before the restore (the backup) into the pages.
  Status DefaultParameter();
  // Save: pages and grid encoded into the shared image, written to <cwd>/zantor_touch_para.par.
  Status SaveParameter();
  Status SaveParameterTo(const std::string& path);
  // Load: through the open dialog (a cancelled dialog changes nothing).
  Status LoadParameter();
  Status LoadParameterFrom(const std::string& path);
  Status Button1Click();  // Read All Bank
  // A bank that was read: into the grid and the shared image's copy of it.
  void ShowBank(const RegisterBank& bank);
  Status Button3Click();       // register Read (EditReg -> EditDat)
  Status Button4Click();       // register Write (EditReg, EditDat)
  void RefreshUserControls();  // end-user sliders from Edit8/31/15/178/179

  // The backup the last write made ("" when none was made).
  const std::string& lastBackup() const { return lastBackup_; }
  // A write that ran as one job made this backup.
  void NoteBackup(std::string path) {
    lastBackup_ = std::move(path);
    ++writes_;
  }
  // Counts the writes that began (each with its backup, or with none when the user chose to
  // write without): a change tells the window that lastBackup() belongs to a new write.
  int writeCount() const { return writes_; }
  // Brings the backup at path back onto the controller through the restore job both front
  // ends run (what it holds now backed up first; a controller that holds the backup already
  // is left alone), then shows what the controller holds in the pages, the grid and the
  // sliders. A failure is returned, not shown.
  Result<Restored> RestoreBackup(const std::string& path);

  void SetRowEnabled(bool enabled);
  // The controller went (or another came): what was read of it dies with it. The shared
  // image and the Erase the row made are forgotten, and the row offers Read alone, so no
  // Set writes what was read before.
  void ForgetController();
  // The checksum words of the last Read that brought the whole area.
  const std::optional<ChecksumResult>& lastChecksum() const { return lastChecksum_; }

 private:
  // What every tool button does around its work: its buttons off, the work (which opens the
  // link on demand), its buttons on again, then the work's sentence, if any, in a message box.
  Status RunAsButtons(std::span<const char* const> buttons, const std::function<Status()>& work);
  Status ReadRegisterArguments(bool withValue, uint16_t* address, uint8_t* value);

  Session& s_;
  Form& form_;
  std::optional<ChecksumResult> lastChecksum_;
  std::string lastBackup_;
  int writes_ = 0;
  bool erased_ = false;      // an Erase went through and no Burn has followed it yet
  std::string eraseBackup_;  // the backup that Erase took
};

}  // namespace touch
