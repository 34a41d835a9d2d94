#include "ui/example_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "base/error.h"
#include "ui/help_window.h"
#include "ui/prompts.h"
#include "ui/rich_text.h"

namespace vor::ui {

TFormExample::TFormExample(ExampleWalk& walk, Prompts& prompts, const HelpPages& pages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      walk_(walk),
      prompts_(prompts),
      pages_(pages),
      text_(new QTextBrowser(this)),
      next_(new QPushButton("NEXT", this)) {
  setObjectName("ExampleWindow" + QString::number(walk.Example()));
  setWindowTitle(QString::fromStdString(ExampleCaption(walk.Example())));
  text_->setObjectName("page");
  text_->setReadOnly(true);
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
  next_->show();
  if (!shownBefore_) {
    shownBefore_ = true;
    showMaximized();
  } else {
    show();
  }
  raise();
  ShowPage(walk_.Start());
}

void TFormExample::ShowPage(const std::string& page) {
  shown_ = page;
  QString error;
  try {
    error = LoadRtfPage(*text_->document(), QString::fromStdString(pages_.Path(page)));
  } catch (const VorError& e) {
    text_->clear();
    error = QString::fromStdString(e.what());
  }
  if (!error.isEmpty()) prompts_.Message(this, Tone::Error, error);
  text_->moveCursor(QTextCursor::Start);
  emit PageChanged(QString::fromStdString(page));
}

void TFormExample::NextClicked() {
  const std::optional<ExampleWalk::NextStep> step = walk_.Next();
  if (!step) return;
  if (step->NormalSize) showNormal();
  if (step->HideNext) next_->hide();
  ShowPage(step->Page);
}

ExampleWindows::ExampleWindows(Prompts& prompts, const HelpPages& pages) {
  for (int k = 1; k <= 3; ++k)
    windows_[static_cast<std::size_t>(k - 1)] = std::make_unique<TFormExample>(examples_.Walk(k), prompts, pages);
}

ExampleWindows::~ExampleWindows() = default;

void ExampleWindows::Start(int example) { Window(example).Start(); }

void ExampleWindows::Advance(int example) {
  if (const std::optional<std::string> page = examples_.Advance(example)) Window(example).ShowPage(*page);
}

}  // namespace vor::ui
