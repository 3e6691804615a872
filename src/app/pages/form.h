// The window as the operations see it: controls by their designed names.
// The Qt window implements this over its widgets; tests use MapForm.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "device/waiter.h"
#include "model/codec.h"

namespace touch {

class Form : public Waiter {
 public:
  ~Form() override = default;

  // Edits, labels, buttons (caption), group boxes: the shown text.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, std::string_view text) = 0;
  virtual void SetColour(std::string_view control, Colour colour) = 0;
  // Check boxes and radio buttons. Checking a radio button unchecks its group's others.
  virtual bool Checked(std::string_view control) const = 0;
  virtual void SetChecked(std::string_view control, bool checked) = 0;
  virtual bool Enabled(std::string_view control) const = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  // Track bars: the raw position, no clamping here (callers clamp to the bar's range).
  virtual int Position(std::string_view control) const = 0;
  virtual void SetPosition(std::string_view control, int position) = 0;
  // The 'Bank 0' grid StringGrid1, 17 x 17 cells, column then row.
  virtual std::string Cell(int column, int row) const = 0;
  virtual void SetCell(int column, int row, std::string_view text) = 0;
  // Appends a line to a multi-line text box (Memo1).
  virtual void AppendLine(std::string_view control, std::string_view line) = 0;

  // A modal message box with a fixed text: something failed.
  virtual void ShowMessage(std::string_view text) = 0;
  // The same for a text or choice the user has to correct, and for something that worked;
  // a window shows each with the icon of its kind.
  virtual void ShowWarning(std::string_view text) { ShowMessage(text); }
  virtual void ShowInformation(std::string_view text) { ShowMessage(text); }
  // A passing note in the status bar, where a dialog would be too much ("nothing to change").
  virtual void ShowStatus(std::string_view text) { (void)text; }
  // Takes the user to a control: its page in front, the control focused, its text selected.
  // Forms nobody looks at ignore it.
  virtual void ShowControl(std::string_view control) { (void)control; }
  // The shared open dialog OpenDialogPara with the given filter ("*.PAR|*.PAR|*.*|*.*");
  // nullopt when the user cancelled.
  virtual std::optional<std::string> PickFile(std::string_view filter) = 0;
  // The save dialog, offering suggested (a full path); nullopt when the user cancelled.
  // Forms nobody looks at take the suggestion.
  virtual std::optional<std::string> PickSaveFile(std::string_view filter,
                                                  const std::string& suggested) {
    (void)filter;
    return suggested;
  }
  // A warning with two answers, the second the default (Enter and Escape give it); true when
  // the user chose the first.
  virtual bool Ask(std::string_view question, std::string_view first, std::string_view second) = 0;
  // Ask with the answers Yes and No.
  bool Confirm(std::string_view question) { return Ask(question, "Yes", "No"); }
  // Waiter::Wait: a pause the user can see (the window keeps repainting, input is blocked).
};

}  // namespace touch
