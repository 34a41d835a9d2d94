#include "ui/dialog_parts.h"

#include <QTableWidgetItem>
#include <QToolButton>

#include "base/text.h"
#include "params/edit_fields.h"

namespace vor::ui {

QString ToQt(std::string_view bytes) { return QString::fromStdString(DisplayText(bytes)); }

std::string ToStd(const QString& text) { return text.toStdString(); }

QToolButton* MakeHelpButton(QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName("help");
  b->setText("?");
  b->setToolTip("Help");
  return b;
}

QTableWidgetItem* MakeCell(const std::string& text) {
  const QString shown = ToQt(text).trimmed();
  auto* item = new QTableWidgetItem(shown);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  const bool number = ParseNumber(text).has_value();
  item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  return item;
}

}  // namespace vor::ui
