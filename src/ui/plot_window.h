#pragma once
// The plot window "Experimental and theoretical curves": the measured points, the
// theoretical line and the component lines of the last fit on a logarithmic
// count axis, the residuals on a second axis in the lowest fifth of the chart.
// It shows PlotView (io/plot_view.h) and forwards the title, save and print
// commands; it is created for each showing.

#include <QDialog>
#include <QString>

#include "params/record.h"

class QAction;
class QChart;
class QChartView;
class QFrame;
class QLineEdit;
class QPushButton;

namespace vor::ui {

class Printing;
class Prompts;

// The colours of the component lines, in order (repeated beyond the 13th).
QColor ComponentColor(int index);

class TFormPlot : public QDialog {
  Q_OBJECT
 public:
  // `previous` is the record of the fit; `compositePath` its composite curve
  // file; the save dialogs start in `resultFolder`.
  TFormPlot(Prompts& prompts, Printing& printing, const TParamRecord& previous, QString compositePath,
            QString resultFolder, QWidget* parent = nullptr);

  // Reads the composite file and draws the chart; done once, when first shown.
  // A missing or short file is reported and the chart keeps what was drawn.
  void Fill();

  QChart* Chart() const { return chart_; }
  QChartView* View() const { return view_; }
  // The first line of the title, as the value export writes it.
  const QString& PlotTitle() const { return plotTitle_; }

  // The menu commands.
  void ClearTitle();
  void ChangeTitle();  // shows the title panel
  void AcceptTitle();  // its OK
  void CancelTitle();  // its Cancel
  void SaveBitmap();
  void SaveMetafile();
  void SaveValues();
  void PrintingSetup();
  void PrintChart();

  // The chart drawn on a white picture of the window's chart size and saved as
  // `format` ("BMP" or "PNG"), or as SVG; false with a message on failure.
  bool SaveImage(const QString& path, const char* format);
  bool SaveSvg(const QString& path);
  // Replaces the file at `path` whole with a rendered picture; false after showing why not.
  bool WritePicture(const QString& path, const QByteArray& bytes);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void BuildTitlePanel();
  void PlaceButtons();
  void ShowError(const QString& text);

  Prompts& prompts_;
  Printing& printing_;
  TParamRecord previous_;
  QString compositePath_;
  QString resultFolder_;
  QString plotTitle_;
  bool filled_ = false;
  bool setupConfirmed_ = false;

  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QAction* changeTitle_ = nullptr;
  QFrame* titlePanel_ = nullptr;
  QLineEdit* titleEdit_ = nullptr;
  QPushButton* printButton_ = nullptr;
  QPushButton* metafileButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace vor::ui
