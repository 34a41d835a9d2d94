/*
 * Shows the rows of a SeriesSettings as a grid and passes each edit straight back to it. Grid row
 * r is row r of settings_.Rows(), so the two must keep the same order and length while the window
 * is open. Fill creates the items once, and ShowChoices then rewrites the Fixed and Global texts
 * after each click. Both ways of leaving the window end in accept, where the settings check the
 * values against the record.
 */
#include "ui/series_settings_window.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialog_parts.h"
#include "ui/prompts.h"

namespace vor::ui {

namespace {

// The order matches the header labels and the column count set in the constructor.
enum Column { kName, kValue, kFixed, kGlobal };

QString Cell(const std::string& yes) { return ToQt(yes).trimmed(); }

}  // namespace

// Settings, record and prompts are kept by reference and must outlive the window. Fill comes last
// because it uses the grid, the check box and the layout's widgets.
SeriesSettingsWindow::SeriesSettingsWindow(SeriesSettings& settings, TParamRecord& record, Prompts& prompts,
                                           QWidget* parent)
    : QDialog(parent), settings_(settings), record_(record), prompts_(prompts) {
  setObjectName("SeriesSettings");
  setWindowTitle(kSeriesSettingsCaption);
  resize(620, 560);

  grid_ = new QTableWidget(this);
  grid_->setObjectName("grid");
  grid_->setColumnCount(4);
  grid_->setHorizontalHeaderLabels({"", "Value", "Fixed", "Global"});
  grid_->verticalHeader()->hide();
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  // These triggers open an editor only in the Value column, since the other items lack the
  // editable flag.
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  grid_->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  connect(grid_, &QTableWidget::cellPressed, this, &SeriesSettingsWindow::Pressed);
  // The text is passed on as typed, without a check for a number: "12,5" is taken here and refused
  // only at OK.
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == kValue) settings_.SetValue(item->row(), ToStd(item->text()));
  });

  addSpectra_ = new QCheckBox("add exp. spectra", this);
  addSpectra_->setObjectName("addSpectra");
  connect(addSpectra_, &QCheckBox::toggled, this, [this](bool on) { settings_.AddExpSpectra = on; });

  auto* explain = new QToolButton(this);
  explain->setObjectName("explain");
  explain->setText("?");
  explain->setToolTip("Fixed, Global and local parameters of a series");

  explanation_ = new QFrame(this);
  explanation_->setObjectName("explanation");
  explanation_->setFrameShape(QFrame::StyledPanel);
  auto* memo = new QPlainTextEdit(explanation_);
  memo->setReadOnly(true);
  QString text;
  for (const std::string& paragraph : SeriesExplanation()) text += ToQt(paragraph) + "\n\n";
  memo->setPlainText(text.trimmed());
  auto* close = new QPushButton("Close", explanation_);
  close->setObjectName("closeExplanation");
  // Keeps Enter from pressing this button in place of OK, which is the dialog's default.
  close->setAutoDefault(false);
  auto* panel = new QVBoxLayout(explanation_);
  panel->addWidget(memo);
  panel->addWidget(close, 0, Qt::AlignRight);
  // A hidden widget takes no room in the layout, so the grid has the full width until "?" is
  // clicked.
  explanation_->hide();
  connect(explain, &QToolButton::clicked, explanation_, &QWidget::show);
  connect(close, &QPushButton::clicked, explanation_, &QWidget::hide);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &SeriesSettingsWindow::accept);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(explain);
  bottom->addWidget(addSpectra_);
  bottom->addStretch();
  bottom->addWidget(ok);
  auto* top = new QHBoxLayout;
  top->addWidget(grid_, 3);
  top->addWidget(explanation_, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  Fill();
}

void SeriesSettingsWindow::Run() { prompts_.Run(*this); }

void SeriesSettingsWindow::Fill() {
  // Holds back the grid's signals while it is being built, so that itemChanged stands for the
  // user's edits.
  const QSignalBlocker block(grid_);
  const auto& rows = settings_.Rows();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const SeriesGridRow& row = rows[static_cast<std::size_t>(r)];
    auto* name = new QTableWidgetItem(ToQt(row.Name));
    name->setFlags(Qt::ItemIsEnabled);
    if (row.Group != SeriesGroup::None)
      name->setToolTip("A linear group: its members are all local or all global");
    grid_->setItem(r, kName, name);
    auto* value = new QTableWidgetItem(ToQt(row.Value).trimmed());
    value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->setItem(r, kValue, value);
    for (int c : {kFixed, kGlobal}) {
      // Left empty here, but it must exist: ShowChoices calls setText on the item of each of these
      // cells.
      auto* choice = new QTableWidgetItem;
      choice->setFlags(Qt::ItemIsEnabled);
      choice->setTextAlignment(Qt::AlignCenter);
      grid_->setItem(r, c, choice);
    }
  }
  grid_->resizeColumnToContents(kValue);
  grid_->setColumnWidth(kValue, std::max(grid_->columnWidth(kValue), 110));
  // The names are what the user decides by: the explanation panel widens the
  // window instead of cutting them to "INT...".
  QHeaderView* header = grid_->horizontalHeader();
  // A stretched column ignores resizeColumnToContents, so the name column is made interactive for
  // the measurement and stretched again afterwards.
  header->setSectionResizeMode(kName, QHeaderView::Interactive);
  grid_->resizeColumnToContents(kName);
  // Adds up the measured names, the frame, the header hint and room for a scroll bar; the other
  // three columns follow. As the grid's minimum width, the sum makes the layout widen the window
  // when the explanation opens.
  int width = grid_->columnWidth(kName) + 2 * grid_->frameWidth() + grid_->verticalHeader()->sizeHint().width() +
              grid_->verticalScrollBar()->sizeHint().width();
  header->setSectionResizeMode(kName, QHeaderView::Stretch);
  for (int c : {kValue, kFixed, kGlobal}) width += grid_->columnWidth(c);
  grid_->setMinimumWidth(width);
  addSpectra_->setChecked(settings_.AddExpSpectra);
  ShowChoices();
}

// Rewrites all rows, because one click can change several: pressing Global on the third intensity
// sets the whole sample group to "yes".
void SeriesSettingsWindow::ShowChoices() {
  const QSignalBlocker block(grid_);
  const auto& rows = settings_.Rows();
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    grid_->item(r, kFixed)->setText(Cell(rows[static_cast<std::size_t>(r)].Fixed));
    grid_->item(r, kGlobal)->setText(Cell(rows[static_cast<std::size_t>(r)].Global));
  }
}

// A press on the name or the value changes no choice, so the cells are left as they are.
void SeriesSettingsWindow::Pressed(int row, int column) {
  if (column == kFixed) settings_.ClickFixed(row);
  else if (column == kGlobal) settings_.ClickGlobal(row);
  else return;
  ShowChoices();
}

void SeriesSettingsWindow::accept() {
  // Ok returns a text only when it refuses. Returning before QDialog::accept leaves the window
  // open with the entries still in the grid, so the user can correct them.
  if (const auto refusal = settings_.Ok(record_)) {
    prompts_.Message(this, Tone::Error, ToQt(*refusal));
    return;
  }
  QDialog::accept();
}

// Esc and the frame's close button both arrive here. A refused value therefore keeps the window
// open on this path too, and a completed one gives the result Accepted.
void SeriesSettingsWindow::reject() { accept(); }

}  // namespace vor::ui
