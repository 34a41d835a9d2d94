#pragma once
// For the chart tests: whether a chart view shows a text (an axis label, a
// title) on screen, as the user would read it.

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QString>

namespace vor::ui::test {

// True when `view` draws `text` whole and visible: an axis label that does not
// fit is hidden or elided to "...".
inline bool ShowsText(const QGraphicsView* view, const QString& text) {
  for (const QGraphicsItem* item : view->scene()->items()) {
    const auto* t = dynamic_cast<const QGraphicsTextItem*>(item);
    if (t && t->isVisible() && t->toPlainText() == text) return true;
  }
  return false;
}

}  // namespace vor::ui::test
