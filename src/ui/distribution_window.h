#pragma once
// The lifetime distribution of the last fit: the density per ln tau on a
// logarithmic lifetime axis with the band of the resamplings, the peaks
// marked, the discrete fit's components as bars on the same axis, the
// residuals below, and the peaks' table. The chart zooms with a dragged
// rectangle (right button: back out), "Reset" shows it whole, "Export..."
// writes it as PNG. Shown modally through Prompts.

#include <QDialog>

#include "distribution/distribution.h"
#include "params/record.h"

class QChartView;
class QLabel;

namespace vor::ui {

class Prompts;

class DistributionWindow : public QDialog {
  Q_OBJECT
 public:
  // `set` is the discrete set the distribution was computed under.
  DistributionWindow(Prompts& prompts, const DistributionResult& result, const TParamRecord& set,
                     QString exportFolder, QWidget* parent = nullptr);

  QChartView* Chart() const { return chart_; }
  QChartView* ResidualChart() const { return residuals_; }
  // Asks for a file name and writes the distribution chart; false when cancelled or failed.
  bool ExportPicture();

 private:
  Prompts& prompts_;
  QString exportFolder_;
  QChartView* chart_ = nullptr;
  QChartView* residuals_ = nullptr;
};

}  // namespace vor::ui
