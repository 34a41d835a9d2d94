/*
 * Turns a parsed RTF page into a QTextDocument and prints such a document page by page.
 * LoadRtfPage reads and parses the file, then FillDocument hands the page to a Filler, which walks
 * the paragraphs in order and writes them through one cursor. Runs of neighbouring table rows
 * become one table, and everything else becomes text blocks. Lengths go from twips to pixels of a
 * 96-dpi screen, and PrintDocument scales that same layout up to the printer's resolution.
 */
#include "ui/rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <memory>

#include "base/error.h"
#include "io/file_bytes.h"

namespace vor::ui {

namespace {

// Twips (1/1440 inch) in pixels of a 96-dpi screen.
qreal Px(int twips) { return twips / 15.0; }

// Holds references to the document and the page, so both must outlive it; FillDocument uses it for
// a single call. Fill, Runs and Table share cursor_, the place where the next content goes.
class Filler {
 public:
  Filler(QTextDocument& doc, const RtfDocument& page) : doc_(doc), page_(page), cursor_(&doc) {}

  void Fill() {
    doc_.clear();
    cursor_ = QTextCursor(&doc_);
    // A cleared document already has one empty block. The first paragraph uses it, and only later
    // ones insert a block; otherwise each page would start with a blank line.
    bool first = true;
    const auto& ps = page_.Paragraphs;
    for (std::size_t i = 0; i < ps.size();) {
      if (ps[i].IsRow()) {
        std::size_t end = i;
        while (end < ps.size() && ps[end].IsRow()) ++end;
        if (!first) cursor_.insertBlock();
        Table(i, end);
        // insertTable leaves the cursor in the first cell. Without this move the text after the
        // table would land inside it.
        cursor_.movePosition(QTextCursor::End);
        first = false;
        i = end;
        continue;
      }
      if (!first) cursor_.insertBlock();
      cursor_.setBlockFormat(BlockFormat(ps[i]));
      Runs(ps[i].Runs);
      first = false;
      ++i;
    }
    if (!page_.Stopped.empty()) {
      if (!first) cursor_.insertBlock();
      QTextCharFormat note;
      note.setForeground(Qt::red);
      note.setFontItalic(true);
      cursor_.insertText(QString::fromStdString(page_.Stopped), note);
    }
  }

 private:
  QTextBlockFormat BlockFormat(const RtfParagraph& p) const {
    QTextBlockFormat b;
    switch (p.Align) {
      case RtfAlign::Left: b.setAlignment(Qt::AlignLeft); break;
      case RtfAlign::Center: b.setAlignment(Qt::AlignHCenter); break;
      case RtfAlign::Right: b.setAlignment(Qt::AlignRight); break;
      case RtfAlign::Justify: b.setAlignment(Qt::AlignJustify); break;
    }
    b.setLeftMargin(Px(p.LeftIndent));
    // A negative value pulls the first line out to the left: a left indent of 360 twips with a
    // first indent of -360 gives a margin of 24 pixels and a text indent of -24.
    b.setTextIndent(Px(p.FirstIndent));
    b.setTopMargin(Px(p.SpaceBefore));
    b.setBottomMargin(Px(p.SpaceAfter));
    // A hanging indent (a bullet or a number before a tab) has its tab stop at
    // the indent, as word processors set it.
    if (p.FirstIndent < 0) b.setTabPositions({QTextOption::Tab(Px(-p.FirstIndent), QTextOption::LeftTab)});
    return b;
  }

  QTextCharFormat CharFormat(const RtfFormat& f) const {
    QTextCharFormat c;
    c.setFontWeight(f.Bold ? QFont::Bold : QFont::Normal);
    c.setFontItalic(f.Italic);
    c.setFontUnderline(f.Underline);
    c.setFontStrikeOut(f.Strike);
    // RTF sizes are in half points: 24 gives 12 pt, and 21 gives 10.5 pt.
    c.setFontPointSize(f.HalfPoints / 2.0);
    if (f.Vertical == RtfVertical::Super) c.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (f.Vertical == RtfVertical::Sub) c.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // Index 0, an index outside the colour table and an automatic colour all leave the foreground
    // unset, so the view's own text colour applies. Testing for > 0 first keeps a negative index
    // from becoming a huge unsigned one.
    if (f.Color > 0 && static_cast<std::size_t>(f.Color) < page_.Colors.size()) {
      const RtfColor& col = page_.Colors[static_cast<std::size_t>(f.Color)];
      if (!col.Automatic) c.setForeground(QColor(col.Red, col.Green, col.Blue));
    }
    const auto font = page_.Fonts.find(f.Font);
    if (font != page_.Fonts.end()) {
      QStringList families{QString::fromStdString(font->second.Name)};
      if (font->second.Family == RtfFontFamily::Modern) {
        // A fixed-pitch page font must stay fixed pitch where it is not installed.
        QFont named(families.front());
        // QFontInfo describes the font really found, not the one asked for. If that is
        // proportional, the system's fixed font goes in front of the named one.
        if (!QFontInfo(named).fixedPitch())
          families.prepend(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
      }
      c.setFontFamilies(families);
    }
    return c;
  }

  void Runs(const std::vector<RtfRun>& runs) {
    for (const RtfRun& r : runs) {
      QString text = QString::fromStdString(r.Text);
      // A plain newline would make insertText start a new block. The line separator breaks the
      // line inside the same paragraph.
      text.replace('\n', QChar::LineSeparator);
      cursor_.insertText(text, CharFormat(r.Format));
    }
  }

  void Table(std::size_t first, std::size_t end) {
    // Rows may differ in length: the widest sets the columns, and shorter rows leave their last
    // cells empty. Starting from 1 keeps a table of empty rows valid.
    int columns = 1;
    for (std::size_t i = first; i < end; ++i)
      columns = std::max(columns, static_cast<int>(page_.Paragraphs[i].Cells.size()));
    QTextTableFormat tf;
    tf.setCellPadding(3);
    tf.setCellSpacing(0);
    tf.setBorder(1);
    tf.setBorderBrush(QColor(160, 160, 160));
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderCollapse(true);
    tf.setTopMargin(4);
    tf.setBottomMargin(8);
    tf.setLeftMargin(Px(page_.Paragraphs[first].LeftIndent));
    QTextTable* table = cursor_.insertTable(static_cast<int>(end - first), columns, tf);
    for (std::size_t i = first; i < end; ++i) {
      const auto& cells = page_.Paragraphs[i].Cells;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        QTextCursor cell = table->cellAt(static_cast<int>(i - first), static_cast<int>(c)).firstCursorPosition();
        for (const RtfRun& r : cells[c]) {
          // A paragraph inside a cell is a new block of the cell.
          const QStringList parts = QString::fromStdString(r.Text).split('\n');
          // "a\nb" gives two parts with a new block before the second; text without a newline
          // gives one part and no new block.
          for (qsizetype k = 0; k < parts.size(); ++k) {
            if (k) cell.insertBlock();
            cell.insertText(parts[k], CharFormat(r.Format));
          }
        }
      }
    }
  }

  QTextDocument& doc_;
  const RtfDocument& page_;
  QTextCursor cursor_;
};

}  // namespace

void FillDocument(QTextDocument& doc, const RtfDocument& page) { Filler(doc, page).Fill(); }

// On a file error `note` is not touched. A page broken part way is no error here: the return is
// empty, and the readable part stays in the document.
QString LoadRtfPage(QTextDocument& doc, const QString& path, QString* note) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(path.toStdString());
  } catch (const VorError& e) {
    doc.clear();
    return QString::fromStdString(e.what());
  }
  const RtfDocument page = ReadRtf(bytes);
  if (note) *note = QString::fromStdString(page.Stopped);
  FillDocument(doc, page);
  return {};
}

int PrintDocument(QPainter& painter, QPrinter& printer, const QTextDocument& doc, const QRectF& inches) {
  // Laid out as on the screen and scaled up, so the page keeps its look.
  const qreal scale = printer.logicalDpiX() / 96.0;
  const QRectF area(inches.left() * printer.logicalDpiX(), inches.top() * printer.logicalDpiY(),
                    inches.width() * printer.logicalDpiX(), inches.height() * printer.logicalDpiY());
  // Works on a copy, because setting the page size lays the document out again and the caller's
  // document may be on screen.
  std::unique_ptr<QTextDocument> copy(doc.clone());
  // At 600 dpi the scale is 6.25, so an area 7 inches wide is 4200 dots, or 672 layout pixels.
  const QSizeF page(area.width() / scale, area.height() / scale);
  copy->setPageSize(page);
  const int pages = std::max(1, copy->pageCount());
  for (int i = 0; i < pages; ++i) {
    // The open painter already stands on the first page, so a new page is started only between
    // pages and none is left blank at the end.
    if (i > 0) printer.newPage();
    painter.save();
    // The order matters: the area's corner is in printer dots, so it comes before the scaling,
    // while the shift to page i is in layout pixels and comes after. Save and restore keep these
    // steps from adding up over the pages.
    painter.translate(area.topLeft());
    painter.scale(scale, scale);
    painter.translate(0, -i * page.height());
    copy->drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
    painter.restore();
  }
  return pages;
}

}  // namespace vor::ui
