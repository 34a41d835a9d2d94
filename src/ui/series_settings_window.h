#pragma once
// The series settings window (objectName "SeriesSettings"): one grid row per
// parameter with its Value, Fixed and Global cells, the explanation panel and
// the "add exp. spectra" box, over a SeriesSettings already shown for the
// record.
//
//   settings.Show(record);                 // the series request does this
//   SeriesSettingsWindow window(settings, record, prompts, parent);
//   window.Run();                          // on the window thread
//
// Run returns once OK has stored every row into `record` and set the Global
// flags in `settings` (SeriesSettings::Ok). A value that is not a number is
// reported and keeps the window open. Closing the window by its frame or Esc
// presses OK too: the series goes on from the settings either way, and the
// flags must come from this grid, not from an earlier series.

#include <QDialog>

#include "series/series_settings.h"

class QCheckBox;
class QFrame;
class QTableWidget;

namespace vor::ui {

class Prompts;

inline constexpr const char* kSeriesSettingsCaption = "Series parameter settings";

class SeriesSettingsWindow : public QDialog {
  Q_OBJECT

 public:
  SeriesSettingsWindow(SeriesSettings& settings, TParamRecord& record, Prompts& prompts,
                       QWidget* parent = nullptr);

  void Run();

  void accept() override;
  void reject() override;

 private:
  void Fill();
  void ShowChoices();
  void Pressed(int row, int column);

  SeriesSettings& settings_;
  TParamRecord& record_;
  Prompts& prompts_;
  QTableWidget* grid_ = nullptr;
  QCheckBox* addSpectra_ = nullptr;
  QFrame* explanation_ = nullptr;
};

}  // namespace vor::ui
