#pragma once
// The plot window "Experimental and theoretical curves": the measured points, the
// component lines and, on top, the theoretical line of the last fit on a
// logarithmic count axis with a legend; under it a panel of the residuals in
// standard deviations. Both panels zoom and pan together along the time axis
// (ChartView), and a line under them reads out the channel under the cursor.
// It shows PlotView (io/plot_view.h) and forwards the title, save and print
// commands; it is created for each showing and need not be modal.

#include <QDialog>
#include <QString>

#include "io/picture_file.h"
#include "io/plot_view.h"
#include "params/record.h"

class QAction;
class QChart;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vor::ui {

class ChartView;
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

  // The spectrum panel and the residual panel.
  QChart* Chart() const { return chart_; }
  QChart* ResidualChart() const { return residualChart_; }
  ChartView* View() const { return view_; }
  ChartView* ResidualView() const { return residualView_; }
  // Both panels, as saved and printed.
  QWidget* Picture() const { return picture_; }
  // The read-out line under the panels.
  QString Readout() const;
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

  // Both panels drawn on a white picture of their size and saved as BMP or
  // PNG, or as an SVG of vector paths; false with a message on failure.
  bool SavePicture(const QString& path, PictureFormat format);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenus();
  void BuildTitlePanel();
  void PlaceTitlePanel();
  void AlignResidualPanel();
  void PlaceLegend();
  void ShowReadout(QPointF value);
  void ShowError(const QString& text);

  Prompts& prompts_;
  Printing& printing_;
  TParamRecord previous_;
  QString compositePath_;
  QString resultFolder_;
  QString plotTitle_;
  bool filled_ = false;
  bool setupConfirmed_ = false;

  PlotView plot_;
  QChart* chart_ = nullptr;
  QChart* residualChart_ = nullptr;
  ChartView* view_ = nullptr;
  ChartView* residualView_ = nullptr;
  QWidget* picture_ = nullptr;
  QLabel* readout_ = nullptr;
  QAction* changeTitle_ = nullptr;
  QFrame* titlePanel_ = nullptr;
  QLineEdit* titleEdit_ = nullptr;
  QPushButton* printButton_ = nullptr;
  QPushButton* metafileButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace vor::ui
