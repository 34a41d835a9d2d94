#pragma once
// One component row as the sample grid and the complex-component window show
// it: intensity (or fraction) with its fixed box, lifetime with its fixed box,
// the Discr/Cont switch and the dispersion with its fixed box. Each field's
// objectName is the field name the editor's refusals use ("sample[2].lifetime"),
// so a refusal can focus it.

#include <QString>

#include <functional>
#include <vector>

#include "params/editor.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace vor::ui {

class ComponentRowWidgets {
 public:
  // Places row k in `grid` at `gridRow`; `group` and `intensityName` make the
  // field names (group "sample" gives "sample[k].intensity"); `changed` runs
  // after every edit the user makes.
  void Build(QGridLayout* grid, int gridRow, int k, const QString& group, const QString& intensityName,
             QWidget* parent, const std::function<void()>& changed);

  // The row's texts and boxes from the state, shown as `controls` says; a
  // read-only intensity tells why in `readOnlyHint`.
  void Show(const ComponentRow& row, const RowControls& controls, const QString& readOnlyHint);
  void Read(ComponentRow& row) const;

  QLineEdit* Intensity = nullptr;
  QCheckBox* FixIntensity = nullptr;
  QLineEdit* Lifetime = nullptr;
  QCheckBox* FixLifetime = nullptr;
  QComboBox* Kind = nullptr;
  QLineEdit* Dispersion = nullptr;
  QCheckBox* FixDispersion = nullptr;

 private:
  QLabel* number_ = nullptr;
};

// A value field with its fixed box; the field's objectName is `name`, the box's
// "fix_" + its last part. `typed`, when given, runs before `changed` when the
// user types in the field.
class ValueFieldWidgets {
 public:
  void Build(QWidget* parent, const QString& name, const std::function<void()>& changed,
             const std::function<void()>& typed = {});
  void Show(const ValueField& value, bool editable = true, bool fixEnabled = true, const QString& hint = {});
  void Read(ValueField& value) const;
  void SetVisible(bool shown);

  QLineEdit* Field = nullptr;
  QCheckBox* Fix = nullptr;
};

// The field at `column` of a grid row and its box at the next one, the box
// without its text: the column heading names it.
void PlaceInGrid(QGridLayout* grid, int row, int column, ValueFieldWidgets& w);

// The two-line headings of a component grid in row 0 of `grid`, from column 1
// on; gives the labels of the dispersion columns, which are hidden while no row
// is dispersed.
std::vector<QLabel*> AddComponentHeadings(QGridLayout* grid, QWidget* parent, const QString& intensity);

// The width of a number field, which a grid column keeps while its rows are hidden.
int NumberFieldWidth(const QWidget* parent);

// Sets a field's text only when it differs, so typing keeps its cursor.
void SetText(QLineEdit* field, const std::string& text);
void SetChecked(QCheckBox* box, bool on);

// A read-only field is grey; `hint` is its tool tip while read-only.
void SetEditable(QLineEdit* field, bool editable, const QString& hint = {});

}  // namespace vor::ui
