#pragma once
// The program's printer and the font of printed texts, shared by every window
// that prints (the print window, the plot, the help window). The printer and
// font dialogs are shown through Prompts, so a test answers them like any other
// modal window and prints to a PDF file instead of paper.

#include <QFont>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace vor::ui {

class Prompts;

// Object names of the dialogs, for the scripted prompts.
inline constexpr const char* kPrinterDialogName = "PrinterDialog";
inline constexpr const char* kFontDialogName = "FontDialog";

class Printing {
 public:
  Printing();
  ~Printing();
  Printing(const Printing&) = delete;
  Printing& operator=(const Printing&) = delete;

  QPrinter& Printer();

  // The font chosen in the print window: initially an 8-point sans serif.
  const QFont& TextFont() const { return font_; }
  void SetTextFont(const QFont& font) { font_ = font; }

  // The printer dialog; true when it was confirmed.
  bool ChoosePrinter(Prompts& prompts, QWidget* parent);
  // The font dialog for the printed texts; true when a font was chosen.
  bool ChooseFont(Prompts& prompts, QWidget* parent);

  // Starts a print on the printer. When the platform cannot print (no printer
  // installed, an output file that cannot be written) its reason is shown and
  // false returned; the printer's settings stay as they were.
  bool Begin(Prompts& prompts, QPainter& painter, QWidget* parent);

 private:
  std::unique_ptr<QPrinter> printer_;
  QFont font_;
};

// The fixed-pitch font in which `chosen` is printed: its size and style, and its
// family when that is fixed pitch already, else the system's fixed-pitch family.
QFont FixedPitchFont(const QFont& chosen);

// PrintTextFile's work: prints `lines` in FixedPitchFont(font) with the layout of
// LayoutTextPages on an open painter of the printer. Gives the pages printed.
int PrintTextLines(QPainter& painter, QPrinter& printer, const std::vector<std::string>& lines, const QFont& font);

}  // namespace vor::ui
