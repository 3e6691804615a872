// "Help and About": the version, the keys the window answers to in every view, where the
// settings file and the automatic backups are, the licence and the manual page. F1 and the
// window's context menu open it; it stays open beside the window (not modal).
#pragma once

#include <QDialog>
#include <QString>

namespace touch {

struct HelpFacts {
  QString version;
  QString settingsPath;
  QString backupFolder;
};

// The dialog's text (rich text), one paragraph per subject.
[[nodiscard]] QString HelpText(const HelpFacts& facts);

class HelpDialog final : public QDialog {
  Q_OBJECT

 public:
  HelpDialog(const HelpFacts& facts, QWidget* parent);
};

}  // namespace touch
