/*
 * Implements the test Form. Setters for named controls first check the name against the window's
 * designed names and then store the value in a map keyed by that name. Getters check the same way
 * and return a default when nothing was stored: empty text, unchecked, enabled, position 0. Dialog
 * calls are recorded in order and answered from the public fields confirmAnswer and nextPick.
 * Radio groups registered in the constructor make SetChecked clear the other members when one
 * member is checked.
 */
#include "support/map_form.h"

#include <algorithm>
#include <stdexcept>

#include "app/pages/control_names.h"

namespace touch {

void MapForm::Require(std::string_view control) {
  if (!IsDesignedControl(control)) {
    // Throwing instead of storing makes a test with a misspelt control name fail at once.
    throw std::invalid_argument("The window has no control named " + std::string(control) + ".");
  }
}

MapForm::MapForm() {
  // The two "Touch Mode"/"Mouse Mode" pairs: the 'User' group's and the end-user page's.
  AddRadioGroup({"RadioButton1", "RadioButton2"});
  AddRadioGroup({"RadioButton3", "RadioButton4"});
}

std::string MapForm::Text(std::string_view control) const {
  Require(control);
  auto it = texts.find(control);
  // The maps use std::less<>, so a string_view looks up directly without building a temporary
  // string.
  return it == texts.end() ? std::string() : it->second;
}

void MapForm::SetText(std::string_view control, std::string_view text) {
  Require(control);
  texts.insert_or_assign(std::string(control), std::string(text));
}

void MapForm::SetColour(std::string_view control, Colour colour) {
  Require(control);
  colours.insert_or_assign(std::string(control), colour);
}

bool MapForm::Checked(std::string_view control) const {
  Require(control);
  auto it = checks.find(control);
  return it != checks.end() && it->second;
}

void MapForm::SetChecked(std::string_view control, bool checked) {
  Require(control);
  if (checked) {
    for (const auto& group : radioGroups_) {
      if (std::find(group.begin(), group.end(), control) == group.end()) continue;
      // Clears every member of each group containing the control, itself included; the next line
      // then sets it. Checking RadioButton2 leaves RadioButton1 false and RadioButton2 true, while
      // unchecking RadioButton2 leaves RadioButton1 as it was.
      for (const auto& member : group) checks.insert_or_assign(member, false);
    }
  }
  checks.insert_or_assign(std::string(control), checked);
}

bool MapForm::Enabled(std::string_view control) const {
  Require(control);
  auto it = enabled.find(control);
  // A control never passed to SetEnabled counts as enabled.
  return it == enabled.end() || it->second;
}

void MapForm::SetEnabled(std::string_view control, bool on) {
  Require(control);
  enabled.insert_or_assign(std::string(control), on);
}

int MapForm::Position(std::string_view control) const {
  Require(control);
  auto it = positions.find(control);
  return it == positions.end() ? 0 : it->second;
}

void MapForm::SetPosition(std::string_view control, int position) {
  Require(control);
  positions.insert_or_assign(std::string(control), position);
}

std::string MapForm::Cell(int column, int row) const {
  // The grid is 17 by 17; reads outside it, such as column 17 or row -1, return empty text, and
  // SetCell ignores writes there.
  if (column < 0 || column >= 17 || row < 0 || row >= 17) return {};
  return cells[static_cast<size_t>(column)][static_cast<size_t>(row)];
}

void MapForm::SetCell(int column, int row, std::string_view text) {
  if (column < 0 || column >= 17 || row < 0 || row >= 17) return;
  cells[static_cast<size_t>(column)][static_cast<size_t>(row)] = std::string(text);
}

void MapForm::AppendLine(std::string_view control, std::string_view line) {
  Require(control);
  auto it = lines.find(control);
  // The first line for a control creates its list.
  if (it == lines.end()) it = lines.emplace(std::string(control), std::vector<std::string>{}).first;
  it->second.emplace_back(line);
}

void MapForm::ShowMessage(std::string_view text) { messages.emplace_back(text); }

void MapForm::ShowControl(std::string_view control) {
  // An empty name returns before Require, so it is neither checked nor recorded.
  if (control.empty()) return;  // an error that names no field
  Require(control);
  shownControls.emplace_back(control);
}

bool MapForm::Ask(std::string_view question, std::string_view first, std::string_view second) {
  questions.emplace_back(question);
  // Records both button labels joined by '|', e.g. "Yes|No"; the answer is always confirmAnswer,
  // whatever was asked.
  choices.push_back(std::string(first) + "|" + std::string(second));
  return confirmAnswer;
}

std::optional<std::string> MapForm::PickFile(std::string_view filter) {
  filtersAsked.emplace_back(filter);
  return nextPick;
}

// Never sleeps: the duration is only added to waited and passed to onWait.
void MapForm::Wait(std::chrono::milliseconds duration, std::string_view what) {
  waited += duration;
  waitReasons.emplace_back(what);
  if (onWait) onWait(duration, what);
}

void MapForm::AddRadioGroup(std::vector<std::string> members) {
  radioGroups_.push_back(std::move(members));
}

}  // namespace touch
