#pragma once
// The window "Results of the series" (objectName "SeriesResults"): every file's
// result of the last series with its deviations (TableWindow: Copy, Ctrl+C,
// Export CSV), and under it a chart of one column against the file number or
// the key value, with the deviations as error bars (ChartView: zoom, pan).

#include "ui/table_window.h"

class QChart;
class QComboBox;

namespace vor::ui {

class ChartView;

class SeriesResultsWindow : public TableWindow {
  Q_OBJECT
 public:
  SeriesResultsWindow(Prompts& prompts, TextTable table, QString exportFolder, QWidget* parent = nullptr);

  // Draws column `column` of the table (a TrendColumns entry).
  void PlotColumn(int column, bool byKeyValue);
  QChart* Chart() const { return chart_; }
  QComboBox* ColumnChoice() const { return columnChoice_; }
  QComboBox* AxisChoice() const { return axisChoice_; }

 private:
  void Replot();

  QChart* chart_ = nullptr;
  ChartView* view_ = nullptr;
  QComboBox* columnChoice_ = nullptr;
  QComboBox* axisChoice_ = nullptr;
};

}  // namespace vor::ui
