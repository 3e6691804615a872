/*
 * Builds the "Help and About" dialog: HelpText renders the version, the key table, the two paths,
 * the licence and the manual links as rich text, and the constructor puts it in a label above a
 * Close button. A man: link runs man in a QProcess and shows its output in a text box inserted
 * between the label and the buttons; any other link goes to the desktop. Only the latest man run
 * may write into that box: a new link kills the run before it, and each run is deleted once it
 * finishes or fails to start.
 */
#include "app/help_dialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace touch {
// The three facts are HTML-escaped because they go into rich text, while the translated sentences
// and the row keys are inserted as they stand; row builds one two-cell table row with the key in
// bold.
QString HelpText(const HelpFacts& facts) {
  const auto row = [](const QString& key, const QString& effect) {
    return "<tr><td><b>" + key + "</b></td><td>" + effect + "</td></tr>";
  };
  QString text =
      "<h3>" + HelpDialog::tr("Touch Utility") + " " + facts.version.toHtmlEscaped() + "</h3>";
  text += "<p>" +
          HelpDialog::tr(
              "Keys, in every view, while no text field has the focus (a key acts when it is "
              "released):") +
          "</p><table cellspacing='4'>";
  text += row("F1", HelpDialog::tr("this help"));
  text += row("H", HelpDialog::tr("mirror the X axis on or off (written to the settings file)"));
  text += row("V", HelpDialog::tr("mirror the Y axis on or off (written to the settings file)"));
  text += row("K, Z",
              HelpDialog::tr("send 2 or 4 to the controller's register 0 while it is connected"));
  text += row("T, then 3, 5, 6 or 7",
              HelpDialog::tr("write the controller family to the settings file and quit at once"));
  text += row("X", HelpDialog::tr("quit at once"));
  text += row(
      "P", HelpDialog::tr("switch on demo mode (written to the settings file) and quit at once"));
  text += "</table>";
  text += "<p>" + HelpDialog::tr("Settings file:") + " <tt>" + facts.settingsPath.toHtmlEscaped() +
          "</tt><br>" + HelpDialog::tr("Automatic backups of the controller's parameters:") +
          " <tt>" + facts.backupFolder.toHtmlEscaped() + "</tt></p>";
  text += "<p>" +
          HelpDialog::tr(
              "Licence: MIT. Qt, hidapi, libblkid, libudev and libsystemd are linked "
              "dynamically under their own licences.") +
          "</p>";
  text += "<p>" + HelpDialog::tr("The manual:") +
          " <a href='man:touch-utility(1)'>touch-utility(1)</a>, <a "
          "href='man:touchctl(1)'>touchctl(1)</a> " +
          HelpDialog::tr("(or <tt>man touch-utility</tt> in a terminal)") + "</p>";
  return text;
}

// TextBrowserInteraction makes the label's links clickable and reports them through linkActivated
// to OpenLink. The Close button emits rejected, which closes the dialog.
HelpDialog::HelpDialog(const HelpFacts& facts, QWidget* parent) : QDialog(parent) {
  setObjectName("HelpDialog");
  setWindowTitle(tr("Help and About"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(HelpText(facts), this);
  text->setObjectName("HelpText");
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(text, &QLabel::linkActivated, this, &HelpDialog::OpenLink);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
}

void HelpDialog::OpenLink(const QString& link) {
  // "man:touch-utility(1)": the page's name without its section, which man finds itself.
  static const QRegularExpression manLink(QStringLiteral("^man:([A-Za-z0-9._-]+)(\\(\\d\\))?$"));
  const QRegularExpressionMatch match = manLink.match(link);
  if (match.hasMatch()) {
    ShowManual(match.captured(1));
  } else {
    QDesktopServices::openUrl(QUrl(link));
  }
}

void HelpDialog::ShowManual(const QString& page) {
  if (manual_ == nullptr) {
    manual_ = new QPlainTextEdit(this);
    manual_->setObjectName("ManualText");
    manual_->setReadOnly(true);
    manual_->setLineWrapMode(QPlainTextEdit::NoWrap);
    manual_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    manual_->setMinimumSize(560, 320);
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    // Inserted before the last layout item, the button box, with stretch 1 so the page takes the
    // dialog's spare height.
    box->insertWidget(box->count() - 1, manual_, 1);
  }
  // The earlier run's connections to the dialog are cut before it is killed, so its finish or
  // error cannot overwrite the box meant for the new page.
  if (man_ != nullptr) {
    man_->disconnect(this);
    man_->kill();
    man_->deleteLater();
  }
  manual_->setPlainText(tr("Opening the manual page %1…").arg(page));
  man_ = new QProcess(this);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Plain text at a width the box shows, without a pager waiting for keys.
  environment.insert("MANPAGER", "cat");
  environment.insert("PAGER", "cat");
  environment.insert("MANWIDTH", "80");
  environment.remove("MAN_KEEP_FORMATTING");
  man_->setProcessEnvironment(environment);
  QProcess* run = man_;
  // Captures the page by value, so the message names the page this run was started for.
  const auto failed = [this, page]() {
    manual_->setPlainText(
        tr("The manual page %1 could not be shown here. In a terminal: man %1").arg(page));
  };
  connect(run, &QProcess::errorOccurred, this, [this, run, failed](QProcess::ProcessError error) {
    // Only a start failure is handled here. Other errors, such as a crash, are followed by
    // finished, which reports them. A run that is no longer man_ has been superseded and is
    // ignored.
    if (error != QProcess::FailedToStart || run != man_) return;
    failed();
    man_ = nullptr;
    run->deleteLater();
  });
  connect(run, &QProcess::finished, this,
          [this, run, failed](int code, QProcess::ExitStatus status) {
            if (run != man_) return;
            // man writes in the locale's encoding, hence fromLocal8Bit.
            const QString text = QString::fromLocal8Bit(run->readAllStandardOutput());
            // The page is shown only for a normal exit with code 0 and non-blank output. A nonzero
            // exit or empty output shows the terminal hint instead.
            if (status == QProcess::NormalExit && code == 0 && !text.trimmed().isEmpty()) {
              manual_->setPlainText(text);
            } else {
              failed();
            }
            man_ = nullptr;
            run->deleteLater();
          });
  run->start("man", {page});
}

}  // namespace touch
