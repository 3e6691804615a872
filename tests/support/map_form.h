// A Form held in plain maps, for tests: it takes the window's designed names only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/pages/form.h"

namespace touch {

class MapForm : public Form {
 public:
  MapForm();

  std::string Text(std::string_view control) const override;
  void SetText(std::string_view control, std::string_view text) override;
  void SetColour(std::string_view control, Colour colour) override;
  bool Checked(std::string_view control) const override;
  void SetChecked(std::string_view control, bool checked) override;
  bool Enabled(std::string_view control) const override;
  void SetEnabled(std::string_view control, bool enabled) override;
  int Position(std::string_view control) const override;
  void SetPosition(std::string_view control, int position) override;
  std::string Cell(int column, int row) const override;
  void SetCell(int column, int row, std::string_view text) override;
  void AppendLine(std::string_view control, std::string_view line) override;
  void ShowMessage(std::string_view text) override;
  void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }
  std::optional<std::string> PickFile(std::string_view filter) override;
  bool Ask(std::string_view question, std::string_view first, std::string_view second) override;
  void ShowControl(std::string_view control) override;
  void Wait(std::chrono::milliseconds duration, std::string_view what) override;

  // Radio groups: checking one member unchecks the others.
  void AddRadioGroup(std::vector<std::string> members);

  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, Colour, std::less<>> colours;
  std::map<std::string, bool, std::less<>> checks;
  std::map<std::string, bool, std::less<>> enabled;  // a control not listed is enabled
  std::map<std::string, int, std::less<>> positions;
  std::array<std::array<std::string, 17>, 17> cells{};  // [column][row]
  std::map<std::string, std::vector<std::string>, std::less<>> lines;
  std::vector<std::string> messages;       // every ShowMessage, in order
  std::vector<std::string> statuses;       // every ShowStatus, in order
  std::vector<std::string> filtersAsked;   // every PickFile filter, in order
  std::optional<std::string> nextPick;     // what PickFile answers (nullopt = cancel)
  std::vector<std::string> questions;      // every Ask, in order
  std::vector<std::string> choices;        // its answers, "first|second"
  std::vector<std::string> shownControls;  // every ShowControl, in order
  bool confirmAnswer = false;              // what Ask answers (true: the first)
  std::chrono::milliseconds waited{0};     // waits are recorded, never slept
  std::vector<std::string> waitReasons;
  // Called on every Wait (tests use it to see where in a transfer sequence a wait falls).
  std::function<void(std::chrono::milliseconds, std::string_view)> onWait;

 private:
  // Throws std::invalid_argument for a name the window does not have, as the window does.
  static void Require(std::string_view control);

  std::vector<std::vector<std::string>> radioGroups_;
};

}  // namespace touch
