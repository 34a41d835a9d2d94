/*
 * Turns a component row or a single value field into widgets and back, and makes the headings over
 * a grid of such rows. Build creates the widgets and connects them, Show writes a state into them
 * and Read copies what they hold into a state, so Build has to come first: until then the widget
 * pointers are null. The connected signals are those Qt sends for the user's own edits, so a
 * window may call Show from inside its `changed` callback without starting another round. Texts,
 * boxes and colours are touched just when they differ, which keeps the cursor in place while
 * someone types.
 */
#include "ui/component_row.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/dialog_parts.h"

namespace vor::ui {

namespace {

QLineEdit* NumberField(QWidget* parent, const QString& name) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setAlignment(Qt::AlignRight);
  f->setFixedWidth(NumberFieldWidth(parent));
  return f;
}

QCheckBox* FixBox(QWidget* parent, const QString& name) {
  auto* b = new QCheckBox(parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

// Needs `w` built before: Build creates both widgets and gives the box the text "Fixed", which is
// cleared here.
void PlaceInGrid(QGridLayout* grid, int row, int column, ValueFieldWidgets& w) {
  w.Fix->setText("");
  grid->addWidget(w.Field, row, column);
  grid->addWidget(w.Fix, row, column + 1);
}

// Room for a sign, five digits, the point and six decimals in the parent's font, plus 14 pixels
// for the frame and margins.
int NumberFieldWidth(const QWidget* parent) { return parent->fontMetrics().horizontalAdvance("-00000.000000") + 14; }

void SetText(QLineEdit* field, const std::string& text) {
  const QString t = ToQt(text);
  if (field->text() != t) field->setText(t);
}

void SetChecked(QCheckBox* box, bool on) {
  if (box->isChecked() != on) box->setChecked(on);
}

void SetEditable(QLineEdit* field, bool editable, const QString& hint) {
  // Nothing to do when both the read-only state and the tool tip are already as wanted; a change
  // of the hint alone still goes through.
  if (field->isReadOnly() == !editable && field->toolTip() == (editable ? QString() : hint)) return;
  field->setReadOnly(!editable);
  // Grey like a disabled field, but still selectable and focusable.
  QPalette p = QApplication::palette(field);
  // The palette starts from the application's, not from the field's own, so a field that becomes
  // editable again gets its normal background back.
  if (!editable) p.setColor(QPalette::Base, p.color(QPalette::Window));
  field->setPalette(p);
  field->setToolTip(editable ? QString() : hint);
}

void ComponentRowWidgets::Build(QGridLayout* grid, int gridRow, int k, const QString& group,
                                const QString& intensityName, QWidget* parent,
                                const std::function<void()>& changed) {
  // Group "complex.items" and k = 2 give "complex.items[2].", so the boxes become
  // "complex.items[2].fix_fraction" and so on. FocusField looks fields up by these exact names.
  const QString base = QString("%1[%2].").arg(group).arg(k);
  number_ = new QLabel(QString::number(k), parent);
  Intensity = NumberField(parent, base + intensityName);
  FixIntensity = FixBox(parent, base + "fix_" + intensityName);
  Lifetime = NumberField(parent, base + "lifetime");
  FixLifetime = FixBox(parent, base + "fix_lifetime");
  Kind = new QComboBox(parent);
  Kind->setObjectName(base + "kind");
  // The order carries meaning: Show and Read take index 1 ("Cont") as Dispersed and index 0 as
  // discrete.
  Kind->addItems({"Discr", "Cont"});
  Dispersion = NumberField(parent, base + "dispersion");
  FixDispersion = FixBox(parent, base + "fix_dispersion");
  QWidget* cells[] = {number_, Intensity, FixIntensity, Lifetime, FixLifetime, Kind, Dispersion, FixDispersion};
  // The cell's index is its grid column, which must agree with AddComponentHeadings: intensity in
  // 1, lifetime in 3, dispersion in 6, each box to the right of its field.
  for (int c = 0; c < 8; ++c) grid->addWidget(cells[c], gridRow, c, c == 0 ? Qt::AlignRight : Qt::Alignment());
  // textEdited, clicked and activated come from the user and not from setText, setChecked or
  // setCurrentIndex, so Show does not run `changed`. The connections last as long as the widgets,
  // and what `changed` captures must live as long.
  for (QLineEdit* f : {Intensity, Lifetime, Dispersion}) QObject::connect(f, &QLineEdit::textEdited, changed);
  for (QCheckBox* b : {FixIntensity, FixLifetime, FixDispersion}) QObject::connect(b, &QCheckBox::clicked, changed);
  QObject::connect(Kind, QOverload<int>::of(&QComboBox::activated), changed);
}

void ComponentRowWidgets::Show(const ComponentRow& row, const RowControls& c, const QString& readOnlyHint) {
  for (QWidget* w : std::initializer_list<QWidget*>{number_, Intensity, FixIntensity, Lifetime, FixLifetime, Kind})
    w->setVisible(c.Shown);
  Dispersion->setVisible(c.Shown && c.DispersionShown);
  FixDispersion->setVisible(c.Shown && c.DispersionShown);
  // Hidden widgets are filled too, because Read takes every field whether visible or not; a stale
  // hidden text would otherwise go back into the state.
  SetText(Intensity, row.Intensity);
  SetText(Lifetime, row.Lifetime);
  SetText(Dispersion, row.Dispersion);
  SetChecked(FixIntensity, row.FixIntensity);
  SetChecked(FixLifetime, row.FixLifetime);
  SetChecked(FixDispersion, row.FixDispersion);
  if (Kind->currentIndex() != (row.Dispersed ? 1 : 0)) Kind->setCurrentIndex(row.Dispersed ? 1 : 0);
  SetEditable(Intensity, c.IntensityEditable, readOnlyHint);
  FixIntensity->setEnabled(c.FixIntensityEnabled);
}

void ComponentRowWidgets::Read(ComponentRow& row) const {
  row.Intensity = ToStd(Intensity->text());
  row.Lifetime = ToStd(Lifetime->text());
  row.Dispersion = ToStd(Dispersion->text());
  row.FixIntensity = FixIntensity->isChecked();
  row.FixLifetime = FixLifetime->isChecked();
  row.FixDispersion = FixDispersion->isChecked();
  row.Dispersed = Kind->currentIndex() == 1;
}

void ValueFieldWidgets::Build(QWidget* parent, const QString& name, const std::function<void()>& changed,
                              const std::function<void()>& typed) {
  Field = NumberField(parent, name);
  // "sample[2].lifetime" has its last dot at 9, which gives "sample[2]." + "fix_" + "lifetime". A
  // name without a dot gives -1, so the left part is empty and the whole name follows "fix_".
  const qsizetype dot = name.lastIndexOf('.');
  Fix = FixBox(parent, name.left(dot + 1) + "fix_" + name.mid(dot + 1));
  Fix->setText("Fixed");
  // The lambda keeps its own copies of both callbacks. `typed` may be empty; `changed` is called
  // unchecked and must hold a function.
  QObject::connect(Field, &QLineEdit::textEdited, [typed, changed] {
    if (typed) typed();
    changed();
  });
  QObject::connect(Fix, &QCheckBox::clicked, changed);
}

void ValueFieldWidgets::Show(const ValueField& value, bool editable, bool fixEnabled, const QString& hint) {
  SetText(Field, value.Text);
  SetChecked(Fix, value.Fixed);
  SetEditable(Field, editable, hint);
  Fix->setEnabled(fixEnabled);
}

void ValueFieldWidgets::Read(ValueField& value) const {
  value.Text = ToStd(Field->text());
  value.Fixed = Fix->isChecked();
}

void ValueFieldWidgets::SetVisible(bool shown) {
  Field->setVisible(shown);
  Fix->setVisible(shown);
}

std::vector<QLabel*> AddComponentHeadings(QGridLayout* grid, QWidget* parent, const QString& intensity) {
  const char* headings[] = {"", "%", "fixed", "LIFETIME\nns", "fixed", "Comp.\nDiscr/Cont", "DISPERSION\nns", "fixed"};
  std::vector<QLabel*> dispersion;
  // Column 0 belongs to the row numbers and gets no heading. The first two array entries just keep
  // the indices equal to the columns; column 1 is composed from `intensity`, as "FRACTION" over
  // "%".
  for (int c = 1; c < 8; ++c) {
    auto* label = new QLabel(c == 1 ? intensity + "\n%" : QString(headings[c]), parent);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, c);
    if (c >= 6) dispersion.push_back(label);
  }
  for (int c : {1, 3, 6}) grid->setColumnMinimumWidth(c, NumberFieldWidth(parent));
  // The empty column 8 takes all the spare width, so the fields stay next to their boxes when the
  // window is widened.
  grid->setColumnStretch(8, 1);
  return dispersion;
}

}  // namespace vor::ui
