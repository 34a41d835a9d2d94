#pragma once
// Help and example pages in a text view: an RTF page, read by the program's own
// reader (io/rtf.h), put into a QTextDocument, and a document printed into a
// fixed rectangle of the page.

#include <QRectF>
#include <QString>

#include "io/rtf.h"

class QPainter;
class QPrinter;
class QTextDocument;

namespace vor::ui {

// Replaces the document's content with the page: paragraphs with their
// alignment, indents and spacing, character formats, tables, and at the end, in
// red, the reader's note when the page could not be read to its end.
void FillDocument(QTextDocument& doc, const RtfDocument& page);

// Reads the RTF file at `path` into the document. Gives the file error (the
// document is left empty) or an empty text; `note` receives the reader's note
// about a broken page.
QString LoadRtfPage(QTextDocument& doc, const QString& path, QString* note = nullptr);

// Prints the document on an open painter of the printer into `inches` (a
// rectangle of the printable area, in inches), page after page. Gives the pages.
int PrintDocument(QPainter& painter, QPrinter& printer, const QTextDocument& doc, const QRectF& inches);

}  // namespace vor::ui
