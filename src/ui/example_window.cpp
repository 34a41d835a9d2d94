/*
 * Shows the walkthrough pages in windows of their own and moves dialogs out of their way.
 * ExampleWindows picks a window by its number, 1 to 3; the page name comes from the walk or from
 * Examples, and ShowPage loads it. DialogPlacer watches the whole application for dialogs being
 * shown and uses PlaceBeside to shift those that would cover a visible walkthrough.
 */
#include "ui/example_window.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

#include "base/error.h"
#include "ui/help_window.h"
#include "ui/prompts.h"
#include "ui/rich_text.h"

namespace vor::ui {

namespace {

constexpr int kGap = 8;  // between a walkthrough and a dialog moved beside it

// The screen area of `w`, or of the primary screen before it is shown.
QRect ScreenArea(const QWidget& w) {
  const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
}

// Moves every dialog shown while a walkthrough is on the screen beside it.
class DialogPlacer : public QObject {
 public:
  explicit DialogPlacer(std::array<std::unique_ptr<TFormExample>, 3>& windows) : windows_(windows) {
    // Installed on the application, the filter sees the events of all its widgets, so no dialog
    // has to register itself.
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow()) return false;
    for (const auto& w : windows_) {
      if (!w->isVisible()) continue;
      const QRect screen = ScreenArea(*w);
      // A dialog not placed yet is centred over its window after this event;
      // placed here, it keeps the place.
      QRect where = dialog->frameGeometry();
      // Without WA_Moved the frame geometry says nothing yet about the final place, so the
      // centring is worked out here. The move below sets the attribute, so for a second visible
      // walkthrough the dialog's real frame is used.
      if (!dialog->testAttribute(Qt::WA_Moved)) {
        const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        where = QRect(QPoint(0, 0), dialog->size());
        where.moveCenter(over ? over->frameGeometry().center() : screen.center());
      }
      const QRect place = PlaceBeside(where, w->frameGeometry(), screen);
      if (place != where) dialog->move(place.topLeft());
    }
    // False lets the Show event go on to the dialog as usual.
    return false;
  }

 private:
  std::array<std::unique_ptr<TFormExample>, 3>& windows_;
};

}  // namespace

QRect ExamplePlace(const QRect& screen, int top) {
  const int width = std::min(560, screen.width() / 3);
  // At least 201 pixels of height remain, however low `top` is. The screen must be that high
  // itself, or the clamp's bounds would cross.
  top = std::clamp(top, screen.top(), screen.bottom() - 200);
  // QRect's right and bottom are the last pixels inside, hence the + 1. On a 1920 x 1080 screen at
  // 0,0 with top 40, the width is 560, the left edge 1919 - 560 + 1 = 1360 and the height 1040.
  return QRect(screen.right() - width + 1, top, width, screen.bottom() - top + 1);
}

QRect PlaceBeside(const QRect& dialog, const QRect& example, const QRect& screen) {
  if (!dialog.intersects(example)) return dialog;
  QRect moved = dialog;
  // An example at 1360 sends a dialog 600 wide to 1360 - 8 - 600 = 752. One 1400 wide would start
  // at -48, so it stops at the screen's left edge and still overlaps. The height on the screen
  // does not change.
  moved.moveLeft(std::max(screen.left(), example.left() - kGap - dialog.width()));
  return moved;
}

TFormExample::TFormExample(ExampleWalk& walk, Prompts& prompts, const HelpPages& pages, QWidget* owner)
    : QWidget(owner, Qt::Window),
      walk_(walk),
      prompts_(prompts),
      pages_(pages),
      text_(new QTextBrowser(this)),
      next_(new QPushButton("NEXT", this)) {
  setObjectName("ExampleWindow" + QString::number(walk.Example()));
  setWindowTitle(QString::fromStdString(ExampleCaption(walk.Example())));
  text_->setObjectName("page");
  text_->setReadOnly(true);
  // A click on a link must not replace the page that ShowPage loaded.
  text_->setOpenLinks(false);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette paper = text_->palette();
  paper.setColor(QPalette::Base, kExamplePaper);
  text_->setPalette(paper);
  next_->setObjectName("next");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(next_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(buttons);
  connect(next_, &QPushButton::clicked, this, &TFormExample::NextClicked);
  resize(520, 600);
}

void TFormExample::Start() {
  // An earlier run may have hidden the button at a step with HideNext.
  next_->show();
  if (!shownBefore_) {
    shownBefore_ = true;
    // Below the owner's menu and tool bar, which it must not hide.
    int top = ScreenArea(*this).top();
    if (const auto* owner = qobject_cast<const QMainWindow*>(parentWidget()); owner && owner->centralWidget())
      top = owner->centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    const QRect place = ExamplePlace(ScreenArea(*this), top);
    show();
    // The frame, known once shown, stays inside the place too.
    const QRect frame = frameGeometry(), inner = geometry();
    // setGeometry takes the area inside the frame: with a title bar 30 high, a place starting at
    // 40 gives an inner top of 70.
    setGeometry(place.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                               inner.right() - frame.right(), inner.bottom() - frame.bottom()));
  }
  show();
  raise();
  ShowPage(walk_.Start());
}

void TFormExample::ShowPage(const std::string& page) {
  shown_ = page;
  QString error;
  try {
    error = LoadRtfPage(*text_->document(), QString::fromStdString(pages_.Path(page)));
  } catch (const VorError& e) {
    // When the path cannot be had, nothing was loaded and the page before would still stand there.
    text_->clear();
    error = QString::fromStdString(e.what());
  }
  if (!error.isEmpty()) prompts_.Message(this, Tone::Error, error);
  text_->moveCursor(QTextCursor::Start);
  // Emitted after a failed load as well; `shown_` then names the page that was asked for.
  emit PageChanged(QString::fromStdString(page));
}

void TFormExample::NextClicked() {
  const std::optional<ExampleWalk::NextStep> step = walk_.Next();
  if (!step) return;
  if (step->NormalSize) showNormal();
  if (step->HideNext) next_->hide();
  ShowPage(step->Page);
}

ExampleWindows::ExampleWindows(Prompts& prompts, const HelpPages& pages, QWidget* owner) {
  // Each window keeps a reference to its walk in `examples_`, which is declared first and so
  // destroyed last. The windows are held here and are also children of `owner`, so this object
  // must go before the owner does.
  for (int k = 1; k <= 3; ++k)
    windows_[static_cast<std::size_t>(k - 1)] =
        std::make_unique<TFormExample>(examples_.Walk(k), prompts, pages, owner);
  placer_ = std::make_unique<DialogPlacer>(windows_);
}

// The placer goes first: it looks at the windows.
ExampleWindows::~ExampleWindows() { placer_.reset(); }

void ExampleWindows::CloseAll() {
  for (const auto& w : windows_) w->close();
}

void ExampleWindows::Start(int example) { Window(example).Start(); }

void ExampleWindows::Advance(int example) {
  // Without a page the window stays as it is.
  if (const std::optional<std::string> page = examples_.Advance(example)) Window(example).ShowPage(*page);
}

}  // namespace vor::ui
