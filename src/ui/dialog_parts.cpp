/*
 * Converts texts between stored bytes and Qt and makes the buttons and table cells that several
 * windows use. The widgets are owned by the parent passed in, while a cell belongs to nobody until
 * it is put into a table.
 */
#include "ui/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidgetItem>
#include <QToolButton>

#include "base/text.h"
#include "params/edit_fields.h"

namespace vor::ui {

QString ToQt(std::string_view bytes) { return QString::fromStdString(DisplayText(bytes)); }

// Decoding comes first, so the escaping works on the decoded text and not on the stored bytes.
QString ToQtShown(std::string_view bytes) { return QString::fromStdString(EscapeControls(DisplayText(bytes))); }

std::string ToStd(const QString& text) { return text.toStdString(); }

QToolButton* MakeHelpButton(QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName("help");
  b->setText("?");
  b->setToolTip("Help");
  return b;
}

QDialogButtonBox* MakeOkCancel(QDialog* d, bool cancel, const QString& okText) {
  auto* box = new QDialogButtonBox(d);
  QPushButton* ok = box->addButton(okText, QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  ok->setDefault(true);
  // accept and reject are virtual, so a dialog that overrides them, as ComplexComponentWindow
  // does, gets its own version called and can refuse to close.
  QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
  if (cancel) {
    QPushButton* c = box->addButton("Cancel", QDialogButtonBox::RejectRole);
    c->setObjectName("cancel");
    QObject::connect(c, &QPushButton::clicked, d, &QDialog::reject);
  }
  return box;
}

QTableWidgetItem* MakeCell(const std::string& text) {
  const QString shown = ToQtShown(text).trimmed();
  auto* item = new QTableWidgetItem(shown);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  // The test uses the text as passed in, not the trimmed and escaped one that is shown.
  const bool number = ParseNumber(text).has_value();
  item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  return item;
}

}  // namespace vor::ui
