/*
 * Lets the user pick the left and right channel limits of a spectrum by scroll bar, typed number
 * or click on the chart. The limits live in sel_: input goes there first, and Show then copies its
 * state to the bars, fields and chart. Typed handles text while it is being edited, Settle when
 * editing ends.
 */
#include "ui/range_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/text.h"
#include "ui/dialog_parts.h"
#include "ui/prompts.h"
#include "ui/spectrum_chart.h"

namespace vor::ui {

RangeWindow::RangeWindow(const Workspace& ws, const PendingSpectrum& read, Prompts& prompts, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      sel_(read.NbChannels, StartRange(ws, read.NbChannels).Range) {
  setObjectName("RangeWindow");
  setWindowTitle(kRangeCaption);
  resize(820, 560);

  chart_ = new SpectrumChart(true, this);
  chart_->SetCounts(ws.Spectrum.Counts, read.NbChannels);
  // The top is one and a half times the peak, but at least 15: a peak of 2000 gives 3000, a peak
  // of 4 gives 15.
  chart_->SetCountAxis(1, std::max(10.0, ws.Summary.PeakCount) * 1.5);
  chart_->SetTitle({ToQt(FileNamePart(ws.SpectrumFile)), ToQt(read.Title)});
  connect(chart_, &SpectrumChart::PointPressed, this, &RangeWindow::Clicked);
  connect(chart_, &SpectrumChart::ChartDoubleClicked, this, &QDialog::accept);

  // Builds one limit's group and stores its widgets in `side`, where Show finds them later. The
  // slots capture `left` by value because they outlive this call.
  auto panel = [this](const char* caption, const char* name, Side& side, bool left) {
    auto* box = new QGroupBox(caption, this);
    box->setObjectName(name);
    side.Bar = new QScrollBar(Qt::Horizontal, box);
    side.Bar->setObjectName("bar");
    side.Bar->setPageStep(10);
    side.Field = new QLineEdit(box);
    side.Field->setObjectName("field");
    side.Field->setMaximumWidth(90);
    auto* row = new QHBoxLayout(box);
    row->addWidget(side.Bar, 1);
    row->addWidget(side.Field);
    connect(side.Bar, &QScrollBar::valueChanged, this, [this, left](int position) {
      left ? sel_.MoveLeft(position) : sel_.MoveRight(position);
      Show();
    });
    // textEdited comes only from the user's editing, not from setText, so the texts written by
    // Show and Settle do not come back here.
    connect(side.Field, &QLineEdit::textEdited, this, [this, left](const QString& t) { Typed(left, t); });
    connect(side.Field, &QLineEdit::editingFinished, this, [this, left] { Settle(left); });
    return box;
  };
  auto* limits = new QHBoxLayout;
  limits->addWidget(panel("Left Limit", "leftLimit", left_, true));
  limits->addWidget(panel("Right Limit", "rightLimit", right_, false));

  auto* buttons = new QHBoxLayout;
  QToolButton* help = MakeHelpButton(this);
  connect(help, &QToolButton::clicked, this, [this] { emit HelpRequested(kRangeHelpPage); });
  buttons->addWidget(help);
  buttons->addStretch();
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  // Return in a field emits editingFinished first, so Settle runs before this default button
  // accepts.
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  // A previous range set aside is said above the chart, where the eye starts.
  const std::string note = StartRange(ws, read.NbChannels).Note;
  if (!note.empty()) {
    auto* label = new QLabel(ToQt(note), this);
    label->setObjectName("note");
    label->setWordWrap(true);
    label->setStyleSheet("color: #b00000; font-weight: bold;");
    layout->addWidget(label);
  }
  layout->addWidget(chart_, 1);
  layout->addLayout(limits);
  layout->addLayout(buttons);

  Show();
}

RangeWindow::~RangeWindow() = default;

bool RangeWindow::Run() { return prompts_.Run(*this) == QDialog::Accepted; }

void RangeWindow::Show(const QLineEdit* typedIn) {
  const auto set = [typedIn](Side& side, ScrollRange range, int position) {
    // Without this, setRange and setValue could emit valueChanged and move the limit in sel_
    // again.
    const QSignalBlocker block(side.Bar);
    // The range comes first because setValue clamps to it: with an old maximum of 100, position
    // 300 would end up as 100.
    side.Bar->setRange(range.Min, range.Max);
    side.Bar->setValue(position);
    // The field being typed in keeps its text; the other shows its bar.
    if (side.Field != typedIn) side.Field->setText(QString::number(position));
  };
  set(left_, sel_.LeftBar(), sel_.Left());
  set(right_, sel_.RightBar(), sel_.Right());
  chart_->SetRange(sel_.Left(), sel_.Right());
}

void RangeWindow::Typed(bool left, const QString& text) {
  const std::string t = ToStd(text);
  // When sel_ does not take the text, the display stays as it is; otherwise everything but the
  // text of this field follows.
  if (left ? sel_.TypeLeft(t) : sel_.TypeRight(t)) Show((left ? left_ : right_).Field);
}

void RangeWindow::Settle(bool left) {
  QLineEdit* field = (left ? left_ : right_).Field;
  const std::string t = ToStd(field->text());
  field->setText(QString::fromStdString(left ? sel_.FinishLeft(t) : sel_.FinishRight(t)));
  // Passing the field keeps the text just set there, while the bars, the other field and the chart
  // are brought up to date.
  Show(field);
}

void RangeWindow::Clicked(int channel, Qt::MouseButton button) {
  const bool left = button == Qt::LeftButton;
  if (!left && button != Qt::RightButton) return;
  const std::optional<int> limit = left ? sel_.LeftClick(channel) : sel_.RightClick(channel);
  if (!limit) return;
  QLineEdit* field = (left ? left_ : right_).Field;
  field->setText(QString::number(*limit));
  field->setFocus();
  // setText emits no textEdited, so a click has to enter the typing path by this call.
  Typed(left, field->text());
}

// A double click that no child widget accepted arrives here and cancels, whereas one reported by
// the chart confirms.
void RangeWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  QDialog::mouseDoubleClickEvent(event);
  reject();
}

}  // namespace vor::ui
