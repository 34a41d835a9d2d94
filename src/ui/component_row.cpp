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

int NumberFieldWidth(const QWidget* parent) { return parent->fontMetrics().horizontalAdvance("-00000.000000") + 14; }

void SetText(QLineEdit* field, const std::string& text) {
  const QString t = ToQt(text);
  if (field->text() != t) field->setText(t);
}

void SetChecked(QCheckBox* box, bool on) {
  if (box->isChecked() != on) box->setChecked(on);
}

void SetEditable(QLineEdit* field, bool editable, const QString& hint) {
  if (field->isReadOnly() == !editable && field->toolTip() == (editable ? QString() : hint)) return;
  field->setReadOnly(!editable);
  // Grey like a disabled field, but still selectable and focusable.
  QPalette p = QApplication::palette(field);
  if (!editable) p.setColor(QPalette::Base, p.color(QPalette::Window));
  field->setPalette(p);
  field->setToolTip(editable ? QString() : hint);
}

void ComponentRowWidgets::Build(QGridLayout* grid, int gridRow, int k, const QString& group,
                                const QString& intensityName, QWidget* parent,
                                const std::function<void()>& changed) {
  const QString base = QString("%1[%2].").arg(group).arg(k);
  number_ = new QLabel(QString::number(k), parent);
  intensity = NumberField(parent, base + intensityName);
  fixIntensity = FixBox(parent, base + "fix_" + intensityName);
  lifetime = NumberField(parent, base + "lifetime");
  fixLifetime = FixBox(parent, base + "fix_lifetime");
  kind = new QComboBox(parent);
  kind->setObjectName(base + "kind");
  kind->addItems({"Discr", "Cont"});
  dispersion = NumberField(parent, base + "dispersion");
  fixDispersion = FixBox(parent, base + "fix_dispersion");
  QWidget* cells[] = {number_, intensity, fixIntensity, lifetime, fixLifetime, kind, dispersion, fixDispersion};
  for (int c = 0; c < 8; ++c) grid->addWidget(cells[c], gridRow, c, c == 0 ? Qt::AlignRight : Qt::Alignment());
  for (QLineEdit* f : {intensity, lifetime, dispersion}) QObject::connect(f, &QLineEdit::textEdited, changed);
  for (QCheckBox* b : {fixIntensity, fixLifetime, fixDispersion}) QObject::connect(b, &QCheckBox::clicked, changed);
  QObject::connect(kind, QOverload<int>::of(&QComboBox::activated), changed);
}

void ComponentRowWidgets::Show(const ComponentRow& row, const RowControls& c, const QString& readOnlyHint) {
  for (QWidget* w : std::initializer_list<QWidget*>{number_, intensity, fixIntensity, lifetime, fixLifetime, kind})
    w->setVisible(c.Shown);
  dispersion->setVisible(c.Shown && c.DispersionShown);
  fixDispersion->setVisible(c.Shown && c.DispersionShown);
  SetText(intensity, row.Intensity);
  SetText(lifetime, row.Lifetime);
  SetText(dispersion, row.Dispersion);
  SetChecked(fixIntensity, row.FixIntensity);
  SetChecked(fixLifetime, row.FixLifetime);
  SetChecked(fixDispersion, row.FixDispersion);
  if (kind->currentIndex() != (row.Dispersed ? 1 : 0)) kind->setCurrentIndex(row.Dispersed ? 1 : 0);
  SetEditable(intensity, c.IntensityEditable, readOnlyHint);
  fixIntensity->setEnabled(c.FixIntensityEnabled);
}

void ComponentRowWidgets::Read(ComponentRow& row) const {
  row.Intensity = ToStd(intensity->text());
  row.Lifetime = ToStd(lifetime->text());
  row.Dispersion = ToStd(dispersion->text());
  row.FixIntensity = fixIntensity->isChecked();
  row.FixLifetime = fixLifetime->isChecked();
  row.FixDispersion = fixDispersion->isChecked();
  row.Dispersed = kind->currentIndex() == 1;
}

void ValueFieldWidgets::Build(QWidget* parent, const QString& name, const std::function<void()>& changed,
                              const std::function<void()>& typed) {
  field = NumberField(parent, name);
  const qsizetype dot = name.lastIndexOf('.');
  fix = FixBox(parent, name.left(dot + 1) + "fix_" + name.mid(dot + 1));
  fix->setText("Fixed");
  QObject::connect(field, &QLineEdit::textEdited, [typed, changed] {
    if (typed) typed();
    changed();
  });
  QObject::connect(fix, &QCheckBox::clicked, changed);
}

void ValueFieldWidgets::Show(const ValueField& value, bool editable, bool fixEnabled, const QString& hint) {
  SetText(field, value.Text);
  SetChecked(fix, value.Fixed);
  SetEditable(field, editable, hint);
  fix->setEnabled(fixEnabled);
}

void ValueFieldWidgets::Read(ValueField& value) const {
  value.Text = ToStd(field->text());
  value.Fixed = fix->isChecked();
}

void ValueFieldWidgets::SetVisible(bool shown) {
  field->setVisible(shown);
  fix->setVisible(shown);
}

std::vector<QLabel*> AddComponentHeadings(QGridLayout* grid, QWidget* parent, const QString& intensity) {
  const char* headings[] = {"", "%", "fixed", "LIFETIME\nns", "fixed", "Comp.\nDiscr/Cont", "DISPERSION\nns", "fixed"};
  std::vector<QLabel*> dispersion;
  for (int c = 1; c < 8; ++c) {
    auto* label = new QLabel(c == 1 ? intensity + "\n%" : QString(headings[c]), parent);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, c);
    if (c >= 6) dispersion.push_back(label);
  }
  for (int c : {1, 3, 6}) grid->setColumnMinimumWidth(c, NumberFieldWidth(parent));
  grid->setColumnStretch(8, 1);
  return dispersion;
}

}  // namespace vor::ui
