#include "app/file_filter.h"

#include <QStringList>

namespace touch {
namespace {

// One pattern of a pair: "*.*" is every file; other patterns also match in lower and upper
// case ("*.PAR" finds "zantor_touch_para.par").
QString PatternsFor(const QString& pattern) {
  QStringList out;
  for (const QString& one : pattern.split(';', Qt::SkipEmptyParts)) {
    const QString trimmed = one.trimmed();
    if (trimmed == "*.*" || trimmed == "*") {
      out << "*";
      continue;
    }
    for (const QString& variant : {trimmed, trimmed.toUpper(), trimmed.toLower()}) {
      if (!out.contains(variant)) out << variant;
    }
  }
  return out.join(' ');
}

}  // namespace

QString QtFileFilter(std::string_view pipeFilter) {
  const QStringList parts =
      QString::fromUtf8(pipeFilter.data(), static_cast<qsizetype>(pipeFilter.size())).split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = PatternsFor(parts[i + 1]);
    if (patterns.isEmpty()) continue;
    filters << parts[i].trimmed() + " (" + patterns + ")";
  }
  if (filters.isEmpty()) filters << "All files (*)";
  return filters.join(";;");
}

}  // namespace touch
