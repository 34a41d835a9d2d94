/*
 * Runs one real fit of the PTFE example without windows and pictures what comes of it, then the
 * help, example and print windows. FitWithoutWindows leaves its curves and report in a scratch
 * folder and its record in the workspace; the plot window reads the curves file and the previous
 * record, the print window the report. When there are no examples or the fit fails, the four
 * pictures that need it are given as empty texts and the others are still made.
 */
#include "ui/screenshots_help.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <sstream>

#include "app/driver.h"
#include "app/terminal_host.h"
#include "app/worker.h"
#include "io/composite.h"
#include "io/report.h"
#include "io/spectrum.h"
#include "json/params_file.h"
#include "ui/example_window.h"
#include "ui/help_window.h"
#include "ui/chart_view.h"
#include "ui/plot_window.h"
#include "ui/table_window.h"
#include "ui/print_window.h"
#include "ui/printing.h"
#include "ui/prompts.h"
#include "ui/screenshot_parts.h"

namespace vor::ui {

namespace {

// The correction of the reference of example 1, for the PTFE spectrum.
constexpr const char* kPtfeStart = R"({"model": "none",
  "source": {"contribution": 12.1, "fix_contribution": true,
             "components": [{"lifetime": 0.379, "fix_lifetime": true},
                            {"intensity": 4.8, "fix_intensity": true, "lifetime": 1.66, "fix_lifetime": true}]},
  "resolution": {"from": "estimate", "components": [{"fwhm": 0.230, "fix_fwhm": true}]}})";

}  // namespace

// The examples are looked for beside the help folder: /opt/vor/help leads to /opt/vor/examples.
// The folder counts only if it holds walkthrough/PTFE.dat, the spectrum ShotResultWindows fits.
QString InstalledExamplesFolder() {
  const QString help = InstalledHelpFolder();
  if (help.isEmpty()) return {};
  const QString examples = QDir::cleanPath(help + "/../examples");
  return QFileInfo::exists(examples + "/walkthrough/PTFE.dat") ? examples : QString();
}

// Goes through the steps in order: new set, spectrum, start parameters, calculation, closing step.
// Each failure leaves early with its reason, and a std::exception from any step, such as malformed
// JSON, becomes the text returned.
std::string FitWithoutWindows(Workspace& ws, const std::string& spectrum, const std::string& tempFolder,
                              const std::string& paramsJson, bool automatic, FitCorrelation* correlation) {
  try {
    NewParameterSet(ws.Working, false);
    LoadSpectrumFile(ws, spectrum);
    const nlohmann::json doc = paramsJson.empty() ? nlohmann::json() : nlohmann::json::parse(paramsJson);
    FitStart start;
    // Points into doc, which therefore has to live as long as start is used. A null pointer stands
    // for no parameter text.
    start.Params = paramsJson.empty() ? nullptr : &doc;
    start.ParamsPath = "start";
    start.Auto = automatic;
    const ParamsFileResult accepted = AcceptFitStart(ws, start);
    if (!accepted.Outcome.Accepted) return "refused: " + RefusalText(accepted.Outcome);
    // Takes the host's output, so that nothing of the run is printed; the text is dropped on
    // return.
    std::ostringstream lines;
    TerminalHost host(lines, true);
    RunControl control;
    CalcJob job(ws, control, host, tempFolder);
    const CalcOutcome out = RunCalculation(job);
    if (out.End != CalcEnd::Finished) return "the fit did not finish: " + out.Message;
    // Written only after a finished fit; on any failure the caller's matrix stays as it was.
    if (correlation) *correlation = out.Correlation;
    // Reached only by a finished calculation. ShotResultWindows reads the fitted record from
    // ws.Previous after this.
    ThreadDone(ws, tempFolder);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

QStringList ShotResultWindows(const QString& dir) {
  QStringList written;
  QTemporaryDir scratch;
  // The ending "/" is needed, because file names are appended to this text directly, as for the
  // report below.
  const std::string temp = scratch.path().toStdString() + "/";
  SilentPrompts prompts;
  Printing printing;
  HelpPages pages;

  const QString examples = InstalledExamplesFolder();
  Workspace ws;
  FitCorrelation correlation;
  // An empty reason means success. Without an examples folder the && stops before the fit is
  // tried.
  const bool fitted =
      !examples.isEmpty() &&
      FitWithoutWindows(ws, (examples + "/walkthrough/PTFE.dat").toStdString(), temp, kPtfeStart, true, &correlation)
          .empty();
  if (fitted) {
    TFormPlot plot(prompts, printing, ws.Previous, QString::fromStdString(CompositeFilePath(temp)), dir);
    plot.resize(1100, 720);  // the picture at the window's own size, not the screen's
    plot.show();
    plot.Fill();
    written << Save(plot, dir, "plot.png");
    // Zoomed into the peak, the cursor's read-out under the panels.
    plot.show();
    // Lets the window take its layout before positions in the plot area are turned into view
    // positions.
    QApplication::processEvents();
    // Zooms threefold about a point 12 % across and 10 % down the plot area: in an area of 1000 x
    // 400 that is 120 right and 40 down from its corner. The point goes from chart to scene to
    // view coordinates, which ZoomBy is given.
    plot.View()->ZoomBy(3, plot.View()->mapFromScene(plot.Chart()->mapToScene(
                               plot.Chart()->plotArea().topLeft() + QPointF(plot.Chart()->plotArea().width() * 0.12,
                                                                            plot.Chart()->plotArea().height() * 0.1))));
    // Worked out after the zoom, so that it refers to the plot area as it is now.
    const QPointF peak = plot.Chart()->plotArea().topLeft() + QPointF(plot.Chart()->plotArea().width() * 0.3, 40);
    // A made-up mouse move without buttons. It goes to the viewport, where a graphics view
    // receives its mouse events, and sendEvent handles it before returning, so the picture can
    // show its effect.
    QMouseEvent move(QEvent::MouseMove, QPointF(plot.View()->mapFromScene(plot.Chart()->mapToScene(peak))),
                     QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot.View()->viewport(), &move);
    written << Save(plot, dir, "plot-zoomed.png");
    // Undoes the zoom, so that the title picture starts from the whole plot. Both actions are
    // found by object name and used unchecked.
    plot.findChild<QAction*>("zoomReset")->trigger();
    plot.findChild<QAction*>("titleChange")->trigger();
    written << Save(plot, dir, "plot-title.png");
    std::unique_ptr<TableWindow> table = MakeCorrelationWindow(prompts, correlation, dir);
    written << Save(*table, dir, "correlation.png");
  } else {
    // One empty text for each of the four pictures above, so the later ones keep their places in
    // the list.
    written << QString() << QString() << QString() << QString();
  }

  for (const auto& [page, name] :
       {std::pair{"Menu.rtf", "help-menu.png"}, std::pair{"Theory.rtf", "help-theory.png"}}) {
    // A new window for each page, so nothing carries over from the one before.
    TFormHelp help(prompts, printing);
    help.Load(QString::fromStdString(pages.Path(page)));
    written << Save(help, dir, name);
  }

  ExampleWindows windows(prompts, pages);
  for (int k = 1; k <= 3; ++k) {
    // A reference: the windows belong to ExampleWindows and stay after the loop step, so each is
    // hidden before the next is shown.
    TFormExample& w = windows.Window(k);
    w.Start();
    w.showNormal();  // the picture at the window's own size, not the screen's
    w.resize(560, 640);
    written << Save(w, dir, QString("example-%1.png").arg(k));
    w.hide();
  }

  // Made with or without a fit; the title is whatever ws.Previous then holds.
  TFormPrint print(prompts, printing);
  print.SetJob("Printing:  " + QString::fromStdString(ws.Previous.SpectrumTitle.text()),
               QString::fromStdString(temp + kReportFileName));
  written << Save(print, dir, "print.png");
  return written;
}

}  // namespace vor::ui
