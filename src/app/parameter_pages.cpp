/*
 * Builds the parameter tab pages from the catalogue at run time, then arranges their group boxes.
 * kPlacements gives for each group its box, its tab sheet, where it starts, how many rows fit in a
 * column and how wide its edits are. CreateParameterPages creates each box and lays out, column by
 * column, a caption label and an edit per entry, or a check box for a flag. ArrangeParameterGroups
 * is called after it: it fits each box to the controls created in it and moves boxes marked
 * kAfterPrevious to the right of the box before them on the same sheet. Both take a filter on
 * group box names, and a box it rejects is skipped.
 */
#include "app/parameter_pages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "app/pages/entry_controls.h"
#include "model/catalogue.h"

namespace touch {
namespace {

// clang-format off
constexpr std::array kPlacements = std::to_array<ParameterGroupPlacement>({
    {.group = "User", .groupBox = "GroupBox1", .tabSheet = "TabSheet1", .left = 8, .top = 8, .firstRowTop = 56, .rowsPerColumn = 16, .editWidth = 100},
    {.group = "Engineer", .groupBox = "GroupBox2", .tabSheet = "TabSheet1", .left = kAfterPrevious, .top = 8, .firstRowTop = 24, .rowsPerColumn = 18, .editWidth = 100},
    {.group = "Sensor Main Config", .groupBox = "GroupBox3", .tabSheet = "TabSheet2", .left = 8, .top = 8, .firstRowTop = 24, .rowsPerColumn = 11, .editWidth = 80},
    {.group = "Y_Location_C", .groupBox = "GroupBox4", .tabSheet = "TabSheet2", .left = kAfterPrevious, .top = 8, .firstRowTop = 24, .rowsPerColumn = 11, .editWidth = 80},
    {.group = "Y_Location_E", .groupBox = "GroupBox5", .tabSheet = "TabSheet2", .left = kAfterPrevious, .top = 8, .firstRowTop = 24, .rowsPerColumn = 11, .editWidth = 80},
    {.group = "X_Location_C", .groupBox = "GroupBox6", .tabSheet = "TabSheet3", .left = 8, .top = 8, .firstRowTop = 24, .rowsPerColumn = 20, .editWidth = 56},
    {.group = "Switch", .groupBox = "GroupBox7", .tabSheet = "TabSheet4", .left = 8, .top = 8, .firstRowTop = 24, .rowsPerColumn = 7, .editWidth = 0},
});
// clang-format on

// Caption labels with the names the pages have always had.
struct DesignedCaption {
  std::string_view control;
  std::string_view label;
};
// These controls keep fixed label names; any other control's caption label is "Label" followed by
// the control name.
constexpr std::array kDesignedCaptions = std::to_array<DesignedCaption>({
    {"Edit1", "Label5"},
    {"Edit2", "Label6"},
    {"Edit3", "Label7"},
    {"Edit4", "Label12"},
    {"Edit5", "Label13"},
    {"Edit6", "Label14"},
    {"Edit7", "Label15"},
    {"Edit8", "Label8"},
    {"Edit9", "Label16"},
    {"Edit14", "Label10"},
    {"Edit15", "Label9"},
    {"Edit16", "Label11"},
    {"Edit27", "Label28"},
    {"Edit31", "Label32"},
});

constexpr int kLabelGap = 8;    // caption to its edit
constexpr int kColumnGap = 16;  // one column's edit to the next column's captions
// Vertical step between check boxes; edits step by kRowPitch.
constexpr int kCheckPitch = 26;

// "X_location_C[12]" -> "X_location_C"; empty for a single value, even one whose caption
// mentions an array ("Variable_Distance_Limit_short[SupportTouchNumber]").
std::string_view ArrayName(std::string_view caption) {
  // Only digits may stand between the brackets. Empty brackets pass: for "X[]" open is 1 and the
  // digit loop runs zero times, so the result is "X".
  const size_t open = caption.find('[');
  if (open == std::string_view::npos || caption.back() != ']') return {};
  for (char c : caption.substr(open + 1, caption.size() - open - 2)) {
    if (c < '0' || c > '9') return {};
  }
  return caption.substr(0, open);
}

// A linear search by group name; nullptr means the group has no placement, and
// CreateParameterPages then drops its entries.
const ParameterGroupPlacement* PlacementOf(std::string_view group) {
  for (const auto& placement : kPlacements) {
    if (placement.group == group) return &placement;
  }
  return nullptr;
}

// Pixel width of text in the widget's font, used so a column's edits start after its widest
// caption.
int TextWidth(const QWidget* widget, std::string_view text) {
  return widget->fontMetrics().horizontalAdvance(ToQString(text));
}

}  // namespace

std::string CaptionLabelName(std::string_view control) {
  for (const auto& designed : kDesignedCaptions) {
    if (designed.control == control) return std::string(designed.label);
  }
  return "Label" + std::string(control);
}

// Compares by box name: every box other than GroupBox1 counts as engineering only.
bool EngineeringOnlyGroup(std::string_view groupBox) { return groupBox != "GroupBox1"; }

void CreateParameterPages(ControlRegistry& registry, GroupFilter groups) {
  // The entries of each group, in catalogue order, each control once (an entry that differs
  // by view is one control on the page).
  std::map<std::string_view, std::vector<const CatalogueEntry*>> rows;
  // seen holds control names across all groups, so the first catalogue entry naming a control
  // decides its group, caption and type on the page.
  std::set<std::string_view> seen;
  for (const CatalogueEntry& entry : Catalogue()) {
    if (entry.page == Page::kEndUser || entry.type == ValueType::kMode) continue;
    if (PlacementOf(entry.group) == nullptr || !seen.insert(ControlOf(entry)).second) continue;
    rows[entry.group].push_back(&entry);
  }

  for (const auto& placement : kPlacements) {
    if (groups != nullptr && !groups(placement.groupBox)) continue;
    // The tab sheet is looked up in the registry by name.
    auto* page = qobject_cast<QWidget*>(registry.value(ToQString(placement.tabSheet)));
    QWidget* group = CreateControl({.kind = ControlKind::kGroupBox,
                                    .name = placement.groupBox,
                                    .parent = placement.tabSheet,
                                    .left = std::max(placement.left, 0),
                                    .top = placement.top,
                                    .text = placement.group},
                                   page, registry);

    // Split into columns: rowsPerColumn rows at most, and every array starts afresh.
    std::vector<std::vector<const CatalogueEntry*>> columns;
    for (const CatalogueEntry* entry : rows[placement.group]) {
      // A new column starts when there is none yet, the current one is full, or the array name
      // changes. Example: with 20 rows per column, X_location_C[0]..[29] fill 20 and 10 rows, and
      // a single value after them (array name empty) opens a third column; two single values in a
      // row stay together.
      if (columns.empty() || static_cast<int>(columns.back().size()) >= placement.rowsPerColumn ||
          ArrayName(columns.back().back()->caption) != ArrayName(entry->caption)) {
        columns.emplace_back();
      }
      columns.back().push_back(entry);
    }

    int left = 8;
    for (const auto& column : columns) {
      // The widest caption in the column, check box captions included, sets where the column's
      // edits start.
      int captionWidth = 0;
      for (const CatalogueEntry* entry : column) {
        captionWidth = std::max(captionWidth, TextWidth(group, entry->caption));
      }
      int top = placement.firstRowTop;
      int used = 0;
      for (const CatalogueEntry* entry : column) {
        if (entry->type == ValueType::kFlag) {
          QWidget* box = CreateControl({.kind = ControlKind::kCheckBox,
                                        .name = ControlOf(*entry),
                                        .parent = placement.groupBox,
                                        .left = left,
                                        .top = top,
                                        .text = entry->caption},
                                       group, registry);
          // Keeps the box's natural width for its caption but gives it the edits' field height.
          box->resize(box->sizeHint().width(), kFieldHeight);
          used = std::max(used, box->width());
          top += kCheckPitch;
          continue;
        }
        const std::string label = CaptionLabelName(ControlOf(*entry));
        CreateControl({.kind = ControlKind::kLabel,
                       .name = label,
                       .parent = placement.groupBox,
                       .left = left,
                       .top = top,
                       .text = entry->caption},
                      group, registry);
        CreateControl({.kind = ControlKind::kEdit,
                       .name = ControlOf(*entry),
                       .parent = placement.groupBox,
                       .left = left + captionWidth + kLabelGap,
                       .top = top,
                       .width = placement.editWidth,
                       .height = kFieldHeight},
                      group, registry);
        // An edit row's width is the same for the whole column. Example: captionWidth 90 and
        // editWidth 80 give 178, so the next column starts at 8 + 178 + 16 = 202.
        used = captionWidth + kLabelGap + placement.editWidth;
        top += kRowPitch;
      }
      left += used + kColumnGap;
    }
  }
}

void ArrangeParameterGroups(ControlRegistry& registry, GroupFilter groups) {
  QWidget* previous = nullptr;
  std::string_view previousPage;
  for (const auto& placement : kPlacements) {
    if (groups != nullptr && !groups(placement.groupBox)) continue;
    auto* group = qobject_cast<QWidget*>(registry.value(ToQString(placement.groupBox)));
    // Fitted before the move below, so previous->geometry() already holds the fitted width.
    FitToContents(group);
    if (placement.left == kAfterPrevious && previous != nullptr &&
        previousPage == placement.tabSheet) {
      // QRect's right() is the last pixel inside, so + 1 is the box's end and 12 more is the gap:
      // a box at x 8 and 400 wide has right() 407, and the next box goes to 420.
      group->move(previous->geometry().right() + 1 + 12, placement.top);
    }
    previous = group;
    previousPage = placement.tabSheet;
  }
}

}  // namespace touch
