/*
 * Builds a dialog around one text table: a read-only grid, a second view that pins its first
 * column, and buttons that copy or export. The constructor fills the grid first, then freezes the
 * column, then hooks the copy key, because the frozen view takes its widths and row heights from a
 * filled grid. Grid row r shows table row r, so selected row numbers index straight into the
 * stored table. Copying and exporting therefore work from that table and not from the cells. The
 * correlation window is the same dialog with a colour rule passed in.
 */
#include "ui/table_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/error.h"
#include "io/file_bytes.h"
#include "ui/prompts.h"

namespace vor::ui {

namespace {

// The grid would copy its current cell itself and never pass the key on.
class CopyKeyFilter : public QObject {
 public:
  CopyKeyFilter(QObject* parent, std::function<void()> copy) : QObject(parent), copy_(std::move(copy)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
      copy_();
      // Returning true ends the event here, so the grid's own copy cannot overwrite the clipboard
      // afterwards.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> copy_;
};

}  // namespace

namespace {

// Places the frozen view over the grid's first column whenever the grid changes size.
class FrozenPlacer : public QObject {
 public:
  // The frozen view is the parent and is itself a child of the grid, so the placer goes away with
  // them.
  FrozenPlacer(QTableView* grid, QTableView* frozen) : QObject(frozen), grid_(grid), frozen_(frozen) {}
  void Place() {
    const int frame = grid_->frameWidth();
    // With a visible row header 30 wide and a frame of 1, the view starts at x = 31, y = 1. Its
    // height is the viewport plus the column header, which leaves the grid's horizontal scroll bar
    // uncovered.
    frozen_->setGeometry(grid_->verticalHeader()->isVisible() ? grid_->verticalHeader()->width() + frame : frame,
                         frame, grid_->columnWidth(0), grid_->viewport()->height() + grid_->horizontalHeader()->height());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event is passed on afterwards, since the grid still needs its own resize and show
    // handling.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) Place();
    return QObject::eventFilter(watched, event);
  }

 private:
  QTableView* grid_;
  QTableView* frozen_;
};

}  // namespace

QTableView* FreezeFirstColumn(QTableView* grid) {
  auto* frozen = new QTableView(grid);
  frozen->setObjectName("frozenColumn");
  frozen->setModel(grid->model());
  // Must follow setModel, which gives the view a fresh selection model of its own. Sharing the
  // grid's makes a row selected in either view selected in both.
  frozen->setSelectionModel(grid->selectionModel());
  // Keyboard focus stays with the grid, where a copy key filter can see the keys.
  frozen->setFocusPolicy(Qt::NoFocus);
  frozen->verticalHeader()->hide();
  frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen->horizontalHeader()->setHighlightSections(false);
  frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen->setSelectionBehavior(grid->selectionBehavior());
  frozen->setSelectionMode(grid->selectionMode());
  frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
  frozen->setFrameShape(QFrame::NoFrame);
  frozen->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
  auto* placer = new FrozenPlacer(grid, frozen);
  // A grid deletes its own model among its children, and the model's clearing emits modelReset when the grid is
  // already no longer a view: nothing is to be placed then. Asked through QObject, the base still alive.
  QObject* const gridObject = grid;
  // Once destruction has reached the QObject base, the cast finds no QTableView and gives null.
  const auto gridAlive = [gridObject] { return qobject_cast<QTableView*>(gridObject) != nullptr; };
  const auto hideOthers = [grid, frozen, placer, gridAlive] {
    if (!gridAlive()) return;
    // The view shares the whole model, so each column but 0 has to be hidden, again after columns
    // are inserted or the model is reset.
    for (int c = 1; c < grid->model()->columnCount(); ++c) frozen->setColumnHidden(c, true);
    if (grid->model()->columnCount() > 0) frozen->setColumnWidth(0, grid->columnWidth(0));
    for (int r = 0; r < grid->model()->rowCount(); ++r) frozen->setRowHeight(r, grid->rowHeight(r));
    placer->Place();
  };
  hideOthers();
  QObject::connect(grid->model(), &QAbstractItemModel::columnsInserted, frozen, hideOthers);
  QObject::connect(grid->model(), &QAbstractItemModel::modelReset, frozen, hideOthers);
  QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, frozen, hideOthers);
  QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionResized, frozen,
                   [frozen, placer, gridAlive](int column, int, int size) {
                     // Widths of other columns do not matter here, as the view shows column 0
                     // alone.
                     if (column != 0 || !gridAlive()) return;
                     frozen->setColumnWidth(0, size);
                     placer->Place();
                   });
  QObject::connect(grid->verticalHeader(), &QHeaderView::sectionResized, frozen,
                   [frozen](int row, int, int size) { frozen->setRowHeight(row, size); });
  // The two scroll bars drive each other without looping, because setValue emits valueChanged only
  // when the value really changes.
  QObject::connect(frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, grid->verticalScrollBar(),
                   &QAbstractSlider::setValue);
  QObject::connect(grid->verticalScrollBar(), &QAbstractSlider::valueChanged, frozen->verticalScrollBar(),
                   &QAbstractSlider::setValue);
  grid->installEventFilter(placer);
  // Viewport and frozen view are siblings inside the grid; the viewport must lie below or it would
  // cover the pinned column.
  grid->viewport()->stackUnder(frozen);
  frozen->show();
  return frozen;
}

// The widget owns the filter, so whatever `copy` captures must stay valid as long as the widget
// does.
void OnCopyKey(QWidget* widget, std::function<void()> copy) {
  widget->installEventFilter(new CopyKeyFilter(widget, std::move(copy)));
}

void FillGrid(QTableWidget* grid, const TextTable& table, const std::function<QColor(int, int)>& shade) {
  const int columns = static_cast<int>(table.Heads.size());
  grid->clear();
  grid->setColumnCount(columns);
  grid->setRowCount(static_cast<int>(table.Rows.size()));
  QStringList heads;
  for (const std::string& h : table.Heads) heads << QString::fromStdString(h);
  grid->setHorizontalHeaderLabels(heads);
  for (int r = 0; r < grid->rowCount(); ++r) {
    const std::vector<std::string>& row = table.Rows[static_cast<std::size_t>(r)];
    // A row shorter than the heads leaves its last cells without an item, and values beyond the
    // last head are dropped: with 4 heads, a row of 3 fills columns 0 to 2.
    for (int c = 0; c < columns && static_cast<std::size_t>(c) < row.size(); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(row[static_cast<std::size_t>(c)]));
      item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
      if (shade && c > 0) {
        const QColor colour = shade(r, c);
        if (colour.isValid()) item->setBackground(colour);
      }
      // The grid takes ownership of the item.
      grid->setItem(r, c, item);
    }
  }
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid->resizeColumnsToContents();
}

std::vector<int> SelectedRows(const QTableWidget* grid) {
  std::set<int> rows;
  // The set puts rows in ascending order whatever order they were clicked in: 5 then 2 gives 2, 5.
  for (const QModelIndex& i : grid->selectionModel()->selectedRows()) rows.insert(i.row());
  std::vector<int> out(rows.begin(), rows.end());
  if (out.empty())
    for (int r = 0; r < grid->rowCount(); ++r) out.push_back(r);
  return out;
}

TableWindow::TableWindow(Prompts& prompts, const QString& caption, TextTable table, QString exportFolder,
                         QWidget* parent, std::function<QColor(int, int)> shade)
    : QDialog(parent), prompts_(prompts), table_(std::move(table)), exportFolder_(std::move(exportFolder)) {
  setWindowTitle(caption);
  setSizeGripEnabled(true);
  grid_ = new QTableWidget(this);
  grid_->setObjectName("grid");
  // Reads table_, since the parameter was already moved from. `shade` is used during this call and
  // not stored.
  FillGrid(grid_, table_, shade);
  FreezeFirstColumn(grid_);
  OnCopyKey(grid_, [this] { CopyRows(); });

  auto* copy = new QPushButton("&Copy", this);
  copy->setObjectName("copyButton");
  copy->setToolTip("The selected rows (all when none is selected) as tab-separated text");
  auto* csv = new QPushButton("&Export CSV...", this);
  csv->setObjectName("csvButton");
  auto* close = new QPushButton("Close", this);
  close->setObjectName("closeButton");
  // Otherwise Enter in the dialog would press one of these buttons.
  for (QPushButton* b : {copy, csv, close}) b->setAutoDefault(false);
  connect(copy, &QPushButton::clicked, this, &TableWindow::CopyRows);
  connect(csv, &QPushButton::clicked, this, &TableWindow::ExportCsv);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy);
  buttons->addWidget(csv);
  buttons->addStretch(1);
  buttons->addWidget(close);
  extras_ = new QVBoxLayout;
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addLayout(extras_);
  layout->addLayout(buttons);

  // Wide enough for the table where the screen allows.
  int width = grid_->verticalHeader()->sizeHint().width() + 60;
  for (int c = 0; c < grid_->columnCount(); ++c) width += grid_->columnWidth(c);
  // Height allows 30 per row plus 150, within limits: 10 rows give 450, 2 rows are raised from 210
  // to 260, and 30 rows are cut from 1050 to 700.
  resize(std::clamp(width, 420, 1100), std::clamp(grid_->rowCount() * 30 + 150, 260, 700));
}

std::vector<int> TableWindow::ChosenRows() const { return SelectedRows(grid_); }

void TableWindow::CopyRows() {
  QApplication::clipboard()->setText(QString::fromStdString(TabSeparated(table_, ChosenRows())));
}

bool TableWindow::ExportCsv() {
  const QString path =
      prompts_.SaveFileName(this, {"Export the table", exportFolder_, {}, "CSV tables (*.csv *.CSV)", "csv", true});
  // An empty path means the user cancelled, so no message is shown.
  if (path.isEmpty()) return false;
  try {
    WriteFileBytes(path.toStdString(), CsvText(table_));
    return true;
  } catch (const VorError& e) {
    prompts_.Message(this, Tone::Error, QString::fromStdString(e.what()));
    return false;
  }
}

std::unique_ptr<TableWindow> MakeCorrelationWindow(Prompts& prompts, const FitCorrelation& correlation,
                                                   const QString& exportFolder, QWidget* parent) {
  const std::size_t n = correlation.Names.size();
  // Capturing `correlation` by reference relies on the constructor calling `shade` only while it
  // fills the grid. If the window ever kept `shade`, it would need its own copy of the matrix.
  const auto shade = [&correlation, n](int row, int column) -> QColor {
    // Column 0 is not part of the matrix, so grid column 1 is matrix column 0. FillGrid asks from
    // column 1 on, which keeps the subtraction from going below zero.
    const auto i = static_cast<std::size_t>(row), j = static_cast<std::size_t>(column - 1);
    if (i == j) return QColor(235, 235, 235);
    // Guards the row-by-row index below: with n = 3, row 1 and column 3 give i = 1, j = 2 and
    // element 5 of 9.
    if (i >= n || j >= n || correlation.Matrix.size() != n * n) return {};
    // Parameters this strongly tied share one piece of information.
    const double r = std::fabs(correlation.Matrix[i * n + j]);
    // The stronger limit is tested first, and the sign is already gone: -0.95 gets the first
    // colour, 0.75 the second, 0.5 none.
    if (r >= 0.9) return QColor(255, 185, 185);
    if (r >= 0.7) return QColor(255, 228, 190);
    return {};
  };
  auto w = std::make_unique<TableWindow>(prompts, "Correlation matrix of the last fit", CorrelationTable(correlation),
                                         exportFolder, parent, shade);
  w->setObjectName("CorrelationWindow");
  return w;
}

// Catches the copy key when focus is on another widget, such as a button, that lets the key
// through to the dialog; on the grid the filter takes it first.
void TableWindow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopyRows();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vor::ui
