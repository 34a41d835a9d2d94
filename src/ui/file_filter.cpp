/*
 * Turns the program's filter texts into the form Qt's file dialogs take; SpectrumFilter builds on
 * QtFilter and reorders its entries.
 */
#include "ui/file_filter.h"

#include <QStringList>

#include "io/foreign_spectrum.h"

namespace vor::ui {

QString QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList entries;
  // Names and patterns alternate; a last name without patterns is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      const QString pattern = p.trimmed();
      // In Qt "*.*" would miss names without a dot.
      if (pattern == "*.*") {
        patterns << "*";
        continue;
      }
      // "*.DAT" gives "*.DAT *.dat", its upper form being there already.
      for (const QString& form : {pattern, pattern.toLower(), pattern.toUpper()})
        if (!patterns.contains(form)) patterns << form;
    }
    entries << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return entries.join(";;");
}

QString SpectrumFilter(const std::string& filter) {
  QStringList entries = QtFilter(filter).split(";;", Qt::SkipEmptyParts);
  QStringList any;
  for (const QString& e : entries)
    if (e.endsWith("(*)")) any << e;
  // Taken out here and added again at the end, behind the spectrometers' formats.
  for (const QString& e : any) entries.removeAll(e);
  for (const std::string& f : ForeignSpectrumFilters()) entries << QString::fromStdString(f);
  return (entries + any).join(";;");
}

}  // namespace vor::ui
