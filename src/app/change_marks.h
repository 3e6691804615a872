// The engineering pages' change marks: every field whose value differs from what the last
// Read, Load or Set left on the pages (or from a parameter file picked with "Compare with
// file…") gets a changed background and a bold value, and the status bar counts them
// ("3 parameters changed since Read").
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/operations.h"
#include "device/controller.h"

class QLabel;
class QWidget;

namespace touch {

class TForm1;
struct CatalogueEntry;

inline constexpr const char* kCompareButton = "ButCompare";
inline constexpr const char* kCompareDialog = "CompareDialog";

class ChangeMarks final : public QObject {
 public:
  explicit ChangeMarks(TForm1& form);

  // Adds "Compare with file…" beside Load, the status text and the field watches. Does
  // nothing outside the engineering view.
  void Install();

  // Runs a parameter row operation and moves the marks' reference as it should: a Read or
  // Set that succeeded, or a Load that brought a file, makes the pages the new reference.
  Status Track(std::string_view button, const std::function<Status()>& operation);

  // "Compare with file…": the picked file becomes the reference and a dialog lists the
  // differences. Returns false when no file was picked or it could not be read.
  bool CompareWithFile();

  // The number of marked fields and whether one is marked.
  int count() const { return count_; }
  bool Marked(std::string_view control) const;

 private:
  struct Reference {
    std::string text;
    std::optional<int64_t> value;  // nullopt: the text is not a number
  };

  Reference Current(const CatalogueEntry& entry) const;
  // reasonOne and reasonMany follow the count in the status text: "1 parameter differs
  // from ref.par", "3 parameters differ from ref.par".
  void Rebase(std::string reasonOne, std::string reasonMany);
  // Whether a button of the client area would hide something a page shows.
  bool CoversAPage(const QWidget& button) const;
  void Refresh();
  void Mark(QWidget* widget, bool changed);
  void ShowDifferences(const std::string& file, const std::vector<std::string>& lines);

  TForm1& form_;
  bool active_ = false;
  std::vector<const CatalogueEntry*> entries_;
  std::vector<Reference> reference_;  // one per entry; empty until the first reference
  std::string reasonOne_;             // "changed since Read", "differs from ref.par"
  std::string reasonMany_;            // "changed since Read", "differ from ref.par"
  int count_ = 0;
  QLabel* status_ = nullptr;  // the status bar's message panel
};

}  // namespace touch
