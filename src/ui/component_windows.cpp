/*
 * Lets the user pick component rows or edit the parts of a complex component in modal dialogs run
 * through Prompts. The selecting and splitting dialogs list the sample's rows as they were at
 * construction and merely report what was picked; the caller applies the operation. The complex
 * dialog works on the caller's data itself: an edit is read from the widgets into the items, the
 * rules are applied to them, and the result is written back to the widgets. OK has to pass a check
 * of the items, and a refusal focuses the field at fault; Cancel restores the copy taken when the
 * dialog was run.
 */
#include "ui/component_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/dialog_parts.h"
#include "ui/prompts.h"

namespace vor::ui {

namespace {

// One row of the select and split windows in a grid: the button with the
// component's number, then its intensity ("free" when the fit computes it)
// and its lifetime, each right-aligned in a column of its own, so that the
// numbers stand under each other.
void AddRow(QGridLayout* grid, QAbstractButton* button, const SampleList& list, int k) {
  const ComponentRow& row = list.row(k);
  const QString ints = row.Intensity.empty() ? QString("free") : ToQt(row.Intensity).trimmed() + " %";
  button->setText(QString("%1.").arg(k));
  // Rows count from 1 in the grid as in the list, so grid row 0 stays empty.
  grid->addWidget(button, k, 0);
  for (const auto& [column, text] : {std::pair{1, ints}, std::pair{2, ToQt(row.Lifetime).trimmed() + " ns"}}) {
    auto* label = new QLabel(text, button->parentWidget());
    label->setObjectName(QString("row%1.%2").arg(k).arg(column == 1 ? "intensity" : "lifetime"));
    grid->addWidget(label, k, column, Qt::AlignRight);
  }
}

}  // namespace

bool FocusField(QWidget* parent, const std::string& field) {
  auto* edit = parent->findChild<QLineEdit*>(QString::fromStdString(field));
  if (edit == nullptr) return false;
  edit->setFocus();
  edit->selectAll();
  return true;
}

// The field is focused before the message appears, so the user is back in it, with its text
// selected, once the message is closed. `tone` applies to a refusal that brings its own text; a
// field that holds no number is reported as an error.
void ShowFieldRefusal(QWidget* parent, Prompts& prompts, const EditorOutcome& o, Tone tone) {
  FocusField(parent, o.Field);
  if (!o.Text.empty()) {
    prompts.Message(parent, tone, ToQt(o.Text));
    return;
  }
  // A refusal without a text is a field that holds no number: say which and why.
  if (auto* edit = parent->findChild<QLineEdit*>(QString::fromStdString(o.Field)))
    prompts.Message(parent, Tone::Error, ToQt(NotANumberMessage(o.Field, edit->text().toStdString())));
}

// --- Select ------------------------------------------------------------------

SelectComponents::SelectComponents(const QString& caption, const SampleList& list, Prompts& prompts,
                                   QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  setObjectName("SelectComponents");
  setWindowTitle(caption);
  auto* group = new QGroupBox(kSelectSomeItems, this);
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(16);
  for (int k = 1; k <= list.Count; ++k) {
    auto* box = new QCheckBox(group);
    box->setObjectName(QString("row%1").arg(k));
    AddRow(grid, box, list, k);
    // Row k lands at index k - 1; Chosen relies on this order to get the row numbers back.
    boxes_.push_back(box);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(MakeOkCancel(this));
}

bool SelectComponents::Run() { return prompts_.Run(*this) == QDialog::Accepted; }

std::vector<int> SelectComponents::Chosen() const {
  std::vector<int> chosen;
  // The numbers come out ascending and without duplicates: boxes 2 and 4 ticked give {2, 4}, none
  // ticked gives an empty list, which OK does not prevent.
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (boxes_[i]->isChecked()) chosen.push_back(static_cast<int>(i) + 1);
  return chosen;
}

// --- Split -------------------------------------------------------------------

SplitComponentWindow::SplitComponentWindow(const SampleList& list, Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  setObjectName("SplitComponent");
  setWindowTitle(kSplitText.Dialog);
  auto* group = new QGroupBox(kSelectAnItem, this);
  auto* grid = new QGridLayout(group);
  grid->setHorizontalSpacing(16);
  group_ = new QButtonGroup(this);
  for (int k = 1; k <= list.Count; ++k) {
    auto* button = new QRadioButton(group);
    button->setObjectName(QString("row%1").arg(k));
    // The row number serves as the button's id, so checkedId gives the row directly.
    group_->addButton(button, k);
    AddRow(grid, button, list, k);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(MakeOkCancel(this));
}

bool SplitComponentWindow::Run() { return prompts_.Run(*this) == QDialog::Accepted; }

// checkedId is -1 while no button is chosen, which becomes 0. OK can be pressed in that state, so
// 0 can reach the caller even after Run gave true.
int SplitComponentWindow::Row() const { return std::max(0, group_->checkedId()); }

// --- Complex -----------------------------------------------------------------

ComplexComponentWindow::ComplexComponentWindow(ComplexDialog& items, Prompts& prompts, QWidget* parent)
    : QDialog(parent), items_(items), remembered_(items), prompts_(prompts) {
  setObjectName("ComplexComponent");
  setWindowTitle(kComplexCaption);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Nb. of Items", this));
  count_ = new QSpinBox(this);
  count_->setObjectName("count");
  count_->setRange(2, kMaxComplexItems);
  top->addWidget(count_);
  top->addStretch();
  // Connected after setRange, which lifts the spin box from 0 to 2 and would send valueChanged;
  // Edited would then index rows_ while it is still empty.
  connect(count_, QOverload<int>::of(&QSpinBox::valueChanged), this, &ComplexComponentWindow::Edited);

  auto* grid = new QGridLayout;
  dispersionHeadings_ = AddComponentHeadings(grid, this, "FRACTION");
  // Rows for the largest count are built once; a change of the count shows or hides them and
  // creates none.
  rows_.resize(kMaxComplexItems);
  for (int k = 1; k <= kMaxComplexItems; ++k)
    rows_[static_cast<std::size_t>(k - 1)].Build(grid, k, k, "complex.items", "fraction", this,
                                                 [this] { Edited(); });

  auto* bottom = new QHBoxLayout;
  QToolButton* help = MakeHelpButton(this);
  connect(help, &QToolButton::clicked, this, [this] { emit HelpRequested(kComplexHelpPage); });
  bottom->addWidget(help);
  bottom->addStretch();
  bottom->addWidget(MakeOkCancel(this));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(bottom);
  Refresh();
}

bool ComplexComponentWindow::Run(const std::string& focus) {
  // The copy is taken anew at each run, so Cancel undoes the edits of this showing and not those
  // accepted in an earlier one. The caller may also have changed the items since construction,
  // hence the Refresh.
  remembered_ = items_;
  Refresh();
  if (!focus.empty()) FocusField(this, focus);
  return prompts_.Run(*this) == QDialog::Accepted;
}

void ComplexComponentWindow::Edited() {
  // setValue in Refresh sends valueChanged, which leads back here. Without this return the rows
  // would be read into items_ before Refresh has written them, and overwrite the new values with
  // the old texts.
  if (updating_) return;
  items_.Count = count_->value();
  // Hidden rows are read as well; they hold what Refresh last wrote.
  for (int k = 1; k <= kMaxComplexItems; ++k) rows_[static_cast<std::size_t>(k - 1)].Read(items_.item(k));
  Refresh();
}

void ComplexComponentWindow::Refresh() {
  updating_ = true;
  // The rules come before anything is shown, since they may change the items from which the count,
  // the texts and the controls are taken.
  ApplyComplexRules(items_);
  count_->setValue(items_.Count);
  for (int k = 1; k <= kMaxComplexItems; ++k) {
    const ComplexItemControls c = ComplexItemControlsOf(items_, k);
    rows_[static_cast<std::size_t>(k - 1)].Show(
        items_.item(k), {c.Shown, c.FractionEditable, c.FixFractionEnabled, c.DispersionShown},
        "The last fraction is what the others leave of 100 %");
  }
  for (QLabel* heading : dispersionHeadings_) heading->setVisible(ComplexShowsDispersion(items_));
  updating_ = false;
}

void ComplexComponentWindow::accept() {
  // No reading of the widgets is needed here: Edited has already put each edit into items_. After
  // a refusal the window stays open with the edits kept.
  const EditorOutcome o = CheckComplexDialog(items_);
  if (!o.Accepted) {
    ShowFieldRefusal(this, prompts_, o, Tone::Error);
    return;
  }
  QDialog::accept();
}

// Escape and the window's close button come here as Cancel does, so each of them drops the edits.
// Refresh makes the widgets agree with the restored items in case the window is run again.
void ComplexComponentWindow::reject() {
  items_ = remembered_;
  Refresh();
  QDialog::reject();
}

}  // namespace vor::ui
