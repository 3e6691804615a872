/*
 * Builds the 'Second Display' hint from the facts given, one line for a missing touch panel and
 * one for fewer than two screens.
 */
#include "app/display_hints.h"

#include <QCoreApplication>

namespace touch {

QString DisplayHintText(const DisplayFacts& facts) {
  QStringList lines;
  if (!facts.panelFound) {
    lines << QCoreApplication::translate(
        "Form1", "No touch panel is attached as an input device, so there is nothing to map yet.");
  }
  if (facts.screens < 2) {
    lines << QCoreApplication::translate(
        "Form1",
        "Only one screen is connected: the second display buttons take effect once a second "
        "screen is attached.");
  }
  // With both present, the list is empty and the result is an empty string.
  return lines.join('\n');
}

}  // namespace touch
