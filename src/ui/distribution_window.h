#pragma once
// The lifetime distribution of the last fit: the density per ln tau on a
// logarithmic lifetime axis with the band of the resamplings, the peaks marked
// and labelled (centroid, area), the discrete fit's components as bars on the
// same axis, the residuals per channel in a panel below, and the peaks' table.
// Both panels zoom and pan as the fit plot's do (ChartView: a dragged
// rectangle, the wheel, a middle or Shift drag, Home, a double or right click
// for the whole range); a line under them reads out the value under the
// cursor; "Export..." saves both panels as PNG, BMP or SVG. Shown modally
// through Prompts.

#include <QDialog>
#include <QString>

#include "distribution/distribution.h"
#include "io/picture_file.h"
#include "params/record.h"

class QChart;
class QLabel;
class QTableWidget;

namespace vor::ui {

class ChartView;
class Prompts;

class DistributionWindow : public QDialog {
  Q_OBJECT
 public:
  // `set` is the discrete set the distribution was computed under.
  DistributionWindow(Prompts& prompts, const DistributionResult& result, const TParamRecord& set,
                     QString exportFolder, QWidget* parent = nullptr);

  ChartView* View() const { return view_; }
  ChartView* ResidualView() const { return residualView_; }
  QChart* Chart() const;
  QChart* ResidualChart() const;
  // Both panels, as exported.
  QWidget* Picture() const { return picture_; }
  QTableWidget* PeakTable() const { return peaks_; }
  // The read-out line under the panels.
  QString Readout() const;

  // Both panels' whole ranges ("Reset zoom", Home).
  void ResetZoom();
  // Asks for a file name and writes both panels; false when cancelled or failed.
  bool ExportPicture();
  // Both panels on a white picture of their size as BMP or PNG, or as an SVG
  // of vector paths; false with a message on failure.
  bool SavePicture(const QString& path, PictureFormat format);

 private:
  void ShowDensityAt(double tau);
  void ShowResidualAt(double channel);
  void AlignResidualPanel();
  void FitResidualTicks();

  Prompts& prompts_;
  DistributionResult result_;
  QString exportFolder_;
  QWidget* picture_ = nullptr;
  ChartView* view_ = nullptr;
  ChartView* residualView_ = nullptr;
  QLabel* readout_ = nullptr;
  QTableWidget* peaks_ = nullptr;
  double residualStep_ = 1;
};

}  // namespace vor::ui
