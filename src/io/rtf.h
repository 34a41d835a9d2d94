#pragma once
// A reader for the rich-text (RTF) pages of the help folder: the part of RTF that
// word processors write for text pages (paragraphs, line breaks, bold, italic,
// underline, font sizes and colours, fonts, the \'hh and \uN escapes, tables).
// It never fails: what it does not know it skips (unknown control words,
// ignorable groups; pictures leave a placeholder), and a broken file gives what
// was read before the break, with the place where reading stopped.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vor {

enum class RtfVertical { Normal, Super, Sub };

struct RtfFormat {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  RtfVertical Vertical = RtfVertical::Normal;
  int HalfPoints = 24;  // \fs: font size in half points
  int Color = 0;        // \cf: index into the colour table, 0 = automatic
  int Font = -1;        // \f: number in the font table, -1 = none given

  bool operator==(const RtfFormat&) const = default;
};

// Text of one format, UTF-8. A '\n' in it is a line break within the paragraph,
// a '\t' a tab.
struct RtfRun {
  std::string Text;
  RtfFormat Format;
};

enum class RtfAlign { Left, Center, Right, Justify };

// A paragraph, or a table row when Cells is not empty (then Runs is empty and
// each cell holds its runs; paragraphs inside a cell are separated by '\n').
struct RtfParagraph {
  std::vector<RtfRun> Runs;
  std::vector<std::vector<RtfRun>> Cells;
  RtfAlign Align = RtfAlign::Left;
  int LeftIndent = 0;   // twips (\li)
  int FirstIndent = 0;  // twips (\fi), relative to LeftIndent
  int SpaceBefore = 0;  // twips (\sb)
  int SpaceAfter = 0;   // twips (\sa)

  bool IsRow() const { return !Cells.empty(); }
  // The paragraph's (or row's, cells joined by tabs) plain text.
  std::string PlainText() const;
};

enum class RtfFontFamily { Nil, Roman, Swiss, Modern, Script, Decor, Tech, Bidi };

struct RtfFont {
  std::string Name;
  RtfFontFamily Family = RtfFontFamily::Nil;
};

struct RtfColor {
  bool Automatic = true;
  std::uint8_t Red = 0, Green = 0, Blue = 0;
};

struct RtfDocument {
  std::vector<RtfParagraph> Paragraphs;
  std::map<int, RtfFont> Fonts;  // by font number
  std::vector<RtfColor> Colors;  // the colour table; index 0 is usually automatic
  int Pictures = 0;              // pictures replaced by a placeholder
  // Empty when the page was read to its end; otherwise where and why reading
  // stopped, as a sentence for the reader of the page.
  std::string Stopped;

  // Every paragraph's plain text, one a line.
  std::string PlainText() const;
};

// The text shown in place of a picture.
inline constexpr const char* kRtfPicturePlaceholder = "[picture]";

// Reads an RTF page. Only the code page 1252 (and so Latin-1) is decoded for
// 8-bit characters; pages written with \uN escapes read in any script.
RtfDocument ReadRtf(std::string_view bytes);

}  // namespace vor
