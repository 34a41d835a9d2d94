/*
 * Keeps one printer and one text font for repeated prints. The dialogs start from them, Begin
 * opens a painter on the printer, and PrintTextLines lays out and draws text on a printer whose
 * painter is already open. A start that fails swaps the printer object for a new one, so a
 * reference from Printer() must be fetched again after Begin returns false.
 */
#include "ui/printing.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>

#include "io/print_layout.h"
#include "ui/prompts.h"

namespace vor::ui {

namespace {

QFont InitialTextFont() {
  QFont f(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  f.setStyleHint(QFont::SansSerif);
  f.setPointSize(8);
  return f;
}

// A new printer with the settings of `old`: a printer whose print could not
// begin stays marked active and refuses every later change.
std::unique_ptr<QPrinter> Renewed(const QPrinter& old) {
  auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
  p->setOutputFormat(old.outputFormat());
  if (old.outputFormat() == QPrinter::NativeFormat) p->setPrinterName(old.printerName());
  p->setOutputFileName(old.outputFileName());
  p->setPageLayout(old.pageLayout());
  p->setCopyCount(old.copyCount());
  return p;
}

// Qt falls back to PDF output when it finds no printer, so PDF format without a file name is
// reported as a missing printer.
QString BeginFailure(const QPrinter& p) {
  if (p.outputFormat() == QPrinter::PdfFormat) {
    if (p.outputFileName().isEmpty())
      return "No printer is installed. Install one, or choose printing to a file in the printer dialog "
             "(Input, Setup of Printing).";
    return "The printer output file " + p.outputFileName() + " cannot be written.";
  }
  return "The printer " + p.printerName() + " cannot print now.";
}

}  // namespace

Printing::Printing() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), font_(InitialTextFont()) {}

// Defined here because unique_ptr needs the complete QPrinter to delete it, and the header only
// declares that class.
Printing::~Printing() = default;

QPrinter& Printing::Printer() { return *printer_; }

bool Printing::ChoosePrinter(Prompts& prompts, QWidget* parent) {
  QPrintDialog dialog(printer_.get(), parent);
  dialog.setObjectName(kPrinterDialogName);
  return prompts.Run(dialog) == QDialog::Accepted;
}

bool Printing::ChooseFont(Prompts& prompts, QWidget* parent) {
  QFontDialog dialog(font_, parent);
  dialog.setObjectName(kFontDialogName);
  if (prompts.Run(dialog) != QDialog::Accepted) return false;
  font_ = dialog.selectedFont();
  return true;
}

bool Printing::Begin(Prompts& prompts, QPainter& painter, QWidget* parent) {
  if (painter.begin(printer_.get())) return true;
  const QString reason = BeginFailure(*printer_);
  printer_ = Renewed(*printer_);
  prompts.Message(parent, Tone::Error, reason);
  return false;
}

QFont FixedPitchFont(const QFont& chosen) {
  QFont f = chosen;
  // QFontInfo describes the font the system really matched, while QFont::fixedPitch() would only
  // repeat what was requested.
  if (!QFontInfo(chosen).fixedPitch()) f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  return f;
}

int PrintTextLines(QPainter& painter, QPrinter& printer, const std::vector<std::string>& lines, const QFont& font) {
  const QFont f = FixedPitchFont(font);
  // pointSizeF() is -1 for a font sized in pixels; the pixels are then taken at 96 per inch, so 16
  // pixels become 12 points.
  const double points = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / 96.0;
  // A point is 1/72 inch: 8 points at 600 dots per inch give 66.7, rounded to 67 dots.
  const int fontPixels = static_cast<int>(std::lround(points * printer.logicalDpiY() / 72.0));
  const TextPageLayout layout = LayoutTextPages(printer.width(), printer.height(), fontPixels);
  painter.setFont(QFont(f, &printer));
  painter.setPen(Qt::black);
  const int ascent = painter.fontMetrics().ascent();
  int page = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LinePlace place = PlaceLine(layout, static_cast<int>(i));
    // Opening the painter already started page 0, so newPage() runs only on a change of page, and
    // an empty list still counts as one page.
    if (place.Page != page) {
      printer.newPage();
      page = place.Page;
    }
    painter.drawText(layout.LeftMargin, place.Top + ascent, QString::fromStdString(lines[i]));
  }
  return page + 1;
}

}  // namespace vor::ui
