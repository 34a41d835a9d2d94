/*
 * Finds a help page, shows it in a read-only dialog and prints it. LoadInfo ties the steps
 * together: it resolves the page's name to a path, loads the page into the dialog's document and
 * runs the dialog modally. The Print button sends that same document to the shared printer. Errors
 * are shown to the user through Prompts.
 */
#include "ui/help_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "base/error.h"
#include "io/config.h"
#include "ui/printing.h"
#include "ui/prompts.h"
#include "ui/rich_text.h"

namespace vor::ui {

QString InstalledHelpFolder() {
  const QDir app(QCoreApplication::applicationDirPath());
  // The installation's share folder first, then a build folder's copy, then
  // (for a program run from its build folder) the sources' pages.
  const QStringList candidates = {app.filePath("../share/vor/help"), app.filePath("help"),
#ifdef VOR_HELP_SOURCE_DIR
                                  QStringLiteral(VOR_HELP_SOURCE_DIR)
#endif
  };
  // Menu.rtf marks a help folder: a candidate without it is passed over, and the first match wins.
  for (const QString& c : candidates)
    if (QFileInfo::exists(c + "/Menu.rtf")) return QDir::cleanPath(QFileInfo(c).absoluteFilePath());
  return {};
}

std::string HelpPages::Path(const std::string& page) const {
  return HelpPagePath(ConfigFile, ConfigPresent, page, InstalledFolder);
}

// The two points are opposite corners, not a corner and a size: from 281/360 = 0.78 inch at the
// left and top to 7.62 inches across and 10.35 down.
QRectF HelpPrintArea() {
  constexpr double unit = 1.0 / 360;
  return QRectF(QPointF(281 * unit, 281 * unit), QPointF(2742 * unit, 3727 * unit));
}

TFormHelp::TFormHelp(Prompts& prompts, Printing& printing, QWidget* parent)
    : QDialog(parent), prompts_(prompts), printing_(printing), text_(new QTextBrowser(this)) {
  setObjectName("HelpWindow");
  setWindowTitle("Help");
  text_->setObjectName("page");
  text_->setReadOnly(true);
  // A click on a link would otherwise replace the page shown.
  text_->setOpenLinks(false);
  text_->setLineWrapMode(QTextEdit::WidgetWidth);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* print = new QPushButton("Print", this);
  print->setObjectName("print");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("close");
  close->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(print);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(buttons);
  connect(print, &QPushButton::clicked, this, &TFormHelp::PrintPage);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  resize(820, 640);
}

bool TFormHelp::Load(const QString& path) {
  // Cleared first, so that a page that fails to load does not keep the note of the one before.
  note_.clear();
  const QString error = LoadRtfPage(*text_->document(), path, &note_);
  if (!error.isEmpty()) {
    prompts_.Message(this, Tone::Error, error);
    return false;
  }
  text_->moveCursor(QTextCursor::Start);
  return true;
}

bool TFormHelp::PrintPage() {
  QPrinter& printer = printing_.Printer();
  // The printer is shared, so a name and copy count left by an earlier job are reset.
  printer.setDocName(QString());
  printer.setCopyCount(1);
  QPainter painter;
  if (!printing_.Begin(prompts_, painter, this)) return false;
  PrintDocument(painter, printing_.Printer(), *text_->document(), HelpPrintArea());
  painter.end();
  return true;
}

void LoadInfo(Prompts& prompts, Printing& printing, const HelpPages& pages, const std::string& page, bool normalSize,
              QWidget* parent) {
  TFormHelp help(prompts, printing, parent);
  std::string path;
  try {
    path = pages.Path(page);
  } catch (const VorError& e) {
    prompts.Message(parent, Tone::Error, QString::fromStdString(e.what()));
    return;
  }
  // The result is not used: after a failed load the message has been shown and the window still
  // opens, empty.
  help.Load(QString::fromStdString(path));
  if (!normalSize) help.setWindowState(help.windowState() | Qt::WindowMaximized);
  prompts.Run(help);
}

}  // namespace vor::ui
