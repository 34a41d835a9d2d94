#pragma once
// Where the lines of a printed text file go: the report and the data base prints
// are printed line by line in a fixed-pitch font, so their columns stay aligned
// on paper as on the screen. Sizes are in printer pixels.

#include <string>
#include <vector>

namespace vor {

struct TextPageLayout {
  int LeftMargin = 0;      // Round(0.15 x page width)
  int FirstTop = 0;        // top of the first line of page 1: Round(0.1 x page width)
  int LinesPerPage = 1;    // p = page height div Round(1.2 x font pixel height)
  int LineStep = 0;        // page height div p
  int FirstPageLines = 1;  // the lines that fit under FirstTop
};

// The layout for a page of `pageWidth` x `pageHeight` pixels and a font of
// `fontPixelHeight` pixels. Every line lies wholly on its page: page 1 holds the
// lines that fit between FirstTop and the bottom edge, every later page holds p
// lines from its top edge. A font taller than the page still gives one line a page.
TextPageLayout LayoutTextPages(int pageWidth, int pageHeight, int fontPixelHeight);

// The page (from 0) and the top of line `index` (from 0).
struct LinePlace {
  int Page = 0;
  int Top = 0;
};
LinePlace PlaceLine(const TextPageLayout& layout, int index);

// The pages `lines` lines take; an empty text still prints one (blank) page.
int PageCount(const TextPageLayout& layout, int lines);

// The lines of a text file's bytes as UTF-8 (8-bit text read as Windows-1252),
// with tabs expanded to the next multiple of 8 columns.
std::vector<std::string> PrintLines(const std::string& bytes);

}  // namespace vor
