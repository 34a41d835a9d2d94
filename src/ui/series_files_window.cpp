/*
 * A dialog for choosing the files of a series and their order. The choice itself lives in files_;
 * the widgets only mirror it. Selecting files or changing the sort order first updates files_ and
 * then calls Show, which redraws everything from it, including which controls are enabled.
 */
#include "ui/series_files_window.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/text.h"
#include "ui/dialog_parts.h"
#include "ui/prompts.h"

namespace vor::ui {

SeriesFilesWindow::SeriesFilesWindow(SeriesFileChoice& files, Prompts& prompts, QString dataFolder, QString filter,
                                     QWidget* parent)
    : QDialog(parent),
      files_(files),
      prompts_(prompts),
      dataFolder_(std::move(dataFolder)),
      filter_(std::move(filter)) {
  setObjectName("SeriesFiles");
  setWindowTitle("Series of Spectra");
  auto* layout = new QGridLayout(this);

  layout->addWidget(new QLabel("Primary file", this), 0, 0);
  primary_ = new QLineEdit(this);
  primary_->setObjectName("primary");
  primary_->setReadOnly(true);
  layout->addWidget(primary_, 1, 0);

  layout->addWidget(new QLabel("Series of Files", this), 2, 0);
  list_ = new QListWidget(this);
  list_->setObjectName("files");
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Spans rows 3 to 5, beside the sort box, the help button and the stretching row below them.
  layout->addWidget(list_, 3, 0, 3, 1);

  auto* select = new QPushButton("Select Files", this);
  select->setObjectName("selectFiles");
  select->setToolTip(kSelectFilesHint);
  connect(select, &QPushButton::clicked, this, &SeriesFilesWindow::SelectFiles);
  layout->addWidget(select, 1, 1);

  sort_ = new QGroupBox(" Sort", this);
  auto* sortRows = new QVBoxLayout(sort_);
  ascending_ = new QRadioButton("a...z", sort_);
  ascending_->setObjectName("ascending");
  descending_ = new QRadioButton("z...a", sort_);
  descending_->setObjectName("descending");
  sortRows->addWidget(ascending_);
  sortRows->addWidget(descending_);
  // One connection serves both directions: the two buttons exclude each other, so choosing "z...a"
  // switches "a...z" off and arrives here as false.
  connect(ascending_, &QRadioButton::toggled, this, [this](bool on) {
    files_.SetAscending(on);
    Show();
  });
  layout->addWidget(sort_, 3, 1);

  auto* help = MakeHelpButton(this);
  connect(help, &QToolButton::clicked, this, [this] { emit HelpRequested(kSeriesFilesHelpPage); });
  layout->addWidget(help, 4, 1, Qt::AlignLeft | Qt::AlignTop);

  QDialogButtonBox* buttons = MakeOkCancel(this, true, "Ok");
  // Found by the object name "ok"; Show uses the pointer unchecked, so it must be set before the
  // first call.
  ok_ = buttons->findChild<QPushButton*>("ok");
  layout->addWidget(buttons, 6, 0, 1, 2);
  layout->setColumnStretch(0, 1);
  // Extra height goes to row 5, so the list grows while the sort box and the help button keep
  // their places.
  layout->setRowStretch(5, 1);
  resize(520, 380);
  // Comes last because Show touches the list, the primary field, both radio buttons, the sort box
  // and the OK button.
  Show();
}

// Signals a step before the file box opens and a second one only when files were chosen, so a
// cancelled box gives one signal.
void SeriesFilesWindow::SelectFiles() {
  emit SelectFilesStep();
  // Only the display is emptied while the box is open; files_ is untouched until Select.
  primary_->clear();
  list_->clear();
  QStringList chosen =
      prompts_.OpenFileNames(this, FileRequest{kFileSelectBoxCaption, dataFolder_, {}, filter_, {}, true});
  std::vector<std::string> paths;
  for (const QString& p : chosen) paths.push_back(p.toStdString());
  // Called for an empty answer too; Show then displays whatever files_ holds.
  files_.Select(std::move(paths));
  Show();
  if (!chosen.isEmpty()) emit SelectFilesStep();
}

void SeriesFilesWindow::Show() {
  list_->clear();
  for (const std::string& name : files_.Names()) list_->addItem(ToQt(name));
  primary_->setText(ToQt(FileNamePart(files_.Primary())));
  {
    // setChecked would otherwise fire the toggled handler, which sets the order and calls Show
    // again from inside Show.
    const QSignalBlocker block(ascending_);
    ascending_->setChecked(files_.Ascending());
    descending_->setChecked(!files_.Ascending());
  }
  // Without a selection there is nothing to sort or accept, so both are disabled.
  sort_->setEnabled(files_.HasSelection());
  ok_->setEnabled(files_.HasSelection());
}

}  // namespace vor::ui
