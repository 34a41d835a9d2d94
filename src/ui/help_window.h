#pragma once
// The help window: a rich-text page of the help folder, read-only, with Print and
// Close. The help folder is the configured one (line 3 of the configuration
// file, read whenever a page opens) or, before any configuration exists, the
// folder installed with the program.

#include <QDialog>
#include <QString>

#include <string>

class QTextBrowser;

namespace vor::ui {

class Printing;
class Prompts;

// The help folder that came with the program: beside it in a build folder, or
// share/vor/help of the installation. Empty when none is found.
QString InstalledHelpFolder();

// Where help and example pages are read from.
struct HelpPages {
  std::string ConfigFile;
  bool ConfigPresent = false;
  std::string InstalledFolder = InstalledHelpFolder().toStdString();

  // The path of `page` ("Theory.rtf", "Examp1/Exa1_3.rtf"). Raises IoError
  // when the configuration file cannot be read.
  std::string Path(const std::string& page) const;
};

// The printed page rectangle of help pages: 281..2742 by 281..3727 in units of
// 1/360 inch, in inches.
QRectF HelpPrintArea();

class TFormHelp : public QDialog {
  Q_OBJECT
 public:
  TFormHelp(Prompts& prompts, Printing& printing, QWidget* parent = nullptr);

  // Loads the page at `path`: gives whether it was read. A missing page is
  // reported with the file error and leaves the window empty.
  bool Load(const QString& path);

  QTextBrowser* Text() const { return text_; }
  // The reader's note about the page last loaded (empty: read to its end).
  const QString& ReaderNote() const { return note_; }

  // Prints the page; gives whether it was printed.
  bool PrintPage();

 private:
  Prompts& prompts_;
  Printing& printing_;
  QTextBrowser* text_;
  QString note_;
};

// LoadInfo: the help window on `page`, shown modally; maximised unless `normalSize`.
void LoadInfo(Prompts& prompts, Printing& printing, const HelpPages& pages, const std::string& page,
              bool normalSize = false, QWidget* parent = nullptr);

}  // namespace vor::ui
