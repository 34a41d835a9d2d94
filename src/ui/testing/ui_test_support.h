#pragma once
// For the window tests: a scratch folder, a printer that prints into a PDF file,
// and the text of the printed pages as pdftotext reads them.

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>
#include <stdexcept>
#include <string>

#include "params/workspace.h"
#include "ui/printing.h"
#include "ui/screenshots_help.h"

namespace vor::ui::test {

// A spectrum of the source tree, by its path from the top folder.
inline std::string SourceFile(const std::string& relative) { return std::string(VOR_SOURCE_DIR) + "/" + relative; }

// The real road of an "Auto" request on a spectrum, without windows (see
// FitWithoutWindows). Leaves the composite file and the report in `tempFolder`.
inline void FitForTest(Workspace& ws, const std::string& spectrum, const std::string& tempFolder) {
  const std::string failure = FitWithoutWindows(ws, spectrum, tempFolder);
  if (!failure.empty()) throw std::runtime_error(failure);
}

// Points the program's printer at a PDF file in `dir`.
inline QString PrintToPdf(Printing& printing, const QTemporaryDir& dir, const QString& name = "out.pdf") {
  const QString path = dir.filePath(name);
  QFile::remove(path);
  printing.Printer().setOutputFormat(QPrinter::PdfFormat);
  printing.Printer().setOutputFileName(path);
  return path;
}

// The text of each page of a PDF file (pdftotext separates pages by form feeds);
// empty when the file is missing. The test fails when pdftotext is not installed.
inline QStringList PdfPages(const QString& path) {
  if (!QFile::exists(path)) return {};
  QProcess p;
  p.start("pdftotext", {"-layout", path, "-"});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    qWarning() << "pdftotext (poppler-utils, installed by scripts/setup) could not read" << path;
    return {};
  }
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

}  // namespace vor::ui::test
