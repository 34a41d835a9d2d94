#pragma once
// The series file window ("Series of Spectra", objectName "SeriesFiles"): the
// primary file, the list of the series in its order, the a...z / z...a sort and
// "Select Files", over the SeriesFileChoice the main window keeps between series.
//
//   SeriesFilesWindow w(files, prompts, dataFolder, qtFilter, parent);
//   if (prompts.Run(w) == QDialog::Accepted) ... files.Files(), files.Primary() ...
//
// The choice changes as the user selects and sorts, whichever way the window closes.

#include <QDialog>
#include <QString>

#include "app/series_files.h"

class QLineEdit;
class QListWidget;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace vor::ui {

class Prompts;

inline constexpr const char* kSeriesFilesHelpPage = "SelSer.rtf";
inline constexpr const char* kSelectFilesHint = "Opens a SELECT FILE BOX ";
inline constexpr const char* kFileSelectBoxCaption = "FILE SELECT BOX";

class SeriesFilesWindow : public QDialog {
  Q_OBJECT

 public:
  SeriesFilesWindow(SeriesFileChoice& files, Prompts& prompts, QString dataFolder, QString filter,
                    QWidget* parent = nullptr);

  // "Select Files": the multiple selection dialog; a cancelled one keeps the selection.
  void SelectFiles();

 signals:
  void HelpRequested(const QString& page);
  // Before the file dialog of "Select Files" and after its list is shown.
  void SelectFilesStep();

 private:
  void Show();

  SeriesFileChoice& files_;
  Prompts& prompts_;
  QString dataFolder_;
  QString filter_;
  QLineEdit* primary_ = nullptr;
  QListWidget* list_ = nullptr;
  QGroupBox* sort_ = nullptr;
  QRadioButton* ascending_ = nullptr;
  QRadioButton* descending_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace vor::ui
