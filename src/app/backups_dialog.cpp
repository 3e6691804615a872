/*
 * Lists the automatic backups of one controller, newest first, and hands Restore and "Open folder"
 * to the caller's callbacks. The constructor builds a note, a four-column read-only table and the
 * buttons; List reads the folder's backup list, keeps this controller's entries in shown_, fills
 * one table row per entry and words the note. Table rows and shown_ share one order, so the
 * Restore handler picks the entry by the current row. Restore stays disabled until a row is
 * selected, and every List call disables it again.
 */
#include "app/backups_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "common/result.h"
#include "words/error_words.h"

namespace touch {

// Walks the list backwards so the result is newest first. Only the low 16 bits of each id are
// compared: a vendorId of 0x10C4A matches entries whose vendorId is 0x0C4A.
std::vector<BackupEntry> BackupsOf(const std::vector<BackupEntry>& all, uint32_t vendorId,
                                   uint32_t productId) {
  std::vector<BackupEntry> own;
  // The list comes oldest first.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->vendorId == (vendorId & 0xFFFF) && it->productId == (productId & 0xFFFF)) {
      own.push_back(*it);
    }
  }
  return own;
}

namespace {

// When the backup was made, in the user's own time zone (as its name has it, in UTC, when the
// time is not known more exactly).
QString ShownTime(const BackupEntry& entry) {
  // Zero or a negative count means no exact time is known; the time string stored with the entry
  // is shown as it is.
  if (entry.microseconds <= 0) return QString::fromStdString(entry.time);
  // Whole milliseconds, truncated: 1500 microseconds shows as 1 ms.
  return QDateTime::fromMSecsSinceEpoch(entry.microseconds / 1000)
      .toLocalTime()
      .toString("yyyy-MM-dd HH:mm:ss t");
}

}  // namespace

BackupsDialog::BackupsDialog(std::filesystem::path folder, BackupsDialogActions actions,
                             QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), actions_(std::move(actions)) {
  setObjectName("BackupsDialog");
  setWindowTitle(tr("Backups"));
  auto* layout = new QVBoxLayout(this);
  note_ = new QLabel(this);
  note_->setObjectName("BackupsNote");
  note_->setWordWrap(true);
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(note_);

  table_ = new QTableWidget(0, 4, this);
  table_->setObjectName("BackupsTable");
  table_->setAccessibleName(tr("Backups of this controller"));
  table_->setHorizontalHeaderLabels(
      {tr("Time"), tr("Firmware version"), tr("Controller"), tr("Port")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  restore_ = buttons->addButton(tr("Restore…"), QDialogButtonBox::ActionRole);
  restore_->setObjectName("BackupsRestore");
  restore_->setEnabled(false);
  auto* open = buttons->addButton(tr("Open folder"), QDialogButtonBox::ActionRole);
  open->setObjectName("BackupsOpenFolder");
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] { restore_->setEnabled(table_->currentRow() >= 0 && !shown_.empty()); });
  connect(restore_, &QPushButton::clicked, this, [this] {
    const int row = table_->currentRow();
    // Guards against a row outside shown_ and against a caller that gave no restore action.
    if (row < 0 || row >= static_cast<int>(shown_.size()) || !actions_.restore) return;
    const BackupEntry entry = shown_[static_cast<size_t>(row)];
    // The time passed is the text the Time column shows for this backup.
    actions_.restore(entry.path, ShownTime(entry).toStdString());
  });
  connect(open, &QPushButton::clicked, this, [this] {
    if (actions_.openFolder) actions_.openFolder(folder_);
  });
  resize(560, 360);
}

void BackupsDialog::List(uint32_t vendorId, uint32_t productId) {
  // The ids are written in decimal after masking, e.g. 0x1234 shows as 4660.
  const QString ids = QString("%1:%2").arg(vendorId & 0xFFFF).arg(productId & 0xFFFF);
  const QString folder = QString::fromStdString(folder_.string());
  const Result<std::vector<BackupEntry>> listed = ReadBackupList(folder_);
  // A list that cannot be read leaves the table empty; the note then shows the reason.
  shown_ = listed.ok() ? BackupsOf(*listed, vendorId, productId) : std::vector<BackupEntry>{};
  table_->clearSelection();
  table_->setRowCount(static_cast<int>(shown_.size()));
  for (size_t i = 0; i < shown_.size(); ++i) {
    const BackupEntry& entry = shown_[i];
    const int row = static_cast<int>(i);
    table_->setItem(row, 0, new QTableWidgetItem(ShownTime(entry)));
    table_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(entry.version)));
    table_->setItem(row, 2, new QTableWidgetItem(ids));
    // Backups made before they recorded their unit name no port.
    table_->setItem(row, 3, new QTableWidgetItem(QString::fromStdString(entry.port)));
  }
  table_->resizeColumnsToContents();
  // The selection was cleared above, so no row is current until the user picks one.
  restore_->setEnabled(false);
  if (!listed.ok()) {
    note_->setText(QString::fromStdString(ErrorText(listed.error())));
  } else if (shown_.empty()) {
    note_->setText(tr("There is no backup of the controller %1 in %2 yet: one is made before "
                      "every write to it.")
                       .arg(ids, folder));
  } else {
    note_->setText(tr("Backups of the controller %1 in %2, newest first. Restore writes the "
                      "chosen one back and checks that the controller holds it.")
                       .arg(ids, folder));
  }
}

}  // namespace touch
