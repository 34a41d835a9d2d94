#pragma once
// The parameter editor ("Editor of the PALS parameters", objectName
// "ParameterEditor"): the working record on four pages, Sample (or the ETLA
// panel when the model is ETLA), Source, Resolution and Zero of Scale &
// Background, over the editor model (ShowEditor, the live rules, AcceptEditor).
//
//   EditorEnvironment env{ws.CurrentModel, ws.Summary, ws.HasPrevious, tails};
//   ParameterEditor editor(ws.Working, env, ws.Spectrum.Counts, prompts, parent);
//   if (editor.Run()) { tails = editor.Tails(); ... start the calculation ... }
//
// The constructor shows the record (ShowEditor changes it where the editor
// does on opening). Run returns true once OK accepted the input: the record
// then holds the edited set, intensities normalised (an ETLA set in the
// internal form the calculation takes, as AcceptEditor leaves it). A refused OK keeps the
// window open with the offending field focused and the model's message shown;
// Cancel returns false. Every box and nested window (the component windows,
// the complex component) goes through `prompts`. HelpRequested names the help
// page of the page shown, or of the complex window.

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

#include "params/editor.h"
#include "ui/component_row.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace vor::ui {

class EtlaPage;
class Prompts;
class SpectrumChart;

class ParameterEditor : public QDialog {
  Q_OBJECT

 public:
  ParameterEditor(TParamRecord& record, const EditorEnvironment& env, const VecType& counts, Prompts& prompts,
                  QWidget* parent = nullptr);
  ~ParameterEditor() override;

  bool Run();
  // The fit's tail flags as the accepted input sets them.
  const TailSwitches& Tails() const { return tails_; }

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void HelpRequested(const QString& page);

 private:
  QWidget* BuildSamplePage();
  QWidget* BuildSourcePage();
  QWidget* BuildResolutionPage();
  QWidget* BuildZeroPage();

  // Widgets -> state, the live rules, state -> widgets.
  void Edited();
  void Apply();
  void ReadAll();
  void Refresh();
  void RefreshChart();

  void RunComponentOperation(const ComponentOperationText& op);
  void OpenComplex(const std::string& focus = {});
  void ShowRefusal(const EditorOutcome& o, bool asked);
  void ShowPage(EditorPage page);

  TParamRecord& record_;
  const VecType& counts_;
  Prompts& prompts_;
  EditorState s_;
  TrappingFormulas formulas_;
  TailSwitches tails_;
  SpectrumSummary summary_;
  bool updating_ = false;
  bool zeroView_ = true;  // the chart shows the zero marker, not the background line
  QMetaObject::Connection focusWatch_;

  QTabWidget* pages_ = nullptr;
  QPushButton* ok_ = nullptr;

  // Sample page.
  EtlaPage* etla_ = nullptr;
  QSpinBox* sampleCount_ = nullptr;
  QToolButton *del_ = nullptr, *split_ = nullptr, *join_ = nullptr, *sort_ = nullptr, *move_ = nullptr;
  QWidget* complexChoice_ = nullptr;
  QButtonGroup* complexGroup_ = nullptr;
  std::vector<ComponentRowWidgets> sample_;
  std::vector<QLabel*> dispersionHeadings_;
  QLabel* complexLabel_ = nullptr;
  ValueFieldWidgets complexContribution_;
  QPushButton* complexButton_ = nullptr;
  std::array<QLabel*, 3> modelLabels_{};
  std::array<ValueFieldWidgets, 3> modelFields_;

  // Source page.
  ValueFieldWidgets sourceContribution_;
  QSpinBox* sourceCount_ = nullptr;
  struct SourceRowWidgets {
    QLabel* Number = nullptr;
    ValueFieldWidgets Intensity, Lifetime;
  };
  std::vector<SourceRowWidgets> source_;

  // Resolution page.
  QSpinBox* esgCount_ = nullptr;
  QButtonGroup* resolFrom_ = nullptr;
  struct EsgRowWidgets {
    QLabel* Number = nullptr;
    ValueFieldWidgets Fraction, Shift, Fwhm, TauLeft, TauRight;
    QCheckBox* LeftOn = nullptr;
    QCheckBox* RightOn = nullptr;
  };
  std::vector<EsgRowWidgets> esg_;

  // Zero page.
  SpectrumChart* chart_ = nullptr;
  QSlider* zeroSlider_ = nullptr;
  QSlider* backgrSlider_ = nullptr;
  ValueFieldWidgets zero_, background_, distortion_;
  QButtonGroup* zeroFrom_ = nullptr;
  QButtonGroup* backgrFrom_ = nullptr;
};

}  // namespace vor::ui
