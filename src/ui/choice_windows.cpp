/*
 * Builds small question dialogs whose answers the caller reads through accessors. For the radio
 * choices, a factory function describes the question as a ChoiceSpec and ChoiceWindow turns it
 * into buttons, using each item's index as the button's id, so the number returned by Choice is a
 * position in the spec's item list. Reordering the items therefore changes what callers receive.
 * The other two windows have fixed contents, a typed channel width and a yes/no question with an
 * optional plot button.
 */
#include "ui/choice_windows.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/dialog_parts.h"

namespace vor::ui {

namespace {

// The first item is offered, and then preselected, only when `available`.
ChoiceSpec FirstWhen(ChoiceSpec s, bool available) {
  // The spec arrives with its fallback already set as the preselected item; that stays in force
  // when item 0 is unavailable, so the fallback must never be 0 itself.
  if (available) {
    s.Preselected = 0;
  } else {
    s.Unavailable = {0};
  }
  return s;
}

}  // namespace

ChoiceSpec SpectrumSourceChoice(bool currentAvailable) {
  return FirstWhen({"SpectrumSource", "Source of Experimental Data ", {}, {"Crrrent Data", "Open a file"}, 1, {}},
                   currentAvailable);
}

// Without previous calculations the fallback is index 2, "New", and not the data base at index 1.
ChoiceSpec ParameterSourceChoice(bool previousAvailable) {
  return FirstWhen(
      {"ParameterSource", "Model Parameters", "From :", {"Previous calculations", "Parameter Data Base", "New"}, 2, {}},
      previousAvailable);
}

ChoiceSpec BaseActionChoice() { return {"SelectBase", "Select", "Parameters' Data Base", {"Open", "Create"}, 0, {}}; }

// With no active base, index 1 is preselected and index 0 is shown but disabled.
ChoiceSpec SeriesBaseChoice(bool activeAvailable) {
  return FirstWhen({"SeriesBase",
                    "DATA BASE FOR RESULTS",
                    {},
                    {"The active Data Base", "Open a Data Base", "Create a new Data Base"},
                    1,
                    {}},
                   activeAvailable);
}

ChoiceWindow::ChoiceWindow(const ChoiceSpec& spec, QWidget* parent) : QDialog(parent) {
  setObjectName(spec.ObjectName);
  setWindowTitle(spec.Caption);
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(spec.Group, this);
  auto* items = new QVBoxLayout(box);
  group_ = new QButtonGroup(this);
  for (int i = 0; i < spec.Items.size(); ++i) {
    auto* b = new QRadioButton(spec.Items[i], box);
    b->setObjectName("choice" + QString::number(i));
    b->setEnabled(!spec.Unavailable.contains(i));
    // The explicit id ties the button to its index; without it the group would assign negative ids
    // of its own.
    group_->addButton(b, i);
    items->addWidget(b);
  }
  // Has to follow the loop, since it looks the button up in the group.
  Choose(spec.Preselected);
  layout->addWidget(box);
  layout->addWidget(MakeOkCancel(this));
  setMinimumWidth(300);
}

// Gives -1 when nothing is checked, which happens if the spec preselects an unavailable or missing
// item.
int ChoiceWindow::Choice() const { return group_->checkedId(); }

// An index out of range or a disabled item is ignored and the current choice stays.
void ChoiceWindow::Choose(int index) {
  if (QAbstractButton* b = group_->button(index); b && b->isEnabled()) b->setChecked(true);
}

ChannelWidthWindow::ChannelWidthWindow(const QString& file, const QString& format, QWidget* parent)
    : QDialog(parent) {
  setObjectName("ChannelWidth");
  setWindowTitle("Channel width");
  auto* layout = new QVBoxLayout(this);
  // Both values go into one arg call, so a "%2" inside a file name is not taken for the second
  // placeholder.
  auto* text = new QLabel(QString("%1 is a %2 file that states no channel width.").arg(file, format), this);
  text->setObjectName("text");
  layout->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Width of a channel (ns):", this));
  width_ = new QLineEdit(this);
  width_->setObjectName("width");
  row->addWidget(width_, 1);
  layout->addLayout(row);
  layout->addWidget(MakeOkCancel(this));
  width_->setFocus();
  setMinimumWidth(360);
}

// The text exactly as typed, neither trimmed nor checked; reading it as a number is up to the
// caller.
QString ChannelWidthWindow::Width() const { return width_->text(); }

void ChannelWidthWindow::SetWidth(const QString& text) { width_->setText(text); }

SeriesStartWindow::SeriesStartWindow(QWidget* parent, std::function<void()> showGraphic) : QDialog(parent) {
  setObjectName("SeriesStart");
  setWindowTitle(kSeriesStartQuestion);
  auto* layout = new QVBoxLayout(this);
  auto* answers = new QGroupBox(kSeriesStartQuestion, this);
  auto* columns = new QHBoxLayout(answers);
  yes_ = new QRadioButton(" Yes", answers);
  yes_->setObjectName("yes");
  no_ = new QRadioButton(" No", answers);
  no_->setObjectName("no");
  // "No" is the starting answer, so confirming at once never means yes.
  no_->setChecked(true);
  columns->addWidget(yes_);
  columns->addWidget(no_);
  layout->addWidget(answers);
  auto* graphic = new QGroupBox(" Show graphic", this);
  graphic->setObjectName("showGraphicPanel");
  auto* row = new QHBoxLayout(graphic);
  auto* show = new QPushButton("Plot", graphic);
  show->setObjectName("showGraphic");
  row->addWidget(show);
  row->addStretch();
  // An empty function hides the whole panel, so the button cannot call it. Otherwise the lambda
  // keeps its own copy, because the parameter is gone once the constructor returns. Plotting
  // leaves the question open.
  if (showGraphic) {
    connect(show, &QPushButton::clicked, this, [showGraphic] { showGraphic(); });
  } else {
    graphic->hide();
  }
  layout->addWidget(graphic);
  layout->addWidget(MakeOkCancel(this, false));
  setMinimumWidth(320);
}

bool SeriesStartWindow::Yes() const { return yes_->isChecked(); }

// Radio buttons with the same parent exclude each other, so checking one clears the other.
void SeriesStartWindow::SetYes(bool yes) { (yes ? yes_ : no_)->setChecked(true); }

}  // namespace vor::ui
