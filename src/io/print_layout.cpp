/*
 * Turns a page size and a font height into a grid of lines, finds a line's place on it by integer
 * division, and splits file bytes into UTF-8 lines with tabs expanded. PlaceLine and PageCount
 * need a layout from LayoutTextPages, whose LinesPerPage of at least 1 keeps the divisions
 * defined.
 */
#include "io/print_layout.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace vor {

TextPageLayout LayoutTextPages(int pageWidth, int pageHeight, int fontPixelHeight) {
  TextPageLayout l;
  l.LeftMargin = static_cast<int>(std::lround(0.15 * pageWidth));
  l.FirstTop = static_cast<int>(std::lround(0.1 * pageWidth));
  const int pitch = std::max(1, static_cast<int>(std::lround(1.2 * fontPixelHeight)));
  l.LinesPerPage = std::max(1, pageHeight / pitch);
  // Dividing by the whole line count spreads the leftover pixels: 14031 / 87 gives 161 against a
  // pitch of 160, and 87 x 161 = 14007 still fits.
  l.LineStep = pageHeight / l.LinesPerPage;
  l.FirstPageLines = l.LineStep > 0 ? std::max(1, (pageHeight - l.FirstTop) / l.LineStep) : 1;
  return l;
}

LinePlace PlaceLine(const TextPageLayout& l, int index) {
  if (index < l.FirstPageLines) return {0, l.FirstTop + index * l.LineStep};
  const int rest = index - l.FirstPageLines;
  return {1 + rest / l.LinesPerPage, (rest % l.LinesPerPage) * l.LineStep};
}

int PageCount(const TextPageLayout& l, int lines) { return lines <= 0 ? 1 : PlaceLine(l, lines - 1).Page + 1; }

std::vector<std::string> PrintLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (const std::string_view raw : SplitLines(bytes)) {
    const std::string text = DisplayText(raw);
    std::string line;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\t') {
        // A tab fills at least one column: from column 1 it reaches 8, from column 8 it reaches
        // 16.
        const std::size_t next = (column / 8 + 1) * 8;
        line.append(next - column, ' ');
        column = next;
        continue;
      }
      line += c;
      // Columns count characters: continuation bytes of UTF-8 add none.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vor
