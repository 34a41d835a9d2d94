/*
 * Builds the controls for one EtlaPanel and moves values both ways between them. The constructor
 * creates the widgets and ends with Refresh, which writes the panel into the controls; Edited
 * copies the controls back into the panel and then calls `changed_`. Both share `updating_`:
 * Refresh holds it true so that signals raised by its own writes do not come back as edits. The
 * page keeps only a reference to the panel, so the panel must outlive it.
 */
#include "ui/etla_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

#include "params/editor.h"

namespace vor::ui {

namespace {

// A group of labelled value fields, one per line.
QGroupBox* FieldGroup(const char* caption, QWidget* parent,
                      std::initializer_list<std::pair<const char*, ValueFieldWidgets*>> fields) {
  // The fields must be built before they come here, since their Field and Fix widgets are placed
  // at once. The grid makes them children of the box, so hiding the box hides them too.
  auto* box = new QGroupBox(caption, parent);
  auto* grid = new QGridLayout(box);
  int row = 0;
  for (const auto& [label, w] : fields) {
    grid->addWidget(new QLabel(label, box), row, 0);
    grid->addWidget(w->Field, row, 1);
    grid->addWidget(w->Fix, row, 2);
    ++row;
  }
  return box;
}

QHBoxLayout* CountRow(QWidget* parent, QSpinBox* spin) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Number", parent));
  row->addWidget(spin);
  row->addStretch();
  return row;
}

// EtlaIntensityEditable is asked again at every Refresh, so the state of an intensity follows the
// field's present content.
void ShowIntensity(ValueFieldWidgets& w, const ValueField& f) {
  w.Show(f, EtlaIntensityEditable(f), true, kFreeIntensityHint);
}

}  // namespace

EtlaPage::EtlaPage(EtlaPanel& panel, std::function<void()> changed, QWidget* parent)
    : QWidget(parent), panel_(panel), changed_(std::move(changed)) {
  setObjectName("EtlaPage");
  const auto edited = [this] { Edited(); };
  const auto build = [&](ValueFieldWidgets& w, const QString& name) { w.Build(this, "etla." + name, edited); };
  build(psInts_, "ps_intensity");
  build(psTauInf_, "ps_tau_inf");
  build(psTau0_, "ps_tau0");
  build(psGamma_, "ps_inv_gamma");
  build(ethaInf_, "etha_inf");
  build(etha0_, "etha0");
  build(ratio_, "ratio");
  build(eplusInts_, "eplus_intensity");
  build(secondContr_, "second_phase_contribution");
  build(secondTau_, "second_phase_tau");

  kind_ = new QListWidget(this);
  kind_->setObjectName("etla.kind");
  // Row numbers serve as kind numbers: the handler below passes the row to ChooseEtlaKind and
  // Refresh selects row `panel_.Kind`, so the order of these texts must match the kinds.
  for (const char* text : kEtlaKindTexts) kind_->addItem(text);
  // Room for five rows as high as the first, plus the frame on both sides. The items must be in
  // the list by now, since an empty one has no row to measure.
  kind_->setFixedHeight(kind_->sizeHintForRow(0) * 5 + 2 * kind_->frameWidth() + 2);
  kind_->setMinimumWidth(kind_->sizeHintForColumn(0) + 16);
  connect(kind_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Refresh selects rows too, and the row is -1 when the list has no current one; neither is a
    // choice by the user.
    if (updating_ || row < 0) return;
    ChooseEtlaKind(panel_, row);
    Edited();
  });

  ps_ = FieldGroup("Ps", this,
                   {{"Ints. (%)", &psInts_}, {"tau(inf) (ns)", &psTauInf_}, {"tau(0) (ns)", &psTau0_},
                    {"1/gam. (ns)", &psGamma_}});
  contact_ = FieldGroup("Contact density", this, {{"etha(inf)", &ethaInf_}, {"etha(0)", &etha0_}, {"Io/Ip", &ratio_}});
  constrained_ = FieldGroup("e+ with tau = tau Ps(0)", this, {{"Ints. e+ (%)", &eplusInts_}});
  second_ = FieldGroup("Second phase", this, {{"contr. (%)", &secondContr_}, {"tau Ps 2 (ns) ", &secondTau_}});

  auto* localizing = new QGroupBox("Localizing e+ Components", this);
  auto* lcolumn = new QVBoxLayout(localizing);
  localizingCount_ = new QSpinBox(localizing);
  localizingCount_->setObjectName("etla.localizing_count");
  localizingCount_->setRange(0, kMaxLocalizing);
  lcolumn->addLayout(CountRow(localizing, localizingCount_));
  auto* lgrid = new QGridLayout;
  lcolumn->addLayout(lgrid);
  lcolumn->addStretch();
  const char* lheadings[] = {"Ints. (%)", "tau(inf) (ns)", "tau(0) (ns)", "1/gam. (ns)"};
  // Column 0 holds the number and each field starts two columns after the one before, so headings
  // and fields stand in columns 1, 3, 5 and 7.
  for (int c = 0; c < 4; ++c) lgrid->addWidget(new QLabel(lheadings[c], localizing), 1, 1 + 2 * c);
  for (int i = 0; i < kMaxLocalizing; ++i) {
    Localizing& l = localizing_[static_cast<std::size_t>(i)];
    // Components count from 0 in the array but from 1 on the screen and in names: i = 2 with c = 3
    // gives "etla.localizing[3].inv_gamma" in grid row 4, column 7.
    const QString base = QString("localizing[%1].").arg(i + 1);
    // The order must match `names` and `lheadings`, since the same column index picks from all
    // three.
    ValueFieldWidgets* fields[] = {&l.Ints, &l.TauInf, &l.Tau0, &l.Gamma};
    const char* names[] = {"intensity", "tau_inf", "tau0", "inv_gamma"};
    l.Number = new QLabel(QString::number(i + 1), localizing);
    lgrid->addWidget(l.Number, 2 + i, 0, Qt::AlignRight);
    for (int c = 0; c < 4; ++c) {
      build(*fields[c], base + names[c]);
      PlaceInGrid(lgrid, 2 + i, 1 + 2 * c, *fields[c]);
    }
  }

  auto* plain = new QGroupBox("Plain Components", this);
  auto* pcolumn = new QVBoxLayout(plain);
  plainCount_ = new QSpinBox(plain);
  plainCount_->setObjectName("etla.plain_count");
  plainCount_->setRange(0, kMaxPlain);
  pcolumn->addLayout(CountRow(plain, plainCount_));
  auto* pgrid = new QGridLayout;
  pcolumn->addLayout(pgrid);
  pcolumn->addStretch();
  pgrid->addWidget(new QLabel("Ints. (%)", plain), 1, 1);
  pgrid->addWidget(new QLabel("tau (ns)", plain), 1, 3);
  // Runs over kPlainRowPlaces, the size of `plain_`; kMaxPlain only bounds the spin box.
  for (int i = 0; i < kPlainRowPlaces; ++i) {
    Plain& p = plain_[static_cast<std::size_t>(i)];
    const QString base = QString("plain[%1].").arg(i + 1);
    build(p.Ints, base + "intensity");
    build(p.Tau, base + "lifetime");
    p.Number = new QLabel(QString::number(i + 1), plain);
    pgrid->addWidget(p.Number, 2 + i, 0, Qt::AlignRight);
    PlaceInGrid(pgrid, 2 + i, 1, p.Ints);
    PlaceInGrid(pgrid, 2 + i, 3, p.Tau);
  }
  for (QSpinBox* spin : {localizingCount_, plainCount_})
    connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, edited);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("ETLA model", this));
  left->addWidget(kind_);
  left->addWidget(ps_);
  left->addStretch();
  auto* middle = new QVBoxLayout;
  middle->addWidget(contact_);
  middle->addWidget(constrained_);
  middle->addWidget(second_);
  middle->addStretch();
  auto* groups = new QHBoxLayout;
  groups->addLayout(left);
  groups->addLayout(middle);
  auto* components = new QHBoxLayout;
  components->addWidget(localizing, 2);
  components->addWidget(plain, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addLayout(components);
  layout->addStretch();
  // Needs every widget above in place: it fills them and hides the rows past the counts.
  Refresh();
}

// Reads the whole page after an edit, whichever control changed. Hidden groups and rows are read
// as well, so the values of a component beyond the count stay in the panel. The kind is not read
// here; the list's handler passes it on.
void EtlaPage::Edited() {
  // Halfway through Refresh some controls still hold old values; reading them then would overwrite
  // the panel's new ones.
  if (updating_) return;
  psInts_.Read(panel_.PsInts);
  psTauInf_.Read(panel_.PsTauInf);
  psTau0_.Read(panel_.PsTau0);
  psGamma_.Read(panel_.PsGamma);
  ethaInf_.Read(panel_.EthaInf);
  etha0_.Read(panel_.Etha0);
  ratio_.Read(panel_.Ratio);
  eplusInts_.Read(panel_.EplusInts);
  secondContr_.Read(panel_.SecondContr);
  secondTau_.Read(panel_.SecondTau);
  panel_.LocalizingCount = localizingCount_->value();
  panel_.PlainCount = plainCount_->value();
  for (int i = 0; i < kMaxLocalizing; ++i) {
    const Localizing& w = localizing_[static_cast<std::size_t>(i)];
    EtlaLocalizing& l = panel_.Localizing[static_cast<std::size_t>(i)];
    w.Ints.Read(l.Ints);
    w.TauInf.Read(l.TauInf);
    w.Tau0.Read(l.Tau0);
    w.Gamma.Read(l.Gamma);
  }
  for (int i = 0; i < kPlainRowPlaces; ++i) {
    plain_[static_cast<std::size_t>(i)].Ints.Read(panel_.Plain[static_cast<std::size_t>(i)].Ints);
    plain_[static_cast<std::size_t>(i)].Tau.Read(panel_.Plain[static_cast<std::size_t>(i)].Tau);
  }
  // Comes last so that the callee finds the panel complete. There is no test for an empty
  // function, so the constructor must be given a real one.
  changed_();
}

void EtlaPage::Refresh() {
  updating_ = true;
  const int kind = panel_.Kind;
  if (kind_->currentRow() != kind) kind_->setCurrentRow(kind);
  ps_->setVisible(EtlaShowsPs(kind));
  contact_->setVisible(EtlaShowsPs(kind));
  constrained_->setVisible(EtlaShowsConstrained(kind));
  second_->setVisible(EtlaShowsSecondPhase(kind));
  ShowIntensity(psInts_, panel_.PsInts);
  psTauInf_.Show(panel_.PsTauInf);
  psTau0_.Show(panel_.PsTau0);
  psGamma_.Show(panel_.PsGamma);
  ethaInf_.Show(panel_.EthaInf);
  etha0_.Show(panel_.Etha0, true, panel_.Etha0FixEnabled);
  ratio_.Show(panel_.Ratio);
  ShowIntensity(eplusInts_, panel_.EplusInts);
  secondContr_.Show(panel_.SecondContr);
  secondTau_.Show(panel_.SecondTau);
  // setValue emits valueChanged when the number differs, and that runs Edited; `updating_` makes
  // it return at once.
  localizingCount_->setValue(panel_.LocalizingCount);
  plainCount_->setValue(panel_.PlainCount);
  for (int i = 0; i < kMaxLocalizing; ++i) {
    Localizing& w = localizing_[static_cast<std::size_t>(i)];
    const EtlaLocalizing& l = panel_.Localizing[static_cast<std::size_t>(i)];
    // With a count of 2, rows 0 and 1 show, numbered 1 and 2. The rows past the count are filled
    // all the same, because Edited reads them back.
    const bool shown = i < panel_.LocalizingCount;
    ShowIntensity(w.Ints, l.Ints);
    w.TauInf.Show(l.TauInf);
    w.Tau0.Show(l.Tau0);
    w.Gamma.Show(l.Gamma);
    w.Number->setVisible(shown);
    for (ValueFieldWidgets* f : {&w.Ints, &w.TauInf, &w.Tau0, &w.Gamma}) f->SetVisible(shown);
  }
  for (int i = 0; i < kPlainRowPlaces; ++i) {
    Plain& w = plain_[static_cast<std::size_t>(i)];
    const EtlaPlain& p = panel_.Plain[static_cast<std::size_t>(i)];
    const bool shown = i < panel_.PlainCount;
    ShowIntensity(w.Ints, p.Ints);
    w.Tau.Show(p.Tau);
    w.Number->setVisible(shown);
    w.Ints.SetVisible(shown);
    w.Tau.SetVisible(shown);
  }
  updating_ = false;
}

}  // namespace vor::ui
