// vor-gui: the window program's entry point. It claims one of the four copies'
// folders and configuration in "My Vor_92" of the user's documents folder, shows
// the main window, and cleans its temporary folder at the end.
//
//   vor-gui [BASE.PDB...]      the program; each base named is opened, the last one stays active
//   vor-gui --screenshot DIR   pictures of its windows as DIR/*.png, then exits
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <iostream>

#include "app/main_commands.h"
#include "io/config.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/screenshots.h"
#include "ui/window_dialogs.h"

namespace {

// A signal handler may only write to a file descriptor; the event loop reads
// the other end. This one pipe is the process's, as the signals are.
int signalPipe[2] = {-1, -1};
int endingSignal = 0;  // read and written on the window thread only

extern "C" void OnEndingSignal(int signal) {
  const auto byte = static_cast<unsigned char>(signal);
  (void)!::write(signalPipe[1], &byte, 1);
}

// SIGTERM (a logout, a shutdown) and SIGHUP (the terminal closed) end the
// event loop with 128 + the signal, so that the program still cleans its
// copy's folder on the way out instead of leaving the copy number taken.
void EndOnSignals(QObject* owner) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    unsigned char signal = 0;
    if (::read(signalPipe[0], &signal, 1) != 1) return;
    endingSignal = signal;
    QCoreApplication::exit(128 + signal);
  });
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndingSignal;
  for (const int signal : {SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vor");
  QApplication::setApplicationVersion(VOR_VERSION);
  QApplication::setWindowIcon(QIcon(":/vor/vor.svg"));
  QApplication::setDesktopFileName("org.vorpals.Vor");

  QCommandLineParser parser;
  parser.setApplicationDescription("Vor: fits of positron annihilation lifetime spectra");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption screenshot("screenshot", "Writes pictures of the windows into DIR and exits.", "DIR");
  parser.addOption(screenshot);
  parser.addPositionalArgument("files", "Parameters' Data Bases (*.PDB) to open; the last one becomes the active base.",
                               "[BASE.PDB...]");
  parser.process(app);
  if (parser.isSet(screenshot)) return vor::ui::WriteScreenshots(parser.value(screenshot));

  EndOnSignals(&app);
  vor::ui::WidgetPrompts prompts;
  vor::ui::WindowDialogs startDialogs(nullptr, prompts);
  const std::string documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  const auto copy = vor::StartProgramCopy(vor::BaseFolder(documents), QDir::currentPath().toStdString(), startDialogs,
                                          vor::ui::InstalledHelpFolder().toStdString());
  if (!copy) return 1;

  int status = 0;
  // A signal during the first start's folders window ends the program before
  // the main window opens.
  if (endingSignal != 0) {
    status = 128 + endingSignal;
  } else {
    vor::ui::TFormMenu window(*copy, prompts);
    window.showMaximized();
    for (const QString& base : parser.positionalArguments()) window.OpenNamedBase(base.toStdString());
    status = QApplication::exec();
  }
  try {
    vor::CleanTempFolder(copy->Claim.TempFolder);
  } catch (const std::exception& e) {
    std::cerr << "vor-gui: " << e.what() << '\n';
  }
  return status;
}
