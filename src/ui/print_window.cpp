/*
 * Takes a text file from disk to paper through a small dialog. SetJob only stores the caption and
 * the path; the file is opened when PrintTextFile runs, so it must still exist then. The Print
 * button asks for the printer first, while a direct call to PrintTextFile prints without that
 * question. Printer and font belong to the shared Printing object, so a font chosen here outlasts
 * the dialog.
 */
#include "ui/print_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/error.h"
#include "io/file_bytes.h"
#include "io/print_layout.h"
#include "ui/printing.h"
#include "ui/prompts.h"

namespace vor::ui {

TFormPrint::TFormPrint(Prompts& prompts, Printing& printing, QWidget* parent)
    : QDialog(parent), prompts_(prompts), printing_(printing) {
  setObjectName("PrintWindow");
  auto* font = new QPushButton("Font...", this);
  font->setObjectName("font");
  auto* print = new QPushButton("Print", this);
  print->setObjectName("print");
  print->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(font);
  buttons->addStretch();
  buttons->addWidget(print);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  auto* what = new QLabel(this);
  what->setObjectName("file");
  auto* shownFont = new QLabel(this);
  shownFont->setObjectName("fontShown");
  layout->addWidget(what);
  layout->addWidget(shownFont);
  layout->addLayout(buttons);
  connect(font, &QPushButton::clicked, this, [this] {
    printing_.ChooseFont(prompts_, this);
    ShowFont();
  });
  // Needs the fontShown label to exist already, as ShowFont looks it up by name.
  ShowFont();
  connect(print, &QPushButton::clicked, this, &TFormPrint::PrintClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumSize(460, 120);
}

void TFormPrint::SetJob(const QString& caption, const QString& file) {
  setWindowTitle(caption);
  file_ = file;
  if (auto* what = findChild<QLabel*>("file")) what->setText("File:  " + QFileInfo(file).fileName());
}

void TFormPrint::ShowFont() {
  const QFont chosen = printing_.TextFont();
  const QFont printed = FixedPitchFont(chosen);
  QString text = QString("Font:  %1, %2 pt").arg(chosen.family()).arg(chosen.pointSize());
  // Both names are shown when the fixed-pitch font differs from the chosen one.
  if (printed.family() != chosen.family()) text += QString(", printed as %1 for aligned columns").arg(printed.family());
  if (auto* shown = findChild<QLabel*>("fontShown")) shown->setText(text);
}

void TFormPrint::PrintClicked() {
  if (printing_.ChoosePrinter(prompts_, this)) PrintTextFile();
  // Reached after a cancelled or failed print too, so Accepted does not mean that anything was
  // printed.
  accept();
}

bool TFormPrint::PrintTextFile() {
  std::vector<std::string> lines;
  try {
    // Read before the printer is touched: an unreadable file starts no print job.
    lines = PrintLines(ReadFileBytes(file_.toStdString()));
  } catch (const VorError& e) {
    prompts_.Message(this, Tone::Error, QString::fromStdString(e.what()));
    return false;
  }
  printing_.Printer().setCopyCount(1);
  // The caption doubles as the document name of the print job.
  printing_.Printer().setDocName(windowTitle());
  QPainter painter;
  if (!printing_.Begin(prompts_, painter, this)) return false;
  PrintTextLines(painter, printing_.Printer(), lines, printing_.TextFont());
  // Completes the document before success is returned.
  painter.end();
  return true;
}

void TFormPrint::SetupPrint() {
  // A cancelled printer dialog ends the setup: the user wanted none of it.
  if (printing_.ChoosePrinter(prompts_, this)) printing_.ChooseFont(prompts_, this);
}

}  // namespace vor::ui
