// "Help and About": the version, the keys the window answers to in every view, where the
// settings file and the automatic backups are, the licence and the manual page. F1 and the
// window's context menu open it; it stays open beside the window (not modal). The manual's
// links show the page inside the dialog (through man), so they work on desktops that have no
// handler for man: links.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QProcess;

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

  // Shows a man: link's page ("man:touchctl(1)") below the text; other links go to the desktop.
  void OpenLink(const QString& link);

 private:
  void ShowManual(const QString& page);

  QPlainTextEdit* manual_ = nullptr;  // made on the first manual link
  QProcess* man_ = nullptr;           // the man run in progress, if any
};

}  // namespace touch
