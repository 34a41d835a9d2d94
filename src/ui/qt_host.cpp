#include "ui/qt_host.h"

#include <QCoreApplication>
#include <QThread>

namespace vor::ui {

template <class F>
bool QtCalcHost::OnWindowThread(F&& f) {
  if (detached_.load()) return false;
  if (QThread::currentThread() == context_.thread()) {
    f();
    return true;
  }
  bool ran = false;
  QMetaObject::invokeMethod(
      &context_,
      [&] {
        if (detached_.load()) return;
        f();
        ran = true;
      },
      Qt::BlockingQueuedConnection);
  return ran;
}

void QtCalcHost::PostLine(std::string_view text) {
  const QString line =
      QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(text.size(), kProgressLineLimit)));
  OnWindowThread([&] { side_.AppendLine(line); });
}

bool QtCalcHost::AddSpectraChecked() {
  bool checked = false;
  OnWindowThread([&] { checked = settings_ != nullptr && settings_->AddExpSpectra; });
  return checked;
}

std::string QtCalcHost::AskSumFileName() {
  std::string name;
  OnWindowThread([&] { name = side_.AskSumFileName().toStdString(); });
  // Never held across a call to the window: the window thread may be answering
  // another file's question meanwhile.
  std::lock_guard lock(mutex_);
  if (!name.empty()) sumName_ = std::move(name);
  return sumName_;
}

void QtCalcHost::SetSaveEnabled(bool enabled) {
  OnWindowThread([&] { side_.SetSaveEnabled(enabled); });
}

std::optional<std::string> QtCalcHost::ShowSettings(SeriesSettings& settings, TParamRecord& r) {
  std::optional<std::string> refusal;
  const bool shown = OnWindowThread([&] {
    settings_ = &settings;
    refusal = side_.ShowSeriesSettings(settings, r);
  });
  if (!shown) return std::string("the window was closed");
  return refusal;
}

void CalculationRunner::Start(Workspace& ws, const std::string& tempFolder, const Prepare& prepare, Ended ended) {
  if (worker_) return;
  ended_ = std::move(ended);
  host_ = std::make_unique<QtCalcHost>(context_, side_);
  request_ = std::make_unique<SeriesRequest>();
  job_ = std::make_unique<CalcJob>(ws, control_, *host_, tempFolder);
  prepare(*job_, *request_);
  QtCalcHost* host = host_.get();
  request_->ShowSettings = [host](SeriesSettings& s, TParamRecord& r) { return host->ShowSettings(s, r); };
  bodyEnded_.store(false);
  worker_ = std::make_unique<TCalculations>(*job_, [this](const CalcOutcome& outcome) {
    bodyEnded_.store(true);
    QMetaObject::invokeMethod(
        &context_, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
  });
}

void CalculationRunner::Finish(const CalcOutcome& outcome) {
  if (!worker_) return;  // abandoned
  worker_.reset();       // the body has returned; this only joins
  const std::string refusal = request_->Refusal;
  job_.reset();
  request_.reset();
  host_.reset();
  Ended ended = std::move(ended_);
  if (ended) ended(outcome, refusal);
}

void CalculationRunner::Abandon() {
  if (!worker_) return;
  // The end may already be queued and would run in the loop below: an
  // abandoned calculation reports nothing.
  ended_ = nullptr;
  host_->Detach();
  control_.RequestStop();
  control_.RequestCancel();
  // A call the worker is blocked in is queued to this thread: it must be let
  // run (it returns at once now) before the worker can end.
  while (!bodyEnded_.load()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  worker_.reset();
  job_.reset();
  request_.reset();
  host_.reset();
}

}  // namespace vor::ui
