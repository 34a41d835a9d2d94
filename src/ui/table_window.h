#pragma once
// A window of one table of results (TextTable, app/result_tables.h): whole rows
// are selected, the first column stays in view while the others scroll
// (FreezeFirstColumn), the rows are numbered from 1, Ctrl+C and "Copy" put the selected rows (all when
// none is selected) on the clipboard as tab-separated text, "Export CSV..."
// writes the whole table. Shown modally through Prompts; other windows add
// their own controls under the table (Extras()).

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "app/result_tables.h"

class QTableView;
class QTableWidget;
class QVBoxLayout;

namespace vor::ui {

class Prompts;

class TableWindow : public QDialog {
  Q_OBJECT
 public:
  // `shade`, when given, gives a cell's background (row, column of `table`;
  // asked for columns from 1); an invalid colour leaves it white.
  TableWindow(Prompts& prompts, const QString& caption, TextTable table, QString exportFolder,
              QWidget* parent = nullptr, std::function<QColor(int, int)> shade = {});

  QTableWidget* Grid() const { return grid_; }
  const TextTable& Table() const { return table_; }
  // The rows selected, in table order; all rows when none is.
  std::vector<int> ChosenRows() const;
  void CopyRows();
  // Asks for a file name and writes the CSV; false when cancelled or failed.
  bool ExportCsv();
  // Where windows built on this one place their controls, above the buttons.
  QVBoxLayout* Extras() const { return extras_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Prompts& prompts_;
  TextTable table_;
  QString exportFolder_;
  QTableWidget* grid_ = nullptr;
  QVBoxLayout* extras_ = nullptr;
};

// The window "Correlation matrix of the last fit" (objectName
// "CorrelationWindow"): strong correlations shaded.
std::unique_ptr<TableWindow> MakeCorrelationWindow(Prompts& prompts, const FitCorrelation& correlation,
                                                   const QString& exportFolder, QWidget* parent = nullptr);

// Fills `grid` with `table`: whole rows selected, read only.
void FillGrid(QTableWidget* grid, const TextTable& table, const std::function<QColor(int, int)>& shade = {});

// Ctrl+C (the platform's copy key) on `widget` runs `copy` instead of copying
// one cell.
void OnCopyKey(QWidget* widget, std::function<void()> copy);

// Keeps column 0 of `grid` in view while the other columns scroll: a second
// view of the same model and selection laid over the grid's left edge, its
// width, row heights and vertical scrolling following the grid's. Gives that
// view (objectName "frozenColumn"), for callers that react to its clicks.
QTableView* FreezeFirstColumn(QTableView* grid);

// The selected rows of a grid filled by FillGrid, in order; all when none.
std::vector<int> SelectedRows(const QTableWidget* grid);

}  // namespace vor::ui
