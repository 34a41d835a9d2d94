#pragma once
// The small windows of a calculation request: a group of choices with OK and
// Cancel ("Source of Experimental Data ", "Model Parameters", "Select", "DATA BASE
// FOR RESULTS"), the channel width of a file that states none, and the question
// "Start calculations for series ?".
//
//   ChoiceWindow w(SpectrumSourceChoice(haveResults), parent);
//   if (prompts.Run(w) == QDialog::Accepted) use(w.Choice());
//
//   SeriesStartWindow q(parent, showPlot);   // showPlot empty: no " Show graphic" panel
//   prompts.Run(q);
//   if (q.Yes()) ...                          // closing answers by the choice shown

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace vor::ui {

struct ChoiceSpec {
  QString ObjectName;
  QString Caption;
  QString Group;  // the group's title; empty: none
  QStringList Items;
  int Preselected = 0;
  QList<int> Unavailable;
};

// "Crrrent Data" / "Open a file"; the current data only after a calculation.
ChoiceSpec SpectrumSourceChoice(bool currentAvailable);
// "Previous calculations" / "Parameter Data Base" / "New"; the previous set only after a calculation.
ChoiceSpec ParameterSourceChoice(bool previousAvailable);
// "Select": "Open" / "Create".
ChoiceSpec BaseActionChoice();
// "DATA BASE FOR RESULTS": the active base only when there is one.
ChoiceSpec SeriesBaseChoice(bool activeAvailable);

class ChoiceWindow : public QDialog {
  Q_OBJECT

 public:
  explicit ChoiceWindow(const ChoiceSpec& spec, QWidget* parent = nullptr);

  // The index of the item chosen (from 0).
  int Choice() const;
  // Chooses item `index`, as a click on it would.
  void Choose(int index);

 private:
  QButtonGroup* group_ = nullptr;
};

// The width of a channel of a spectrometer's file that states none: a field
// for ns per channel with OK and Cancel. The program's commands judge the text.
class ChannelWidthWindow : public QDialog {
  Q_OBJECT

 public:
  // `file` is the file's name, `format` its format ("Maestro .Spe").
  ChannelWidthWindow(const QString& file, const QString& format, QWidget* parent = nullptr);

  QString Width() const;
  void SetWidth(const QString& text);

 private:
  QLineEdit* width_ = nullptr;
};

inline constexpr const char* kSeriesStartQuestion = "Start calculations for series ?";

class SeriesStartWindow : public QDialog {
  Q_OBJECT

 public:
  // `showGraphic` opens the plot of the primary fit; without it the panel is hidden.
  explicit SeriesStartWindow(QWidget* parent = nullptr, std::function<void()> showGraphic = {});

  bool Yes() const;
  void SetYes(bool yes);

 private:
  QRadioButton* yes_ = nullptr;
  QRadioButton* no_ = nullptr;
};

}  // namespace vor::ui
