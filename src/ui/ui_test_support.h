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

#include "app/driver.h"
#include "app/terminal_host.h"
#include "app/worker.h"
#include "io/composite.h"
#include "io/spectrum.h"
#include "json/params_file.h"
#include "params/workspace.h"
#include "ui/printing.h"

namespace vor::ui::test {

// A spectrum of the source tree, by its path from the top folder.
inline std::string SourceFile(const std::string& relative) { return std::string(VOR_SOURCE_DIR) + "/" + relative; }

// The real road of an "Auto" request on a spectrum, without windows: read, the
// editor's rules on a new set, the driver, the end of the calculation. Leaves
// the composite file and the report in `tempFolder` (ending with "/").
inline void FitForTest(Workspace& ws, const std::string& spectrum, const std::string& tempFolder) {
  NewParameterSet(ws.Working, false);
  LoadSpectrumFile(ws, spectrum);
  ws.Working.CalcMode = 1;
  if (!AcceptWorkingRecord(ws, true).outcome.accepted) throw std::runtime_error("the editor refused the set");
  std::ostringstream lines;
  TerminalHost host(lines, true);
  RunControl control;
  CalcJob job(ws, control, host, tempFolder);
  const CalcOutcome out = RunCalculation(job);
  if (out.End != CalcEnd::Finished) throw std::runtime_error("the fit failed: " + out.Message);
  ThreadDone(ws, tempFolder);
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
