/*
 * Lets the user edit the folders and data file patterns of a Configuration. The constructor copies
 * the values into the fields and leaves the configuration itself alone; Fields returns what the
 * fields hold, for the caller to apply. Browse fills one folder field through Prompts.
 */
#include "ui/folders_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/dialog_parts.h"
#include "ui/prompts.h"

namespace vor::ui {

FoldersWindow::FoldersWindow(const Configuration& config, bool cancelAllowed, Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  setObjectName("Folders");
  setWindowTitle(kFoldersCaption);
  auto* layout = new QGridLayout(this);
  const auto row = [&](int r, const char* label, const char* name, const std::string& folder) {
    // The labels line up at the left edge, whatever blanks their texts carry.
    layout->addWidget(new QLabel(QString(label).trimmed(), this), r, 0);
    auto* field = new QLineEdit(ToQt(folder), this);
    field->setObjectName(name);
    layout->addWidget(field, r, 1);
    auto* browse = new QPushButton("Browse", this);
    browse->setObjectName(QString(name) + "Browse");
    // `field` is captured by value: it is a local of `row`, gone long before the button is
    // pressed.
    connect(browse, &QPushButton::clicked, this, [this, field] { Browse(field); });
    layout->addWidget(browse, r, 2);
    return field;
  };
  data_ = row(0, "Data Folder", "dataFolder", config.DataFolder);
  result_ = row(1, " Result Folder ", "resultFolder", config.ResultFolder);
  help_ = row(2, " Help Folder ", "helpFolder", config.HelpFolder);

  layout->addWidget(new QLabel("Extensions of data files", this), 3, 0, 1, 3);
  patterns_ = new QPlainTextEdit(this);
  patterns_->setObjectName("patterns");
  QStringList lines;
  for (const std::string& p : config.Patterns) lines << ToQt(p);
  patterns_->setPlainText(lines.join('\n'));
  layout->addWidget(patterns_, 4, 0, 1, 2);

  auto* help = MakeHelpButton(this);
  connect(help, &QToolButton::clicked, this, [this] { emit HelpRequested(kFoldersHelpPage); });
  layout->addWidget(help, 4, 2, Qt::AlignLeft | Qt::AlignTop);

  layout->addWidget(MakeOkCancel(this, cancelAllowed), 5, 0, 1, 3);
  layout->setColumnStretch(1, 1);
  resize(620, 360);
}

// Folder texts are returned as they stand in the fields. Patterns are one per line, trimmed, and
// blank lines are left out, so "*.dat", "", " *.sim" gives two patterns.
FolderFields FoldersWindow::Fields() const {
  FolderFields f{ToStd(data_->text()), ToStd(result_->text()), ToStd(help_->text()), {}};
  for (const QString& line : patterns_->toPlainText().split('\n')) {
    if (!line.trimmed().isEmpty()) f.PatternLines.push_back(ToStd(line.trimmed()));
  }
  return f;
}

void FoldersWindow::Browse(QLineEdit* field) {
  const QString folder = prompts_.FolderName(this, kBrowseCaption, field->text());
  // An empty answer keeps the folder that the field had.
  if (folder.isEmpty()) return;
  // The folder part ends with the separator, as the folders are stored.
  QString path = QDir::cleanPath(folder);
  // cleanPath drops a closing separator, so "/data/spectra/" needs it put back; the root "/" keeps
  // its own and must not become "//".
  if (!path.endsWith('/')) path += '/';
  field->setText(path);
}

}  // namespace vor::ui
