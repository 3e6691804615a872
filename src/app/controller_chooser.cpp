/*
 * Formats one text row per attached controller and asks, in a modal dialog, which one the window
 * shall use. Rows are added in the order of units, so the list row returned by AskWhichController
 * is an index into units.
 */
#include "app/controller_chooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <string>

#include "app/designed_layout.h"

namespace touch {

// Ids are decimal: port "1-2", no serial, ids 1234 and 5678, no version give "port 1-2, no serial,
// 1234:5678".
std::string ChooserRow(const ControllerIdentity& unit) {
  std::string row = unit.port.empty() ? unit.path : "port " + unit.port;
  row += unit.serial.empty() ? ", no serial" : ", serial " + unit.serial;
  row += ", " + std::to_string(unit.vendorId) + ":" + std::to_string(unit.productId);
  if (!unit.version.empty()) row += ", version " + unit.version;
  return row;
}

std::optional<size_t> AskWhichController(QWidget* parent,
                                         const std::vector<ControllerIdentity>& units) {
  QDialog dialog(parent);
  dialog.setObjectName("ControllerChooser");
  dialog.setWindowTitle(Translated(kChooserCaption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* question = new QLabel(Translated(kChooserQuestion), &dialog);
  question->setWordWrap(true);
  layout->addWidget(question);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("ControllerList");
  list->setAccessibleName(Translated(QT_TRANSLATE_NOOP("Form1", "Controllers")));
  for (const ControllerIdentity& unit : units) {
    list->addItem(QString::fromStdString(ChooserRow(unit)));
  }
  // With the first row selected, Ok without a click returns 0; an empty list has no row to select.
  list->setCurrentRow(0);
  question->setBuddy(list);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // A double-click accepts with the clicked row already current.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // A negative row covers an empty units list as well as Cancel.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return static_cast<size_t>(list->currentRow());
}

}  // namespace touch
