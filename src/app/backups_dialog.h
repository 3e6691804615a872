// "Backups…": the automatic backups of the controller the window talks to, newest first, with
// Restore (the caller asks for confirmation and runs the verified restore) and "Open folder".
// It stays open beside the window (not modal) and lists again when asked.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ops/backups.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace touch {

// The backups of the controller with these ids, newest first.
[[nodiscard]] std::vector<BackupEntry> BackupsOf(const std::vector<BackupEntry>& all,
                                                 uint32_t vendorId, uint32_t productId);

struct BackupsDialogActions {
  // Restore was pressed on the backup at path (time: as listed).
  std::function<void(const std::string& path, const std::string& time)> restore;
  std::function<void(const std::filesystem::path& folder)> openFolder;
};

class BackupsDialog final : public QDialog {
  Q_OBJECT

 public:
  BackupsDialog(std::filesystem::path folder, BackupsDialogActions actions, QWidget* parent);

  // Lists the folder's backups of the controller with these ids.
  void List(uint32_t vendorId, uint32_t productId);

 private:
  std::filesystem::path folder_;
  BackupsDialogActions actions_;
  std::vector<BackupEntry> shown_;
  QLabel* note_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* restore_ = nullptr;
};

}  // namespace touch
