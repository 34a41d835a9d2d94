#pragma once
// The windows of the editor's component operations.
//
// SelectComponents (objectName "SelectComponents"): one box per component row
// in the group "Select some Items", all cleared at first; the caption names the
// operation ("Delete Components", "Join Components", "Move to Source").
//   SelectComponents select(kJoinText.dialog, state.sample, prompts, parent);
//   if (select.Run()) JoinComponents(state.sample, select.Chosen());
//
// SplitComponentWindow ("Split a component", objectName "SplitComponent"): one
// radio button per row in the group "Select an Item", none chosen at first.
//   SplitComponentWindow split(state.sample, prompts, parent);
//   if (split.Run()) SplitComponent(state.sample, split.Row());
//
// ComplexComponentWindow ("The Complex Component", objectName
// "ComplexComponent"): edits the sub-components in `items` directly; OK closes
// only when CheckComplexDialog accepts them, Cancel puts back what they held
// when the window was shown.
//   ComplexComponentWindow complex(state.complex, prompts, parent);
//   complex.Run();                              // or Run("complex.items[2].lifetime")

#include <QDialog>

#include <string>
#include <vector>

#include "params/components.h"
#include "ui/component_row.h"
#include "ui/prompts.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QSpinBox;

namespace vor::ui {

class Prompts;

class SelectComponents : public QDialog {
  Q_OBJECT

 public:
  SelectComponents(const QString& caption, const SampleList& list, Prompts& prompts, QWidget* parent = nullptr);

  // True when closed with OK.
  bool Run();
  // The rows ticked, from 1.
  std::vector<int> Chosen() const;

 private:
  Prompts& prompts_;
  std::vector<QCheckBox*> boxes_;
};

class SplitComponentWindow : public QDialog {
  Q_OBJECT

 public:
  SplitComponentWindow(const SampleList& list, Prompts& prompts, QWidget* parent = nullptr);

  bool Run();
  // The row chosen, from 1; 0 when none.
  int Row() const;

 private:
  Prompts& prompts_;
  QButtonGroup* group_ = nullptr;
};

class ComplexComponentWindow : public QDialog {
  Q_OBJECT

 public:
  ComplexComponentWindow(ComplexDialog& items, Prompts& prompts, QWidget* parent = nullptr);

  // True when closed with OK; `focus` names a field to focus first (a refusal
  // of the editor's OK).
  bool Run(const std::string& focus = {});

  void accept() override;
  void reject() override;

 signals:
  void HelpRequested(const QString& page);

 private:
  void Edited();
  void Refresh();

  ComplexDialog& items_;
  ComplexDialog remembered_;
  Prompts& prompts_;
  QSpinBox* count_ = nullptr;
  std::vector<ComponentRowWidgets> rows_;
  std::vector<QLabel*> dispersionHeadings_;
  bool updating_ = false;
};

// Focuses the line edit of `parent` named `field` and selects its text; false
// when there is none.
bool FocusField(QWidget* parent, const std::string& field);

// Focuses the refused field of `o` and shows why: its text, or for a field
// that holds no number, the core's NotANumberMessage with what the field holds.
void ShowFieldRefusal(QWidget* parent, Prompts& prompts, const EditorOutcome& o, Tone tone);

}  // namespace vor::ui
