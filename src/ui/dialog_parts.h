#pragma once
// Small pieces the editing windows share: texts between the core's UTF-8 and
// Qt, the help button, grid cells with their numbers aligned.

#include <QString>

#include <string>
#include <string_view>

class QDialog;
class QDialogButtonBox;
class QTableWidgetItem;
class QToolButton;
class QWidget;

namespace vor::ui {

// Stored bytes as Qt text (UTF-8, or Windows-1252 for an 8-bit base).
QString ToQt(std::string_view bytes);
// The same for a text only shown (never a path to open): control characters
// from a base, a spectrum or a parameter file as \xNN, so that a line break in
// a title does not break the line it stands in.
QString ToQtShown(std::string_view bytes);
std::string ToStd(const QString& text);

// The "?" button of a window's help page.
QToolButton* MakeHelpButton(QWidget* parent);

// The OK button (objectName "ok", the default) and, unless `cancel` is false,
// "Cancel" ("cancel"), closing `d` as accepted or rejected.
QDialogButtonBox* MakeOkCancel(QDialog* d, bool cancel = true, const QString& okText = "OK");

// A read-only grid cell; a number is right-aligned so its digits line up.
QTableWidgetItem* MakeCell(const std::string& text);

}  // namespace vor::ui
