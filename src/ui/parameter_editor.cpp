/*
 * Lets the user edit the starting parameters of a fit in a dialog of four tabs, working on an
 * editor state made from the record until OK hands both to the acceptance step. A change in a
 * widget follows one loop: the widgets are read into the state, the live rules are applied to it,
 * and the widgets are written back from it. The write-back overwrites the fields, so a handler
 * must read them before it changes the state, or text just typed is lost. A flag raised during the
 * write-back keeps the widgets' own signals from starting the loop again. Refused input leaves the
 * dialog open and leads the user to the page and field concerned.
 */
#include "ui/parameter_editor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "model/editor_formulas.h"
#include "ui/component_windows.h"
#include "ui/dialog_parts.h"
#include "ui/etla_page.h"
#include "ui/prompts.h"
#include "ui/spectrum_chart.h"

namespace vor::ui {

namespace {

// The tabs in page order: Sample, Source, Resolution, Zero.
int IndexOf(EditorPage page) {
  // The complex component has no tab of its own: it is edited in a window opened from the Sample
  // page, so it shares index 0.
  switch (page) {
    case EditorPage::Source: return 1;
    case EditorPage::Resolution: return 2;
    case EditorPage::Zero: return 3;
    case EditorPage::Sample:
    case EditorPage::Complex: break;
  }
  return 0;
}

// The inverse of IndexOf for the four tabs. Complex is never returned, and an index outside 1 to
// 3, such as the -1 of an empty tab widget, gives Sample.
EditorPage PageAt(int index) {
  switch (index) {
    case 1: return EditorPage::Source;
    case 2: return EditorPage::Resolution;
    case 3: return EditorPage::Zero;
    default: return EditorPage::Sample;
  }
}

// The editor's questions as boxes; the page they are about is shown first.
class WindowQuestions : public EditorQuestions {
 public:
  WindowQuestions(Prompts& prompts, QWidget* parent, std::function<void()> showSource)
      : prompts_(prompts), parent_(parent), showSource_(std::move(showSource)) {}

  // Any reply other than Yes counts as a refusal. The question is kept in Asked so that accept can
  // tell a refusal that merely repeats it from one the user has not read yet.
  bool Confirm(const std::string& question) override {
    showSource_();
    Asked = question;
    return prompts_.Message(parent_, Tone::Confirmation, ToQt(question), Buttons::YesNo) == Reply::Yes;
  }

  // The last question shown; it stays empty when none was asked, which accept tests before
  // comparing texts.
  std::string Asked;

 private:
  Prompts& prompts_;
  QWidget* parent_;
  std::function<void()> showSource_;
};

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A two-way choice of radio buttons in a group box; ids 0 and 1.
QButtonGroup* Choice(const QString& caption, const QString& first, const QString& second, const QString& name,
                     QWidget* parent, QGroupBox** boxOut = nullptr) {
  // The buttons and the group are children of the box, so they are deleted with it, and Refresh
  // can reach the box as the parent of button 0.
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(name);
  auto* a = new QRadioButton(first, box);
  auto* b = new QRadioButton(second, box);
  a->setObjectName(name + ".0");
  b->setObjectName(name + ".1");
  auto* group = new QButtonGroup(box);
  group->addButton(a, 0);
  group->addButton(b, 1);
  auto* row = new QHBoxLayout(box);
  row->addWidget(a);
  row->addWidget(b);
  if (boxOut) *boxOut = box;
  return group;
}

// The group is exclusive, so the button to turn on must be checked; unchecking the other would
// have no effect. setChecked does not emit idClicked, so the handlers connected to that signal
// need no updating_ test.
void Check(QButtonGroup* group, bool second) {
  QAbstractButton* b = group->button(second ? 1 : 0);
  if (!b->isChecked()) b->setChecked(true);
}

// Typing in a spin box leads back here through Edited and Refresh. By then the state holds the
// same number, so the box is left alone and its text and cursor are not disturbed.
void SetSpin(QSpinBox* spin, int value) {
  if (spin->value() != value) spin->setValue(value);
}

}  // namespace

ParameterEditor::ParameterEditor(TParamRecord& record, const EditorEnvironment& env, const VecType& counts,
                                 Prompts& prompts, QWidget* parent)
    : QDialog(parent),
      record_(record),
      counts_(counts),
      prompts_(prompts),
      s_(ShowEditor(record, env)),
      formulas_(ModelTrappingFormulas()),
      tails_(env.Tails),
      summary_(env.Summary) {
  setObjectName("ParameterEditor");
  setWindowTitle(kEditorCaption);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pages");
  pages_->addTab(BuildSamplePage(), "S&ample");
  pages_->addTab(BuildSourcePage(), "S&ource");
  pages_->addTab(BuildResolutionPage(), "&Resolution");
  pages_->addTab(BuildZeroPage(), "&Zero of Scale && Background");
  // Disabled before currentChanged is connected, because disabling the current tab can move the
  // selection to another one.
  pages_->setTabEnabled(0, s_.SampleEnabled);
  // PageAt runs even while updating_ is set, so s_.Page follows the tab in every case. The
  // connection must come after the pages are added: the first addTab emits currentChanged, and
  // Edited would then read pages that are not built yet.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    s_.Page = PageAt(index);
    if (!updating_) Edited();
  });

  auto* buttons = new QHBoxLayout;
  QToolButton* help = MakeHelpButton(this);
  // The help page is worked out from s_ at the moment of the click, so it follows the tab then
  // shown.
  connect(help, &QToolButton::clicked, this, [this] { emit HelpRequested(EditorHelpPage(s_)); });
  buttons->addWidget(help);
  buttons->addStretch();
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("ok");
  ok_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  // Push buttons in a dialog are auto-default and take over Enter when focused. With this off,
  // Enter still goes to OK.
  cancel->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &ParameterEditor::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);

  // The first filling of the widgets. It calls Apply and not Edited, because ReadAll would replace
  // the values in s_ with the contents of the blank fields.
  Apply();
  ShowPage(s_.Page);
}

// The focus watch goes first: the widgets it looks at die with the window.
ParameterEditor::~ParameterEditor() { disconnect(focusWatch_); }

bool ParameterEditor::Run() { return prompts_.Run(*this) == QDialog::Accepted; }

// --- Building ----------------------------------------------------------------

QWidget* ParameterEditor::BuildSamplePage() {
  auto* page = new QWidget;
  page->setObjectName("samplePage");
  auto* layout = new QVBoxLayout(page);
  const auto edited = [this] { Edited(); };

  // An ETLA record gets its own page and returns early, leaving the other widgets of this tab
  // unbuilt. ReadAll therefore tests sampleCount_ and Refresh tests etla_ before touching them; a
  // new widget on this page needs the same protection.
  if (s_.Model == ModelKind::Etla) {
    etla_ = new EtlaPage(s_.Etla, edited, page);
    layout->addWidget(etla_);
    return page;
  }

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Nb. of Components", page));
  sampleCount_ = new QSpinBox(page);
  sampleCount_->setObjectName("sample.count");
  sampleCount_->setRange(0, kMaxSampleRows);
  connect(sampleCount_, QOverload<int>::of(&QSpinBox::valueChanged), this, edited);
  top->addWidget(sampleCount_);
  top->addSpacing(16);
  const auto tool = [&](const ComponentOperationText& op, const char* name) {
    auto* b = new QToolButton(page);
    b->setObjectName(name);
    b->setText(op.Button);
    b->setToolTip(op.Hint);
    // RunComponentOperation recognises the operation by the address of its text, so the pointer to
    // the shared object is captured. A copy would have another address and match no operation.
    const ComponentOperationText* which = &op;
    connect(b, &QToolButton::clicked, this, [this, which] { RunComponentOperation(*which); });
    top->addWidget(b);
    return b;
  };
  del_ = tool(kDeleteText, "del");
  split_ = tool(kSplitText, "split");
  join_ = tool(kJoinText, "join");
  sort_ = tool(kSortText, "sort");
  move_ = tool(kMoveText, "move");
  top->addStretch();
  QGroupBox* complexBox = nullptr;
  complexGroup_ = Choice("A complex component", "None", "Present", "complex.present", page, &complexBox);
  complexChoice_ = complexBox;
  connect(complexGroup_, &QButtonGroup::idClicked, this, edited);
  top->addWidget(complexBox);
  layout->addLayout(top);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  dispersionHeadings_ = AddComponentHeadings(grid, page, "INTENSITY");
  sample_.resize(kSampleRowPlaces);
  // Rows are numbered from 1 in the state, the object names and the grid, where row 0 holds the
  // headings; the vector counts from 0. Row 3 is thus sample_[2] in grid row 3.
  for (int k = 1; k <= kSampleRowPlaces; ++k)
    sample_[static_cast<std::size_t>(k - 1)].Build(grid, k, k, "sample", "intensity", page, edited);
  const int complexRow = kSampleRowPlaces + 1;
  complexLabel_ = new QLabel("Complex", page);
  grid->addWidget(complexLabel_, complexRow, 0, Qt::AlignRight);
  complexContribution_.Build(page, "complex.contribution", edited);
  PlaceInGrid(grid, complexRow, 1, complexContribution_);
  complexButton_ = new QPushButton("Complex ", page);
  complexButton_->setObjectName("complex");
  complexButton_->setAutoDefault(false);
  connect(complexButton_, &QPushButton::clicked, this, [this] { OpenComplex(); });
  grid->addWidget(complexButton_, complexRow, 3);
  layout->addLayout(grid);

  auto* model = new QGridLayout;
  const char* names[] = {"model.field", "model.par1", "model.par2"};
  for (int i = 0; i < 3; ++i) {
    modelLabels_[static_cast<std::size_t>(i)] = new QLabel(page);
    modelFields_[static_cast<std::size_t>(i)].Build(page, names[i], edited);
    model->addWidget(modelLabels_[static_cast<std::size_t>(i)], i, 0);
    model->addWidget(modelFields_[static_cast<std::size_t>(i)].Field, i, 1);
    model->addWidget(modelFields_[static_cast<std::size_t>(i)].Fix, i, 2);
  }
  model->setColumnStretch(3, 1);
  // The captions are set once, while the page is built. Refresh shows or hides the labels but does
  // not change their text.
  const ModelCaptions captions = ModelCaptionsOf(s_.Model);
  modelLabels_[0]->setText(captions.Field);
  modelLabels_[1]->setText(captions.Par1);
  modelLabels_[2]->setText(captions.Par2);
  layout->addLayout(model);
  layout->addStretch();
  return page;
}

QWidget* ParameterEditor::BuildSourcePage() {
  auto* page = new QWidget;
  page->setObjectName("sourcePage");
  const auto edited = [this] { Edited(); };
  auto* top = new QGridLayout;
  top->addWidget(new QLabel("Source Contribution (%)", page), 0, 0);
  sourceContribution_.Build(page, "source.contribution", edited);
  top->addWidget(sourceContribution_.Field, 0, 1);
  top->addWidget(sourceContribution_.Fix, 0, 2);
  top->addWidget(new QLabel("Nb. of Source Components", page), 1, 0);
  sourceCount_ = new QSpinBox(page);
  sourceCount_->setObjectName("source.count");
  sourceCount_->setRange(0, kMaxSourceRows);
  connect(sourceCount_, QOverload<int>::of(&QSpinBox::valueChanged), this, edited);
  top->addWidget(sourceCount_, 1, 1, Qt::AlignLeft);
  top->setColumnStretch(3, 1);

  auto* grid = new QGridLayout;
  QLabel* intensity = Heading("INTENSITY\n%", page);
  intensity->setToolTip(kFreeSourceHint);
  grid->addWidget(intensity, 0, 1);
  grid->addWidget(Heading("fixed", page), 0, 2);
  grid->addWidget(Heading("LIFETIME\nns", page), 0, 3);
  grid->addWidget(Heading("fixed", page), 0, 4);
  source_.resize(kMaxSourceRows);
  for (int k = 1; k <= kMaxSourceRows; ++k) {
    SourceRowWidgets& row = source_[static_cast<std::size_t>(k - 1)];
    const QString base = QString("source.components[%1].").arg(k);
    row.Number = new QLabel(QString::number(k), page);
    grid->addWidget(row.Number, k, 0, Qt::AlignRight);
    row.Intensity.Build(page, base + "intensity", edited);
    row.Lifetime.Build(page, base + "lifetime", edited);
    PlaceInGrid(grid, k, 1, row.Intensity);
    PlaceInGrid(grid, k, 3, row.Lifetime);
  }
  grid->setColumnStretch(5, 1);
  // Keeps the number columns at full width when Refresh hides the fields in them.
  for (int c : {1, 3}) grid->setColumnMinimumWidth(c, NumberFieldWidth(page));

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addSpacing(12);
  layout->addLayout(grid);
  layout->addStretch();
  return page;
}

QWidget* ParameterEditor::BuildResolutionPage() {
  auto* page = new QWidget;
  page->setObjectName("resolutionPage");
  const auto edited = [this] { Edited(); };
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Nb of ESG/Gaussians", page));
  esgCount_ = new QSpinBox(page);
  esgCount_->setObjectName("resolution.count");
  // Set before the connection: a new spin box stands at 0, so raising the minimum to 1 changes its
  // value and would call Edited while the pages are still being built.
  esgCount_->setRange(1, kMaxEsgRows);
  connect(esgCount_, QOverload<int>::of(&QSpinBox::valueChanged), this, edited);
  top->addWidget(esgCount_);
  top->addStretch();
  QGroupBox* fromBox = nullptr;
  resolFrom_ = Choice("Parameters from ", "Estimation", "Previous calculations", "resolution.from", page, &fromBox);
  // ReadAll comes first because Apply rewrites the fields from s_. ReadAll does not look at this
  // choice, so the clicked id is passed on here; id 1 means previous calculations.
  connect(resolFrom_, &QButtonGroup::idClicked, this, [this](int id) {
    ReadAll();
    ChooseResolutionSource(s_, id == 1, record_);
    Apply();
  });
  top->addWidget(fromBox);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  const char* headings[] = {"Fraction\n%", "Fixed", "shift\n[chnns]", "Fixed", "FWHM\nns", "Fixed",
                            "On/Off", "tau left\n[ns]", "Fixed", "On/Off", "tau right\nns", "Fixed"};
  // Column 0 is left for the row numbers, hence c + 1. Each value takes two columns, the field and
  // its fix box: fraction 1 and 2, shift 3 and 4, FWHM 5 and 6, then the left switch in 7 with its
  // tau in 8 and 9, and the right switch in 10 with its tau in 11 and 12.
  for (int c = 0; c < 12; ++c) grid->addWidget(Heading(headings[c], page), 0, c + 1);
  grid->setColumnStretch(13, 1);
  for (int c : {1, 3, 5, 8, 11}) grid->setColumnMinimumWidth(c, NumberFieldWidth(page));
  esg_.resize(kMaxEsgRows);
  for (int k = 1; k <= kMaxEsgRows; ++k) {
    EsgRowWidgets& row = esg_[static_cast<std::size_t>(k - 1)];
    const QString base = QString("resolution.components[%1].").arg(k);
    row.Number = new QLabel(QString::number(k), page);
    grid->addWidget(row.Number, k, 0, Qt::AlignRight);
    row.Fraction.Build(page, base + "fraction", edited);
    row.Shift.Build(page, base + "shift", edited);
    row.Fwhm.Build(page, base + "fwhm", edited);
    row.TauLeft.Build(page, base + "tau_left", edited);
    row.TauRight.Build(page, base + "tau_right", edited);
    row.LeftOn = new QCheckBox(page);
    row.LeftOn->setObjectName(base + "left_on");
    row.RightOn = new QCheckBox(page);
    row.RightOn->setObjectName(base + "right_on");
    connect(row.LeftOn, &QCheckBox::clicked, this, edited);
    connect(row.RightOn, &QCheckBox::clicked, this, edited);
    PlaceInGrid(grid, k, 1, row.Fraction);
    PlaceInGrid(grid, k, 3, row.Shift);
    PlaceInGrid(grid, k, 5, row.Fwhm);
    grid->addWidget(row.LeftOn, k, 7, Qt::AlignCenter);
    PlaceInGrid(grid, k, 8, row.TauLeft);
    grid->addWidget(row.RightOn, k, 10, Qt::AlignCenter);
    PlaceInGrid(grid, k, 11, row.TauRight);
  }

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(grid);
  layout->addStretch();
  return page;
}

QWidget* ParameterEditor::BuildZeroPage() {
  auto* page = new QWidget;
  page->setObjectName("zeroPage");
  const auto edited = [this] { Edited(); };

  chart_ = new SpectrumChart(false, page);
  // The last channel drawn may not pass the last index of counts_: with NbChan 1024 and 1000
  // elements it is 999. The size is cast to int before 1 is subtracted, so an empty vector gives
  // -1 and not a huge unsigned number.
  chart_->SetCounts(counts_, std::min(static_cast<int>(record_.NbChan), static_cast<int>(counts_.size()) - 1));
  chart_->SetRange(record_.FirstChan, record_.LastChan);
  chart_->setMinimumHeight(220);

  zeroSlider_ = new QSlider(Qt::Horizontal, page);
  zeroSlider_->setObjectName("zero.slider");
  // The range is set before the connection, since moving the minimum to 1 changes the slider's
  // value and would run the handler during building.
  zeroSlider_->setRange(1, s_.ZeroSliderMax);
  // Refresh moves the slider too, and those signals are dropped. On a move by the user the fields
  // are read first, then the slider takes the lead over the zero field and the chart turns to the
  // zero view.
  connect(zeroSlider_, &QSlider::valueChanged, this, [this](int v) {
    if (updating_) return;
    ReadAll();
    s_.ZeroSlider = v;
    s_.ZeroFocused = false;
    zeroView_ = true;
    Apply();
  });
  backgrSlider_ = new QSlider(Qt::Vertical, page);
  backgrSlider_->setObjectName("background.slider");
  backgrSlider_->setRange(s_.BackgrSliderMin, 0);
  backgrSlider_->setPageStep(10);
  // Up raises the background: the slider runs from minus three estimates to 0.
  backgrSlider_->setInvertedAppearance(true);
  connect(backgrSlider_, &QSlider::valueChanged, this, [this](int v) {
    if (updating_) return;
    ReadAll();
    // The stored value is minus the background: a slider at -120 stands for 120 counts, and
    // RefreshChart turns the sign when it draws the line.
    s_.BackgrSlider = v;
    s_.BackgrFocused = false;
    zeroView_ = false;
    Apply();
  });

  // Typing in a field makes it lead its slider until the user leaves it.
  zero_.Build(page, "zero.value", edited, [this] {
    s_.ZeroFocused = true;
    zeroView_ = true;
  });
  background_.Build(page, "background.value", edited, [this] {
    s_.BackgrFocused = true;
    zeroView_ = false;
  });
  distortion_.Build(page, "distortion.value", edited);
  // Qt emits this on Enter and when the field loses the focus. The flag is cleared before Edited,
  // so the live rules already run with the slider leading again.
  connect(zero_.Field, &QLineEdit::editingFinished, this, [this] {
    s_.ZeroFocused = false;
    Edited();
  });
  connect(background_.Field, &QLineEdit::editingFinished, this, [this] {
    s_.BackgrFocused = false;
    Edited();
  });

  QGroupBox* zeroChoice = nullptr;
  zeroFrom_ = Choice("Value ", "estimated", "prev. calc.", "zero.from", page, &zeroChoice);
  connect(zeroFrom_, &QButtonGroup::idClicked, this, [this](int id) {
    ReadAll();
    ChooseZeroSource(s_, id == 1);
    zeroView_ = true;
    Apply();
  });
  QGroupBox* backgrChoice = nullptr;
  backgrFrom_ = Choice("Value ", "estimated", "prev. calculations", "background.from", page, &backgrChoice);
  connect(backgrFrom_, &QButtonGroup::idClicked, this, [this](int id) {
    ReadAll();
    ChooseBackgrSource(s_, id == 1);
    zeroView_ = false;
    Apply();
  });

  // Adding the widgets to the row makes them children of the box, which the focus watch relies on
  // when it asks for the box's descendants. The object name must end in "Group" for eventFilter to
  // recognise a clicked box.
  auto group = [page](const char* caption, const char* name, ValueFieldWidgets& value, QWidget* choice) {
    auto* box = new QGroupBox(caption, page);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->addWidget(value.Field);
    row->addWidget(value.Fix);
    if (choice) row->addWidget(choice);
    row->addStretch();
    return box;
  };
  QGroupBox* zeroBox = group("Zero of Scale", "zeroGroup", zero_, zeroChoice);
  QGroupBox* backgrBox = group("Background", "backgroundGroup", background_, backgrChoice);
  QGroupBox* distortBox = group("Chanels' distortion", "distortionGroup", distortion_, nullptr);

  // Entering or clicking a group shows the chart for its value.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this, zeroBox, backgrBox](QWidget*, QWidget* now) {
    // The new widget is null when the focus leaves the application. Changes during Refresh are
    // ignored because disabling or hiding a focused widget can move the focus without the user
    // choosing another value.
    if (now == nullptr || updating_) return;
    // The sliders lie outside the group boxes, so they are tested separately. Focus on any other
    // widget leaves the view as it was.
    if (now == zeroSlider_ || zeroBox->isAncestorOf(now)) zeroView_ = true;
    else if (now == backgrSlider_ || backgrBox->isAncestorOf(now)) zeroView_ = false;
    else return;
    RefreshChart();
  });
  // A click on the empty part of a box does not move the focus, so the focus watch would miss it.
  zeroBox->installEventFilter(this);
  backgrBox->installEventFilter(this);

  // Each slider spans its axis, so that its handle stands at the channel or
  // count it sets.
  auto* chartRow = new QHBoxLayout;
  chartRow->setSpacing(0);
  chartRow->addWidget(chart_, 1);
  auto* backgrColumn = new QVBoxLayout;
  backgrColumn->addWidget(backgrSlider_);
  chartRow->addLayout(backgrColumn);
  auto* zeroRow = new QHBoxLayout;
  zeroRow->addWidget(zeroSlider_);
  connect(chart_, &SpectrumChart::PlotAreaChanged, this, [this, zeroRow, backgrColumn](const QRect& area) {
    // At the ends of its range a handle's centre stands half a handle inside the slider. With the
    // plot starting at 60 and a handle of 10, the left margin is 55, which puts the centre of
    // channel 1's handle at 60. The right margin adds the background slider's width because this
    // row also runs below that slider. Negative results are cut to 0.
    const int half = zeroSlider_->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, zeroSlider_) / 2;
    zeroRow->setContentsMargins(std::max(0, area.left() - half), 0,
                                std::max(0, chart_->width() - area.right() - half + backgrSlider_->width()), 0);
    const int vhalf = backgrSlider_->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, backgrSlider_) / 2;
    backgrColumn->setContentsMargins(0, std::max(0, area.top() - vhalf), 0,
                                     std::max(0, chart_->height() - area.bottom() - vhalf));
  });
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(chartRow, 1);
  layout->addLayout(zeroRow);
  auto* groups = new QGridLayout;
  groups->addWidget(zeroBox, 0, 0);
  groups->addWidget(backgrBox, 0, 1);
  groups->addWidget(distortBox, 1, 0);
  layout->addLayout(groups);
  return page;
}

// --- State ---------------------------------------------------------------------

void ParameterEditor::Edited() {
  // Setting a widget in Refresh emits its change signal. Without this test ReadAll would run
  // halfway through and copy widgets not yet updated over the new state.
  if (updating_) return;
  ReadAll();
  Apply();
}

// Expects s_ to be up to date with the widgets, as Refresh replaces what they show.
void ParameterEditor::Apply() {
  ApplyLiveRules(s_, formulas_);
  Refresh();
}

// Copies the fields as text, without judging them, and includes rows that are hidden. The sliders
// and the estimated or previous choices are left out: their handlers put them into s_ themselves,
// so a new control of that kind needs its own handler.
void ParameterEditor::ReadAll() {
  if (sampleCount_ != nullptr) {
    s_.Sample.Count = sampleCount_->value();
    for (int k = 1; k <= kSampleRowPlaces; ++k) sample_[static_cast<std::size_t>(k - 1)].Read(s_.Sample.row(k));
    s_.ComplexPresent = complexGroup_->checkedId() == 1;
    complexContribution_.Read(s_.ComplexContribution);
    modelFields_[0].Read(s_.ModelField);
    modelFields_[1].Read(s_.ModelPar1);
    modelFields_[2].Read(s_.ModelPar2);
  }
  sourceContribution_.Read(s_.Source.Contribution);
  s_.Source.Count = sourceCount_->value();
  for (int k = 1; k <= kMaxSourceRows; ++k) {
    const SourceRowWidgets& w = source_[static_cast<std::size_t>(k - 1)];
    SourceRow& row = s_.Source.row(k);
    // A source row keeps two texts and two flags instead of two ValueField members, so the widgets
    // are read into temporaries. The list below follows the row's member order: both texts, then
    // both flags.
    ValueField intensity, lifetime;
    w.Intensity.Read(intensity);
    w.Lifetime.Read(lifetime);
    row = {intensity.Text, lifetime.Text, intensity.Fixed, lifetime.Fixed};
  }
  s_.EsgCount = esgCount_->value();
  for (int k = 1; k <= kMaxEsgRows; ++k) {
    const EsgRowWidgets& w = esg_[static_cast<std::size_t>(k - 1)];
    ResolutionRow& row = s_.esg(k);
    w.Fraction.Read(row.Fraction);
    w.Shift.Read(row.Shift);
    w.Fwhm.Read(row.Fwhm);
    w.TauLeft.Read(row.TauLeft);
    w.TauRight.Read(row.TauRight);
    row.LeftOn = w.LeftOn->isChecked();
    row.RightOn = w.RightOn->isChecked();
  }
  zero_.Read(s_.Zero);
  background_.Read(s_.Background);
  distortion_.Read(s_.Distortion);
}

void ParameterEditor::Refresh() {
  // Stays set until the last line, so a return added in between would leave the editor deaf to
  // later edits.
  updating_ = true;
  const SampleControls controls = SampleControlsOf(s_);
  if (etla_ != nullptr) {
    etla_->Refresh();
  } else {
    SetSpin(sampleCount_, s_.Sample.Count);
    const bool trapping = controls.ModelFields;
    // Models with parameter fields lock the number of components, and the first two rows then
    // carry the hint that they are computed from those parameters.
    sampleCount_->setEnabled(!trapping);
    del_->setEnabled(controls.Del);
    split_->setEnabled(controls.Split);
    join_->setEnabled(controls.Join);
    sort_->setEnabled(controls.Sort);
    move_->setEnabled(controls.Move);
    complexChoice_->setVisible(controls.ComplexChoice);
    Check(complexGroup_, s_.ComplexPresent);
    for (int k = 1; k <= kSampleRowPlaces; ++k)
      sample_[static_cast<std::size_t>(k - 1)].Show(
          s_.Sample.row(k), SampleRowControlsOf(s_, k),
          trapping && k <= 2 ? "Computed from the model's parameters" : kFreeIntensityHint);
    for (QLabel* heading : dispersionHeadings_) heading->setVisible(controls.ShowDispersionHeading);
    const RowControls complex = ComplexRowControlsOf(s_);
    complexLabel_->setVisible(complex.Shown);
    complexContribution_.SetVisible(complex.Shown);
    complexContribution_.Show(s_.ComplexContribution, complex.IntensityEditable, true, kFreeIntensityHint);
    complexButton_->setVisible(complex.Shown);
    // The order must match the names in BuildSamplePage: field, first parameter, second parameter.
    // The second has its own condition, as it may be hidden while the other two are shown.
    const ValueField* model[] = {&s_.ModelField, &s_.ModelPar1, &s_.ModelPar2};
    const bool shown[] = {controls.ModelFields, controls.ModelFields, controls.ModelPar2};
    for (std::size_t i = 0; i < 3; ++i) {
      modelLabels_[i]->setVisible(shown[i]);
      modelFields_[i].SetVisible(shown[i]);
      modelFields_[i].Show(*model[i]);
    }
  }
  // Outside the branch because OK is governed by the same controls for the ETLA page.
  ok_->setEnabled(controls.Ok);

  sourceContribution_.Show(s_.Source.Contribution);
  SetSpin(sourceCount_, s_.Source.Count);
  for (int k = 1; k <= kMaxSourceRows; ++k) {
    SourceRowWidgets& w = source_[static_cast<std::size_t>(k - 1)];
    const SourceRow& row = s_.Source.row(k);
    const RowControls c = SourceRowControlsOf(s_, k);
    w.Number->setVisible(c.Shown);
    w.Intensity.SetVisible(c.Shown);
    w.Lifetime.SetVisible(c.Shown);
    w.Intensity.Show({row.Intensity, row.FixIntensity}, c.IntensityEditable, c.FixIntensityEnabled,
                     k == 1 ? "What the other components leave of 100 %" : kFreeSourceHint);
    w.Lifetime.Show({row.Lifetime, row.FixLifetime});
  }

  SetSpin(esgCount_, s_.EsgCount);
  Check(resolFrom_, s_.ResolFromPrev);
  // The box is not kept as a member, so it is reached through its first button; disabling it
  // disables both choices.
  resolFrom_->button(0)->parentWidget()->setEnabled(s_.ResolChoiceEnabled);
  for (int k = 1; k <= kMaxEsgRows; ++k) {
    EsgRowWidgets& w = esg_[static_cast<std::size_t>(k - 1)];
    const ResolutionRow& row = s_.esg(k);
    const ResolutionRowControls c = ResolutionRowControlsOf(s_, k);
    w.Number->setVisible(c.Shown);
    for (ValueFieldWidgets* f : {&w.Fraction, &w.Shift, &w.Fwhm}) f->SetVisible(c.Shown);
    w.LeftOn->setVisible(c.Shown);
    w.RightOn->setVisible(c.Shown);
    // A tau field needs both its row and its own side to be shown. Its switch stays visible with
    // the row, so that the side can be turned on again.
    w.TauLeft.SetVisible(c.Shown && c.LeftShown);
    w.TauRight.SetVisible(c.Shown && c.RightShown);
    w.Fraction.Show(row.Fraction, c.FractionEditable, c.FixFractionEnabled,
                    "What the other components leave of 100 %");
    w.Shift.Show(row.Shift, c.ShiftEditable, c.FixShiftEnabled, "The first component is not shifted");
    w.Fwhm.Show(row.Fwhm);
    w.TauLeft.Show(row.TauLeft);
    w.TauRight.Show(row.TauRight);
    SetChecked(w.LeftOn, row.LeftOn);
    SetChecked(w.RightOn, row.RightOn);
  }

  const ZeroControls zc = ZeroControlsOf(s_);
  zeroSlider_->setEnabled(zc.ZeroSlider);
  backgrSlider_->setEnabled(zc.BackgrSlider);
  // The handlers drop these signals because updating_ is set. A slider holds its value within its
  // range, whereas the chart is drawn from the number in s_.
  zeroSlider_->setValue(s_.ZeroSlider);
  backgrSlider_->setValue(s_.BackgrSlider);
  zero_.Show(s_.Zero);
  background_.Show(s_.Background);
  distortion_.Show(s_.Distortion);
  Check(zeroFrom_, s_.ZeroFromPrev);
  Check(backgrFrom_, s_.BackgrFromPrev);
  RefreshChart();
  updating_ = false;
}

void ParameterEditor::RefreshChart() {
  // One marker is cleared as the other is set, so the chart shows a single value at a time. The
  // zero view reaches 10 % above the peak: 22000 for a peak of 20000. The background view reaches
  // three times the estimate: 300 for 100. The floor of 1 keeps the axis from collapsing when the
  // spectrum has no counts.
  if (zeroView_) {
    chart_->SetCountAxis(0, 1.1 * std::max(1.0, summary_.PeakCount));
    chart_->SetBackgroundLine(std::nullopt);
    chart_->SetZeroMarker(s_.ZeroSlider);
  } else {
    chart_->SetCountAxis(0, 3 * std::max(1.0, summary_.Background));
    chart_->SetZeroMarker(std::nullopt);
    chart_->SetBackgroundLine(-s_.BackgrSlider);
  }
}

bool ParameterEditor::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on two boxes, so a name other than zeroGroup means the background.
  // Installing it on the distortion box would bring up the background view as well. The event is
  // passed on, so the click keeps its normal effect.
  if (event->type() == QEvent::MouseButtonPress && watched->objectName().endsWith("Group")) {
    zeroView_ = watched->objectName() == "zeroGroup";
    RefreshChart();
  }
  return QDialog::eventFilter(watched, event);
}

void ParameterEditor::ShowPage(EditorPage page) {
  // accept can call this through a question while AcceptEditor is at work on s_. With the signal
  // blocked, no Edited runs in the middle of that; s_.Page is therefore set by hand below.
  const QSignalBlocker block(pages_);
  pages_->setCurrentIndex(IndexOf(page));
  s_.Page = page == EditorPage::Complex ? EditorPage::Sample : page;
}

// --- Commands ----------------------------------------------------------------

void ParameterEditor::RunComponentOperation(const ComponentOperationText& op) {
  ReadAll();
  // Begins as accepted, so leaving one of the windows without a choice changes nothing and shows
  // no refusal.
  EditorOutcome o = EditorOutcome::Accept();
  if (&op == &kSortText) {
    SortByLifetime(s_.Sample);
  } else if (&op == &kSplitText) {
    SplitComponentWindow split(s_.Sample, prompts_, this);
    if (split.Run()) o = SplitComponent(s_.Sample, split.Row());
  } else {
    // Moving needs a source page without components: say so before choosing.
    if (&op == &kMoveText) o = MoveToSource(s_.Sample, s_.Source, {});
    // Deleting and joining still have the initial acceptance here; moving has the answer of the
    // trial with an empty choice.
    if (o.Accepted) {
      SelectComponents select(op.Dialog, s_.Sample, prompts_, this);
      if (select.Run()) {
        const std::vector<int> chosen = select.Chosen();
        if (&op == &kDeleteText) o = DeleteComponents(s_.Sample, chosen);
        if (&op == &kJoinText) o = JoinComponents(s_.Sample, chosen);
        if (&op == &kMoveText) o = MoveToSource(s_.Sample, s_.Source, chosen);
      }
    }
  }
  // Runs before the message, so the rows already show the new state when a refusal points at one
  // of their fields.
  Apply();
  if (!o.Accepted) ShowFieldRefusal(this, prompts_, o, o.Text == kMoveForbiddenMessage ? Tone::Information : Tone::Error);
}

void ParameterEditor::OpenComplex(const std::string& focus) {
  // Needed although the window edits only the complex component: Apply rewrites the other fields
  // from s_ afterwards.
  ReadAll();
  s_.ComplexShown = true;
  ComplexComponentWindow window(s_.Complex, prompts_, this);
  connect(&window, &ComplexComponentWindow::HelpRequested, this, &ParameterEditor::HelpRequested);
  // The result is not used, so the live rules and the write-back follow however the window was
  // closed. When ShowRefusal opens the window, focus names the refused field.
  window.Run(focus);
  Apply();
}

void ParameterEditor::accept() {
  // The fields are read and the rules applied once more, so acceptance judges what is on the
  // screen. Refresh is left for a refusal, since an accepted dialog closes.
  ReadAll();
  ApplyLiveRules(s_, formulas_);
  WindowQuestions questions(prompts_, this, [this] { ShowPage(EditorPage::Source); });
  const EditorOutcome o = AcceptEditor(s_, record_, counts_, questions, tails_, formulas_);
  if (o.Accepted) {
    // The qualified name is required; a plain accept() would call this method again without end.
    QDialog::accept();
    return;
  }
  Refresh();
  // A No to the source question is its own answer: no box repeats it.
  ShowRefusal(o, !questions.Asked.empty() && o.Text == questions.Asked);
}

// Takes one of three ways: a fault in the complex component opens its window at the field, a
// declined question just moves the focus to the field, and anything else shows the message as an
// error.
void ParameterEditor::ShowRefusal(const EditorOutcome& o, bool asked) {
  if (o.Page == EditorPage::Complex) {
    OpenComplex(o.Field);
    return;
  }
  // The tab comes to the front first, so that the field is visible when it receives the focus.
  ShowPage(o.Page);
  if (asked) {
    FocusField(this, o.Field);
    return;
  }
  ShowFieldRefusal(this, prompts_, o, Tone::Error);
}

}  // namespace vor::ui
