#pragma once
// The range window ("Select active range of the input spectrum ", objectName
// "RangeWindow"): the spectrum just read as points on a logarithmic count axis,
// the active range red and the rest grey, two scroll bars with their fields, a
// left click on a point proposing the left limit, a right click the right one,
// a double click on the chart for OK.
//
//   const PendingSpectrum read = ReadSpectrumForRange(ws, path);
//   RangeWindow window(ws, read, prompts, parent);
//   if (window.Run()) AcceptSpectrumRange(ws, read, window.Range());
//
// The window starts from StartRange(ws, n) and keeps the rules of
// RangeSelection; it changes nothing in the workspace.

#include <QDialog>

#include <memory>

#include "io/range_selection.h"

class QLineEdit;
class QScrollBar;

namespace vor::ui {

class Prompts;
class SpectrumChart;

class RangeWindow : public QDialog {
  Q_OBJECT

 public:
  RangeWindow(const Workspace& ws, const PendingSpectrum& read, Prompts& prompts, QWidget* parent = nullptr);
  ~RangeWindow() override;

  // True when closed with OK.
  bool Run();
  ChannelRange Range() const { return sel_.Range(); }

 signals:
  void HelpRequested(const QString& page);

 protected:
  // A double click on the window's background closes it without OK.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  struct Side {
    QScrollBar* Bar = nullptr;
    QLineEdit* Field = nullptr;
  };
  void Typed(bool left, const QString& text);
  void Settle(bool left);
  void Clicked(int channel, Qt::MouseButton button);
  void Show(const QLineEdit* typedIn = nullptr);

  Prompts& prompts_;
  RangeSelection sel_;
  Side left_, right_;
  SpectrumChart* chart_ = nullptr;
};

}  // namespace vor::ui
