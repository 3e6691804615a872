#include "app/help_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace touch {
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

HelpDialog::HelpDialog(const HelpFacts& facts, QWidget* parent) : QDialog(parent) {
  setObjectName("HelpDialog");
  setWindowTitle(tr("Help and About"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(HelpText(facts), this);
  text->setObjectName("HelpText");
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  text->setOpenExternalLinks(true);
  text->setTextInteractionFlags(Qt::TextBrowserInteraction);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
}

}  // namespace touch
