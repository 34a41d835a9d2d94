#pragma once
// The print window: prints a text file (the report, a set from a base) line by
// line in a fixed-pitch font, so the report's columns line up on paper. Its
// caption names what is printed; its font stays chosen for later prints.

#include <QDialog>
#include <QString>

namespace vor::ui {

class Printing;
class Prompts;

class TFormPrint : public QDialog {
  Q_OBJECT
 public:
  TFormPrint(Prompts& prompts, Printing& printing, QWidget* parent = nullptr);

  // The caption and the text file of the next print.
  void SetJob(const QString& caption, const QString& file);
  const QString& File() const { return file_; }

  // Prints the file with the chosen font, one copy. Gives whether it was printed;
  // a file that cannot be read or a printer that cannot print is reported.
  bool PrintTextFile();

  // The printer dialog, then the font dialog.
  void SetupPrint();

 private:
  void PrintClicked();
  void ShowFont();

  Prompts& prompts_;
  Printing& printing_;
  QString file_;
};

}  // namespace vor::ui
