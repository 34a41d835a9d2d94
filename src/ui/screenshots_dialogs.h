#pragma once
// Pictures of the editing windows, each built in a typical state over sample
// data of known content and saved as DIR/<name>.png at its default size; for
// `vor-gui --screenshot DIR`. Each function gives the path written, or an empty
// text when the picture could not be saved. They need a QApplication.

#include <QString>
#include <QStringList>

namespace vor::ui {

QString ShotEditorSample(const QString& dir);      // editor-sample.png
QString ShotEditorSource(const QString& dir);      // editor-source.png
QString ShotEditorResolution(const QString& dir);  // editor-resolution.png
QString ShotEditorZero(const QString& dir);        // editor-zero.png
QString ShotEditorEtla(const QString& dir);        // editor-etla.png
QString ShotEditorRefusal(const QString& dir);     // editor-refusal.png
QString ShotSelect(const QString& dir);            // select.png
QString ShotSplit(const QString& dir);             // split.png
QString ShotComplex(const QString& dir);           // complex.png
QString ShotViewer(const QString& dir);            // viewer.png
QString ShotRange(const QString& dir);             // range.png
QString ShotSeriesSettings(const QString& dir);    // series-settings.png
QString ShotSeriesResults(const QString& dir);     // series-results.png

// Every picture above, in that order; the paths written (empty where one failed).
QStringList ShotDialogs(const QString& dir);

}  // namespace vor::ui
