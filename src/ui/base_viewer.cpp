/*
 * Shows the records of a parameter data base as a table and lets the user choose one, export the
 * table or ask for a printout, depending on the role. The constructor only builds and wires the
 * widgets; Run reads the base, fills the grid, runs the dialog and translates the way it was
 * closed into a result. Row presses and closing actions meet in state_, which holds the 1-based
 * chosen row, the table and the closing reason. Buttons that end the dialog go through CloseWith,
 * so that the reason is recorded before the dialog finishes.
 */
#include "ui/base_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/result_tables.h"
#include "base/error.h"
#include "io/file_bytes.h"
#include "params/pdb.h"
#include "ui/dialog_parts.h"
#include "ui/prompts.h"
#include "ui/table_window.h"

namespace vor::ui {

namespace {

// Push buttons in a dialog are auto-default unless told otherwise, and a focused one would then
// take Enter. Switching that off leaves Enter to the main button.
QPushButton* AddButton(QHBoxLayout* row, QWidget* parent, const char* text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  row->addWidget(b);
  return b;
}

}  // namespace

BaseViewer::BaseViewer(std::string basePath, ViewerRole role, Prompts& prompts, QString resultsFolder,
                       QWidget* parent)
    : QDialog(parent),
      basePath_(std::move(basePath)),
      role_(role),
      prompts_(prompts),
      resultsFolder_(std::move(resultsFolder)) {
  setObjectName("BaseViewer");
  setWindowTitle(kViewerCaption);
  resize(960, 420);

  grid_ = new QTableWidget(this);
  grid_->setObjectName("grid");
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows may be chosen for copying; the chosen record is the current row.
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setHighlightSections(false);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  // The keyboard moves the highlighted row too; the chosen record follows it.
  connect(grid_, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { PressRow(state_, row + 1); });
  // Pressing the row that is already current changes no cell and emits no currentCellChanged, so
  // presses are handled too. Grid rows count from 0 and PressRow from 1.
  connect(grid_, &QTableWidget::cellPressed, this, [this](int row, int) { PressRow(state_, row + 1); });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    PressRow(state_, row + 1);
    CloseWith(ViewerClosing::Chosen);
  });
  // The data file stays in view while the values scroll.
  QTableView* frozen = FreezeFirstColumn(grid_);
  // The frozen column is a separate view with its own signals, so presses and double clicks on it
  // need the same handling as those on the grid.
  connect(frozen, &QTableView::pressed, this, [this](const QModelIndex& i) { PressRow(state_, i.row() + 1); });
  connect(frozen, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    PressRow(state_, i.row() + 1);
    CloseWith(ViewerClosing::Chosen);
  });
  OnCopyKey(grid_, [this] { CopyRows(); });

  auto* buttons = new QHBoxLayout;
  QPushButton* main = AddButton(buttons, this, ViewerMainButton(role_), "main");
  main->setDefault(true);
  QPushButton* setup = AddButton(buttons, this, kPrintSetupButton, "printSetup");
  setup->setVisible(ViewerShowsPrintSetup(role_));
  QPushButton* another = AddButton(buttons, this, kAnotherBaseButton, "anotherBase");
  QPushButton* copy = AddButton(buttons, this, "&Copy", "copyRows");
  copy->setToolTip("The selected rows (all when none is selected) as tab-separated text");
  QPushButton* csv = AddButton(buttons, this, "Export CS&V...", "exportCsv");
  connect(copy, &QPushButton::clicked, this, &BaseViewer::CopyRows);
  connect(csv, &QPushButton::clicked, this, &BaseViewer::ExportCsv);
  buttons->addStretch();
  QPushButton* close = AddButton(buttons, this, kViewerCloseButton, "close");
  connect(main, &QPushButton::clicked, this, &BaseViewer::PressMain);
  connect(setup, &QPushButton::clicked, this, &BaseViewer::PrintSetupRequested);
  connect(another, &QPushButton::clicked, this, [this] { CloseWith(ViewerClosing::AnotherBase); });
  connect(close, &QPushButton::clicked, this, [this] { CloseWith(ViewerClosing::Cancelled); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  layout->addLayout(buttons);
}

// Reads the base and runs the dialog to its end. Ok means a record was chosen or the table
// exported, Retry asks for another base, No means there was nothing to show, and Cancel covers the
// rest.
ViewerResult BaseViewer::Run() {
  base_ = ReadBaseContents(basePath_);
  state_ = OpenViewer(base_.Records);
  // Reported before the check for an empty base, so the user also learns of damaged records when
  // no readable one is left.
  if (!base_.Damaged.empty()) {
    QString text = QString::fromStdString(basePath_) + ":";
    for (const DamagedRecord& d : base_.Damaged)
      text += "\n" + QString::fromStdString(DamagedRecordText(d)) + "; it is skipped";
    prompts_.Message(this, Tone::Warning, text);
  }
  // Must come before Fill, which dereferences the table and selects its first row.
  if (state_.Closing == ViewerClosing::EmptyBase) return ViewerResult::No;
  Fill();
  // Closing the window by its frame is "Close".
  state_.Closing = ViewerClosing::Cancelled;
  prompts_.Run(*this);
  // The dialog's own result code would not do: choosing another base and cancelling both end in
  // reject(), and only state_.Closing tells them apart.
  switch (state_.Closing) {
    case ViewerClosing::Chosen: return ViewerResult::Ok;
    case ViewerClosing::AnotherBase: return ViewerResult::Retry;
    case ViewerClosing::EmptyBase: return ViewerResult::No;
    case ViewerClosing::Cancelled:
    case ViewerClosing::StayOpen: break;
  }
  return ViewerResult::Cancel;
}

// Translates the chosen row into a record number, which differ once damaged records are skipped:
// with Numbers {1, 3}, row 2 is record 3. A Chosen of 0 wraps to a huge index, fails the bounds
// test and is returned unchanged, as is a row past the end.
int BaseViewer::ChosenRecord() const {
  const auto row = static_cast<std::size_t>(state_.Chosen - 1);
  return row < base_.Numbers.size() ? base_.Numbers[row] : state_.Chosen;
}

void BaseViewer::Fill() {
  const CompactTable& t = *state_.Table;
  // Clearing and selecting would otherwise emit currentCellChanged and call PressRow while the
  // table is being rebuilt. With the signals blocked, Chosen has to be set by hand at the end.
  const QSignalBlocker block(grid_);
  grid_->clear();
  grid_->setColumnCount(static_cast<int>(t.Columns.size()));
  grid_->setRowCount(t.RowCount());
  for (int c = 0; c < static_cast<int>(t.Columns.size()); ++c) {
    const CompactColumn& column = t.Columns[static_cast<std::size_t>(c)];
    grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(ToQt(column.Heading)));
    for (int r = 0; r < t.RowCount(); ++r) grid_->setItem(r, c, MakeCell(column.Cells[static_cast<std::size_t>(r)]));
  }
  grid_->resizeColumnsToContents();
  grid_->selectRow(0);
  grid_->setCurrentCell(0, 0);
  state_.Chosen = 1;
}

void BaseViewer::PressMain() {
  switch (role_) {
    case ViewerRole::Load: CloseWith(ViewerClosing::Chosen); break;
    case ViewerRole::Export: Export(); break;
    // Printing leaves the viewer open; the receiver of the signal gets the record number, not the
    // row.
    case ViewerRole::Print: emit PrintRequested(ChosenRecord()); break;
  }
}

// Saves the table as text, asking again for as long as the user picks the shown base itself.
// Cancelling the file prompt closes the viewer as cancelled, and a successful write closes it as
// chosen.
void BaseViewer::Export() {
  FileRequest request;
  request.Caption = "Save As";
  request.Folder = resultsFolder_;
  request.Proposed = ToQt(CompactFileName(basePath_)) + "." + kCompactExportSuffix;
  request.Filter = "Parameters' Data Base (*.TXT *.PDB)";
  request.DefaultSuffix = kCompactExportSuffix;
  request.ConfirmOverwrite = true;
  for (;;) {
    const QString path = prompts_.SaveFileName(this, request);
    if (path.isEmpty()) return CloseWith(ViewerClosing::Cancelled);
    const std::string out = ToStd(path);
    // The filter offers *.PDB: saving the text over the base shown would lose it.
    if (SameFile(out, basePath_)) {
      prompts_.Message(this, Tone::Error, path + " is the data base shown; choose another file for its table");
      continue;
    }
    try {
      WriteFileBytes(out, CompactText(*state_.Table));
    } catch (const VorError& e) {
      prompts_.Message(this, Tone::Error, QString::fromStdString(e.what()));
      // After a failed write the viewer stays open, so the user can press the button again.
      return;
    }
    return CloseWith(ViewerClosing::Chosen);
  }
}

// The qualification is needed: inside the class the plain name finds this member, which takes no
// argument, and hides the free function.
std::vector<int> BaseViewer::SelectedRows() const { return vor::ui::SelectedRows(grid_); }

void BaseViewer::CopyRows() {
  // There is no table until Run has opened a base.
  if (!state_.Table) return;
  QApplication::clipboard()->setText(
      QString::fromStdString(TabSeparated(CompactTextTable(*state_.Table), SelectedRows())));
}

// Unlike Export, this leaves the viewer open whether the file is written, the prompt is cancelled
// or the write fails.
void BaseViewer::ExportCsv() {
  if (!state_.Table) return;
  const QString path = prompts_.SaveFileName(
      this, {"Export the table", resultsFolder_, ToQt(CompactFileName(basePath_)) + ".csv", "CSV tables (*.csv *.CSV)",
             "csv", true});
  if (path.isEmpty()) return;
  try {
    WriteFileBytes(ToStd(path), CsvText(CompactTextTable(*state_.Table)));
  } catch (const VorError& e) {
    prompts_.Message(this, Tone::Error, QString::fromStdString(e.what()));
  }
}

void BaseViewer::CloseWith(ViewerClosing closing) {
  // Set before the dialog ends, because Run reads it as soon as the dialog returns.
  state_.Closing = closing;
  if (closing == ViewerClosing::Chosen)
    accept();
  else
    reject();
}

}  // namespace vor::ui
