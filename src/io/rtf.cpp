/*
 * Turns the bytes of an RTF page into paragraphs, table rows, fonts and colours in one pass from
 * front to back. Read dispatches on each byte: braces push and pop a Group, a backslash goes to
 * ControlAt and Word, other bytes go to Byte. Whatever yields characters ends in Text, which sends
 * them by the top group's destination to the runs, the table cell, the font entry or the colour
 * entry. Paragraph and cell marks move the collected runs into the document. The font table has to
 * precede the text that uses it, since Symbol fonts are recognised by the numbers gathered there.
 */
#include "io/rtf.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "base/text.h"

namespace vor {

namespace {

// Deeper nesting than any page needs: a file that goes on is not a page.
constexpr std::size_t kMaxDepth = 500;
// Control words have at most 32 letters and parameters fit in 32 bits.
constexpr int kMaxWordLetters = 32;
// Ten digits cannot overflow the long long they are gathered in; further digits are consumed but
// ignored, so 12345678901 reads as 1234567890.
constexpr int kMaxDigits = 10;

// The Greek letters and signs of the Symbol font, which older word processors
// used for formulas: byte -> character.
char32_t SymbolFontChar(unsigned char b) {
  // Indexed by b - 'A' in the font's own order, which is not the Greek alphabet's: 'C' gives chi
  // (U+03A7) and 'G' gives gamma (U+0393). Both tables need exactly 26 entries in this order.
  static constexpr char32_t kUpper[26] = {U'\u0391', U'\u0392', U'\u03A7', U'\u0394', U'\u0395', U'\u03A6', U'\u0393',
                                          U'\u0397', U'\u0399', U'\u03D1', U'\u039A', U'\u039B', U'\u039C', U'\u039D',
                                          U'\u039F', U'\u03A0', U'\u0398', U'\u03A1', U'\u03A3', U'\u03A4', U'\u03A5',
                                          U'\u03C2', U'\u03A9', U'\u039E', U'\u03A8', U'\u0396'};
  static constexpr char32_t kLower[26] = {U'\u03B1', U'\u03B2', U'\u03C7', U'\u03B4', U'\u03B5', U'\u03C6', U'\u03B3',
                                          U'\u03B7', U'\u03B9', U'\u03D5', U'\u03BA', U'\u03BB', U'\u03BC', U'\u03BD',
                                          U'\u03BF', U'\u03C0', U'\u03B8', U'\u03C1', U'\u03C3', U'\u03C4', U'\u03C5',
                                          U'\u03D6', U'\u03C9', U'\u03BE', U'\u03C8', U'\u03B6'};
  if (b >= 'A' && b <= 'Z') return kUpper[b - 'A'];
  if (b >= 'a' && b <= 'z') return kLower[b - 'a'];
  switch (b) {
    case 0xA3: return U'\u2264';
    case 0xA5: return U'\u221E';
    case 0xAE: return U'\u2192';
    case 0xB0: return U'\u00B0';
    case 0xB1: return U'\u00B1';
    case 0xB3: return U'\u2265';
    case 0xB4: return U'\u00D7';
    case 0xB6: return U'\u2202';
    case 0xB9: return U'\u2260';
    case 0xBB: return U'\u2248';
    case 0xD6: return U'\u221A';
    case 0xD7: return U'\u22C5';
    case 0xE5: return U'\u2211';
    case 0xF2: return U'\u222B';
    // Digits, punctuation and bytes without an entry keep their value as the code point.
    default: return b;
  }
}

// Where the text of a group goes: the page, nowhere, the font entry being read or the colour entry
// being read.
enum class Dest { Text, Skip, FontTable, ColorTable };

// The font table's family words.
constexpr std::pair<std::string_view, RtfFontFamily> kFontFamilies[] = {
    {"fnil", RtfFontFamily::Nil},       {"froman", RtfFontFamily::Roman},   {"fswiss", RtfFontFamily::Swiss},
    {"fmodern", RtfFontFamily::Modern}, {"fscript", RtfFontFamily::Script}, {"fdecor", RtfFontFamily::Decor},
    {"ftech", RtfFontFamily::Tech},     {"fbidi", RtfFontFamily::Bidi},
};

// The words that stand for one character, with its UTF-8 text.
constexpr std::pair<std::string_view, const char*> kCharacterWords[] = {
    {"line", "\n"},
    {"tab", "\t"},
    {"emdash", "\xE2\x80\x94"},
    {"endash", "\xE2\x80\x93"},
    {"bullet", "\xE2\x80\xA2"},
    {"lquote", "\xE2\x80\x98"},
    {"rquote", "\xE2\x80\x99"},
    {"ldblquote", "\xE2\x80\x9C"},
    {"rdblquote", "\xE2\x80\x9D"},
    {"emspace", "\xE2\x80\x83"},
    {"enspace", "\xE2\x80\x82"},
    {"qmspace", "\xE2\x80\x85"},
};

// Paragraph settings live in the group, so they last across \par until \pard resets them or the
// group closes. InTable decides whether text is collected in cell_ or in runs_.
struct ParaProps {
  RtfAlign Align = RtfAlign::Left;
  int LeftIndent = 0, FirstIndent = 0, SpaceBefore = 0, SpaceAfter = 0;
  bool InTable = false;
};

// The state that a group keeps and restores at its end.
struct Group {
  // Copied into nested groups, so what lies inside a skipped destination is skipped too without a
  // check of its own.
  Dest Where = Dest::Text;
  RtfFormat Format;
  ParaProps Para;
  int SkipAfterUnicode = 1;  // \uc
  bool Starred = false;      // \* seen: an unknown destination skips the group
};

// Serves one page: Read moves the document out, so a second call would start from leftover state.
// The handlers below Read rely on at least one open group.
class Reader {
 public:
  // The reader keeps only a view, so the bytes must outlive it.
  explicit Reader(std::string_view in) : in_(in) {}

  RtfDocument Read() {
    std::size_t start = 0;
    // A UTF-8 byte order mark and leading white space are tolerated before the opening brace.
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    while (start < in_.size() && (in_[start] == ' ' || in_[start] == '\r' || in_[start] == '\n' || in_[start] == '\t'))
      ++start;
    // This check also guarantees that the first byte of the loop is '{', so stack_ is filled
    // before any handler calls Top().
    if (in_.substr(start, 5) != "{\\rtf") {
      doc_.Stopped = "This page is not in rich-text form (it does not begin with {\\rtf); nothing could be read.";
      return std::move(doc_);
    }
    pos_ = start;
    bool closed = false;
    // A handler ends the loop by setting Stopped, as Word does for binary data that is too long.
    while (pos_ < in_.size() && doc_.Stopped.empty()) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        skip_ = 0;
        if (stack_.size() >= kMaxDepth) {
          StopHere("groups are nested more than " + std::to_string(kMaxDepth) + " deep");
          break;
        }
        // The new group starts as a copy of its parent and is dropped at its '}', which is how
        // formatting set inside a group ends there. The conditional makes a temporary copy, so
        // growth of the vector cannot invalidate the source.
        stack_.push_back(stack_.empty() ? Group{} : stack_.back());
        // A \* counts only for the group it stands in, not for groups nested in it.
        stack_.back().Starred = false;
      } else if (c == '}') {
        ++pos_;
        skip_ = 0;
        CloseGroup();
        if (stack_.empty()) {
          closed = true;
          break;
        }
      } else if (c == '\\') {
        ControlAt();
      } else if (c == '\r' || c == '\n' || c == '\0') {
        // Raw line breaks only wrap the file and are no text; they do not use up skip_ either.
        ++pos_;
      } else {
        ++pos_;
        Byte(static_cast<unsigned char>(c));
      }
    }
    // White space and NUL bytes may follow the last brace. The explicit length 5 keeps the NUL in
    // the set, where a plain C string would end before it.
    if (closed && in_.find_first_not_of(std::string_view(" \t\r\n\0", 5), pos_) != std::string_view::npos) {
      StopHere("the page's outermost group closes before the end of the file");
    }
    // The second test keeps the reason already given when a handler stopped the reading.
    if (!closed && doc_.Stopped.empty()) {
      StopHere("the page ends inside " + std::to_string(stack_.size()) +
               (stack_.size() == 1 ? " open group" : " open groups"));
    }
    // Also runs after a break, so that the unfinished paragraph or row is kept.
    FlushAll();
    return std::move(doc_);
  }

 private:
  Group& Top() { return stack_.back(); }

  void StopHere(const std::string& why) {
    const std::size_t at = std::min(pos_, in_.size());
    const auto line = 1 + std::count(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    doc_.Stopped = "Reading of this page stopped at byte " + std::to_string(at) + " (line " + std::to_string(line) +
                   "): " + why + ". The text above is what could be read.";
  }

  // --- text

  void Byte(unsigned char b) {
    // Checked before everything else, so a fallback byte is dropped whatever it is, including one
    // written as a hex escape.
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (b == '\t') return Text("\t");
    if (b < 0x20) return;  // control bytes are no text
    if (IsSymbolFont()) {
      std::string s;
      AppendUtf8(s, SymbolFontChar(b));
      return Text(s);
    }
    // Each 8-bit byte is converted on its own, so two bytes are not combined into one character.
    Text(b < 0x80 ? std::string(1, static_cast<char>(b)) : DisplayText(std::string(1, static_cast<char>(b))));
  }

  bool IsSymbolFont() const { return symbolFonts_.count(stack_.back().Format.Font) > 0; }

  void Text(const std::string& utf8) {
    Group& g = Top();
    switch (g.Where) {
      // Chosen at each piece of text, so \intbl takes effect from the next character on.
      case Dest::Text: AddRun(g.Para.InTable ? cell_ : runs_, utf8, g.Format); break;
      case Dest::FontTable: FontText(utf8); break;
      case Dest::ColorTable:
        // Byte hands over one character at a time, so comparing the whole string finds each
        // separator. A bare ';' stores an entry that is still Automatic, which is how index 0
        // usually comes about.
        if (utf8 == ";") {
          doc_.Colors.push_back(color_);
          color_ = {};
        }
        break;
      case Dest::Skip: break;
    }
  }

  static void AddRun(std::vector<RtfRun>& runs, const std::string& utf8, const RtfFormat& f) {
    // Text arrives character by character; joining pieces of equal format gives one run for each
    // stretch instead of one for each byte.
    if (!runs.empty() && runs.back().Format == f) {
      runs.back().Text += utf8;
    } else {
      runs.push_back({utf8, f});
    }
  }

  void FontText(const std::string& utf8) {
    for (char c : utf8) {
      if (c == ';') {
        CommitFont();
      } else {
        font_.Name += c;
      }
    }
  }

  // Stores the entry read so far and resets the scratch fields. For {\f0 Arial;} the ';' stores
  // font 0, and the closing brace then finds no name and number -1 and adds nothing.
  void CommitFont() {
    std::string name = font_.Name;
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty() || fontNumber_ >= 0) {
      font_.Name = name;
      // A repeated number replaces the earlier font.
      doc_.Fonts[fontNumber_] = font_;
      if (fontCharset_ == 2 || name == "Symbol") symbolFonts_.insert(fontNumber_);
    }
    font_ = {};
    fontNumber_ = -1;
    fontCharset_ = 0;
  }

  // The font entry must be committed before the pop, while the group's destination is still known.
  // A starred group inside an entry, such as alternative names, has been turned to Skip, so its
  // end leaves the half-read entry alone.
  void CloseGroup() {
    if (stack_.empty()) return;
    // An entry of the font table may end with its group instead of a ';'.
    if (Top().Where == Dest::FontTable && (!font_.Name.empty() || fontNumber_ >= 0)) CommitFont();
    stack_.pop_back();
  }

  // --- paragraphs and tables

  RtfParagraph ParagraphFromTop() const {
    RtfParagraph p;
    const ParaProps& pp = stack_.back().Para;
    p.Align = pp.Align;
    p.LeftIndent = pp.LeftIndent;
    p.FirstIndent = pp.FirstIndent;
    p.SpaceBefore = pp.SpaceBefore;
    p.SpaceAfter = pp.SpaceAfter;
    return p;
  }

  void EndParagraph() {
    // Marks inside skipped destinations and tables of fonts or colours make no paragraph.
    if (Top().Where != Dest::Text) return;
    if (Top().Para.InTable) {
      AddRun(cell_, "\n", Top().Format);
      return;
    }
    // A row whose \row is missing is written out here, before the paragraph that follows it, so
    // the order of the page is kept.
    FlushRow();
    RtfParagraph p = ParagraphFromTop();
    p.Runs = std::move(runs_);
    // A moved-from vector has an unspecified content; clearing it makes the next paragraph start
    // empty.
    runs_.clear();
    doc_.Paragraphs.push_back(std::move(p));
  }

  // Drops at most one trailing line break: a\par\cell gives "a", while a\par\par\cell keeps one
  // break.
  void EndCell() {
    if (Top().Where != Dest::Text) return;
    // A paragraph mark just before the cell's end is not a line of the cell.
    if (!cell_.empty() && !cell_.back().Text.empty() && cell_.back().Text.back() == '\n') {
      cell_.back().Text.pop_back();
      // Removing the break may leave a run without text, which is dropped.
      if (cell_.back().Text.empty()) cell_.pop_back();
    }
    // An empty cell is stored too, so later cells keep their column.
    row_.push_back(std::move(cell_));
    cell_.clear();
  }

  // Turns the collected cells into one row paragraph. Text after the last \cell becomes a cell of
  // its own, and with no cells at all nothing is added.
  void FlushRow() {
    if (!cell_.empty()) EndCell();
    if (row_.empty()) return;
    RtfParagraph p = ParagraphFromTop();
    p.Cells = std::move(row_);
    row_.clear();
    doc_.Paragraphs.push_back(std::move(p));
  }

  // Saves what is pending at the end of the page or at a break. A closed page leaves stack_ empty
  // and a broken one may leave many groups, so it is brought to exactly one; its destination must
  // be Text because EndCell ignores other destinations.
  void FlushAll() {
    if (stack_.empty()) stack_.push_back(Group{});
    stack_.resize(1);
    Top().Where = Dest::Text;
    FlushRow();
    if (!runs_.empty()) {
      RtfParagraph p = ParagraphFromTop();
      p.Runs = std::move(runs_);
      doc_.Paragraphs.push_back(std::move(p));
    }
  }

  // --- control words and symbols

  void ControlAt() {
    // A lone backslash at the end is consumed, and Read then reports the unclosed group.
    if (pos_ + 1 >= in_.size()) {
      pos_ = in_.size();
      return;
    }
    const char n = in_[pos_ + 1];
    // Word starts from the backslash, so pos_ must not have moved yet.
    if (std::isalpha(static_cast<unsigned char>(n))) return Word();
    pos_ += 2;
    if (n == '\'') {
      // \'e9 gives byte 0xE9 and passes through Byte, which handles skipping and the Symbol font.
      // Without two hex digits only the \' itself is dropped.
      if (pos_ + 2 <= in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_])) &&
          std::isxdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
        const auto b = static_cast<unsigned char>(std::strtol(std::string(in_.substr(pos_, 2)).c_str(), nullptr, 16));
        pos_ += 2;
        Byte(b);
      }
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    switch (n) {
      case '\\':
      case '{':
      case '}': Text(std::string(1, n)); break;
      case '~': Text("\xC2\xA0"); break;
      case '_': Text("\xE2\x80\x91"); break;
      case '*': Top().Starred = true; break;
      case '\r':
      // A backslash before a raw line break means the same as \par.
      case '\n': EndParagraph(); break;
      default: break;  // \- optional hyphen, \| and \: of formulas
    }
  }

  // Reads a control word, its optional signed number and one delimiter, moves pos_ past them and
  // then acts on the word.
  void Word() {
    std::size_t p = pos_ + 1;
    std::string word;
    while (p < in_.size() && std::isalpha(static_cast<unsigned char>(in_[p]))) {
      // Letters beyond the limit are consumed but not kept, so they do not spill into the text.
      if (word.size() < kMaxWordLetters) word += in_[p];
      ++p;
    }
    bool hasParam = false;
    long long param = 0;
    bool negative = false;
    // A '-' without a digit after it does not belong to the word and stays in the text.
    if (p < in_.size() && in_[p] == '-' && p + 1 < in_.size() && std::isdigit(static_cast<unsigned char>(in_[p + 1]))) {
      negative = true;
      ++p;
    }
    int digits = 0;
    while (p < in_.size() && std::isdigit(static_cast<unsigned char>(in_[p]))) {
      if (digits++ < kMaxDigits) param = param * 10 + (in_[p] - '0');
      hasParam = true;
      ++p;
    }
    // Just one space ends a control word and is swallowed; a second one is text.
    if (p < in_.size() && in_[p] == ' ') ++p;
    pos_ = p;
    // Clamped before narrowing: 9999999999 becomes 2147483647 instead of wrapping.
    const long long clamped = std::clamp(negative ? -param : param, -2147483648LL, 2147483647LL);
    const int value = static_cast<int>(clamped);
    // Handled before skipping and before the destination is looked at, because the raw bytes may
    // contain braces and backslashes that would upset the groups even in a skipped picture.
    if (word == "bin") {
      // Binary data: its bytes are no text; a count past the end breaks the page.
      if (hasParam && value > 0) {
        if (static_cast<std::size_t>(value) > in_.size() - pos_) {
          StopHere("binary data runs past the end of the page");
          return;
        }
        pos_ += static_cast<std::size_t>(value);
      }
      return;
    }
    // A whole control word, with its number, counts as one fallback character.
    if (skip_ > 0) {
      --skip_;
      return;
    }
    Dispatch(word, hasParam, value);
  }

  void Dispatch(const std::string& w, bool hasParam, int value) {
    // A reference into stack_, so nothing called from here may open or close a group.
    Group& g = Top();
    // Comes first, as these words open their destination with or without \*.
    if (Destination(w, g)) return;
    // Of the starred destinations only the picture wrapper is shown (its picture
    // as the placeholder).
    const bool starred = g.Starred;
    g.Starred = false;
    // \shppict keeps the destination of its parent, so the \pict inside it adds the placeholder.
    // The copy under \nonshppict is skipped by Destination, so one picture is not shown twice.
    if (starred && w != "shppict") g.Where = Dest::Skip;
    if (g.Where == Dest::Skip) return;

    // The tables must be asked before the formatting words: \f gives the number of an entry here,
    // but selects a font in the text.
    if (g.Where == Dest::FontTable) return FontTableWord(w, value);
    if (g.Where == Dest::ColorTable) return ColorTableWord(w, value);
    if (CharacterFormatWord(w, hasParam, value, g)) return;
    if (ParagraphWord(w, value, g)) return;
    CharacterWord(w, value, g);
    // Everything else (page layout, styles, revision marks...) changes nothing shown.
  }

  // A word that opens a destination: sets where the group's text goes.
  bool Destination(const std::string& w, Group& g) {
    if (w == "fonttbl") {
      g.Where = Dest::FontTable;
      return true;
    }
    if (w == "colortbl") {
      g.Where = Dest::ColorTable;
      color_ = {};
      return true;
    }
    if (w == "pict" || w == "object") {
      // A picture in a header or another skipped group gets no placeholder and is not counted.
      // Once the group is set to Skip, pictures nested in an object add no second one.
      if (g.Where == Dest::Text) {
        RtfFormat italic = g.Format;
        italic.Italic = true;
        AddRun(g.Para.InTable ? cell_ : runs_, kRtfPicturePlaceholder, italic);
        ++doc_.Pictures;
      }
      g.Where = Dest::Skip;
      return true;
    }
    // Matched as whole words. The instruction of a field is dropped here, while its result is not
    // listed and so appears as ordinary text.
    static const char* const kSkipped[] = {"stylesheet",
                                           "info",
                                           "header",
                                           "headerl",
                                           "headerr",
                                           "headerf",
                                           "footer",
                                           "footerl",
                                           "footerr",
                                           "footerf",
                                           "footnote",
                                           "fldinst",
                                           "nonshppict",
                                           "xe",
                                           "tc",
                                           "listtable",
                                           "listoverridetable",
                                           "revtbl",
                                           "rsidtbl",
                                           "filetbl",
                                           "pgdsctbl",
                                           "bkmkstart",
                                           "bkmkend",
                                           "themedata",
                                           "colorschememapping",
                                           "latentstyles",
                                           "datastore",
                                           "xmlnstbl",
                                           "generator",
                                           "template",
                                           "docvar",
                                           "userprops",
                                           "annotation",
                                           "atnid",
                                           "atnauthor",
                                           "comment",
                                           "pn"};
    for (const char* s : kSkipped) {
      if (w == s) {
        g.Where = Dest::Skip;
        return true;
      }
    }
    return false;
  }

  void FontTableWord(const std::string& w, int value) {
    if (w == "f")
      fontNumber_ = value;
    else if (w == "fcharset")
      fontCharset_ = value;
    else
      for (const auto& [word, family] : kFontFamilies)
        if (w == word) font_.Family = family;
  }

  void ColorTableWord(const std::string& w, int value) {
    // Clamped before the cast, so 300 becomes 255 and not 44. Naming any component makes the
    // colour explicit, which tells black given as \red0\green0\blue0 from an automatic entry.
    const auto c = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    if (w == "red")
      color_.Red = c, color_.Automatic = false;
    else if (w == "green")
      color_.Green = c, color_.Automatic = false;
    else if (w == "blue")
      color_.Blue = c, color_.Automatic = false;
  }

  // Bold, italic, font, size and the like of the group's text; false for any
  // other word.
  bool CharacterFormatWord(const std::string& w, bool hasParam, int value, Group& g) {
    // Changes the top group's own copy, so they end with the group.
    RtfFormat& f = g.Format;
    // \b and \b1 switch on, \b0 switches off; value is 0 both for \b and for \b0, hence hasParam.
    const bool on = !hasParam || value != 0;
    if (w == "b")
      f.Bold = on;
    else if (w == "i")
      f.Italic = on;
    else if (w == "strike")
      f.Strike = on;
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulth" || w == "uldash" || w == "ulwave")
      f.Underline = on;
    else if (w == "ulnone")
      f.Underline = false;
    else if (w == "fs")
      f.HalfPoints = hasParam ? std::clamp(value, 2, 3276) : 24;
    else if (w == "cf")
      f.Color = std::max(value, 0);
    else if (w == "f")
      f.Font = value;
    else if (w == "super")
      f.Vertical = RtfVertical::Super;
    else if (w == "sub")
      f.Vertical = RtfVertical::Sub;
    else if (w == "nosupersub")
      f.Vertical = RtfVertical::Normal;
    else if (w == "plain")
      f = RtfFormat{.Font = defaultFont_};
    else if (w == "deff") {
      // Kept for \plain, which returns to this font. The current group takes it only if it has no
      // font yet, and groups opened later inherit it.
      defaultFont_ = value;
      if (f.Font < 0) f.Font = value;
    } else {
      return false;
    }
    return true;
  }

  // Paragraph marks, alignment, indents and table cells; false for any other
  // word.
  bool ParagraphWord(const std::string& w, int value, Group& g) {
    // Spacing is held at 0 or above, while indents may be negative, as a hanging first line needs.
    // \par leaves the settings alone; leaving a table takes \pard or the end of the group.
    if (w == "par" || w == "sect" || w == "page")
      EndParagraph();
    else if (w == "pard")
      g.Para = ParaProps{};
    else if (w == "ql")
      g.Para.Align = RtfAlign::Left;
    else if (w == "qc")
      g.Para.Align = RtfAlign::Center;
    else if (w == "qr")
      g.Para.Align = RtfAlign::Right;
    else if (w == "qj")
      g.Para.Align = RtfAlign::Justify;
    else if (w == "li")
      g.Para.LeftIndent = value;
    else if (w == "fi")
      g.Para.FirstIndent = value;
    else if (w == "sb")
      g.Para.SpaceBefore = std::max(value, 0);
    else if (w == "sa")
      g.Para.SpaceAfter = std::max(value, 0);
    else if (w == "intbl")
      g.Para.InTable = true;
    else if (w == "cell" || w == "nestcell")
      EndCell();
    else if (w == "row" || w == "nestrow")
      FlushRow();
    else
      return false;
    return true;
  }

  // Words that stand for characters; any other word changes nothing.
  void CharacterWord(const std::string& w, int value, Group& g) {
    if (w == "u")
      Unicode(value);
    else if (w == "uc")
      g.SkipAfterUnicode = std::clamp(value, 0, 10);
    else
      for (const auto& [word, text] : kCharacterWords)
        if (w == word) Text(text);
  }

  void Unicode(int value) {
    char32_t cp = static_cast<char32_t>(value < 0 ? value + 65536 : value);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      high_ = cp;
    } else if (cp < 0x20 && cp != '\t') {
      high_ = 0;  // control characters are no text
    } else {
      if (cp >= 0xDC00 && cp <= 0xDFFF) cp = high_ != 0 ? 0x10000 + ((high_ - 0xD800) << 10) + (cp - 0xDC00) : 0xFFFD;
      high_ = 0;
      std::string s;
      AppendUtf8(s, cp);
      Text(s);
    }
    skip_ = Top().SkipAfterUnicode;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  RtfDocument doc_;
  std::vector<Group> stack_;
  std::vector<RtfRun> runs_;              // the paragraph being read
  std::vector<RtfRun> cell_;              // the table cell being read
  std::vector<std::vector<RtfRun>> row_;  // the cells of the row being read
  int skip_ = 0;                          // characters still to skip after \u
  char32_t high_ = 0;                     // first half of a surrogate pair
  RtfFont font_;
  // -1 while the entry has no number, which CommitFont and CloseGroup use to tell an empty entry.
  int fontNumber_ = -1;
  int fontCharset_ = 0;
  int defaultFont_ = -1;
  std::set<int> symbolFonts_;
  RtfColor color_;
};

std::string RunsText(const std::vector<RtfRun>& runs) {
  std::string s;
  for (const RtfRun& r : runs) s += r.Text;
  return s;
}

}  // namespace

std::string RtfParagraph::PlainText() const {
  // A row has no runs of its own, so its text comes from the cells. Cells "a", "b" and an empty
  // one give "a", tab, "b", tab.
  if (!IsRow()) return RunsText(Runs);
  std::string s;
  for (std::size_t i = 0; i < Cells.size(); ++i) s += (i ? "\t" : "") + RunsText(Cells[i]);
  return s;
}

std::string RtfDocument::PlainText() const {
  std::string s;
  // Line breaks inside a paragraph or cell stay, so one paragraph can fill several lines.
  for (const RtfParagraph& p : Paragraphs) s += p.PlainText() + "\n";
  return s;
}

RtfDocument ReadRtf(std::string_view bytes) { return Reader(bytes).Read(); }

}  // namespace vor
