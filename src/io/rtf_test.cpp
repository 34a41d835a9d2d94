/*
 * Checks ReadRtf from the outside: RTF strings go in, and the RtfDocument that comes back is
 * compared by its plain text, its formatting and its Stopped message. One well-formed page, kPage,
 * serves three of the tests: read whole, cut after each length short of its last brace, and
 * damaged at random. The other two run tables of small cases, one for escapes and symbols, one for
 * pages that break off or are no RTF. An empty Stopped means the reader reached a proper end;
 * otherwise the paragraphs read so far must still be there.
 */
#include "io/rtf.h"

#include <gtest/gtest.h>

#include <random>

#include "base/text.h"

namespace vor {
namespace {

// A page as a word processor writes it: font, colour and style tables, document
// information, a picture, a table and formatting of every kind the help uses.
const char* const kPage =
    R"({\rtf1\ansi\ansicpg1252\deff0\nouicompat{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\fmodern\fcharset0 Courier New;}{\f2\froman\fcharset2 Symbol;}}
{\colortbl ;\red255\green0\blue0;\red0\green0\blue128;}
{\stylesheet{\s0\snext0 Normal;}{\s1\b\fs32 heading 1;}}
{\*\generator Riched20 10.0.19041}{\info{\title Theory}{\author someone}}
\viewkind4\uc1\pard\sa200\sl276\slmult1\qc\b\fs32 The Theory\b0\fs24\par
\pard\sa120 A {\i dispersed} component has the lifetime \u964?\'20= 1/\f2 l\f0  and {\ul FWHM} of 0.25\~ns;\line a caf\'e9 at {\cf1 red} and {\cf2\strike navy} x\super 2\nosupersub .\par
{\*\shppict{\pict\pngblip\picw10\pich10 89504e470d0a1a0a}}{\nonshppict{\pict\wmetafile8 0100}}\par
\trowd\cellx2000\cellx4000\pard\intbl\b Field\b0\cell Unit\cell\row
\trowd\cellx2000\cellx4000\pard\intbl Tau\cell ns\cell\row
\pard{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link text}}\unknownword12  end\par
}
)";

TEST(RtfTest, ReadsWhatWordProcessorsWrite) {
  const RtfDocument d = ReadRtf(kPage);
  EXPECT_EQ(d.Stopped, "");
  EXPECT_EQ(d.PlainText(),
            "The Theory\n"
            "A dispersed component has the lifetime \xCF\x84 = 1/\xCE\xBB and FWHM of 0.25\xC2\xA0ns;\na "
            "caf\xC3\xA9 at red and navy x2.\n"
            "[picture]\n"
            "Field\tUnit\n"
            "Tau\tns\n"
            "link text end\n");
  // Title, body, picture, two table rows and the link line make six: a whole row counts as one
  // paragraph. The check is fatal because the code below indexes up to 4.
  ASSERT_EQ(d.Paragraphs.size(), 6u);
  EXPECT_EQ(d.Pictures, 1);  // the alternative picture is not counted twice

  const RtfParagraph& title = d.Paragraphs[0];
  EXPECT_EQ(title.Align, RtfAlign::Center);
  EXPECT_EQ(title.SpaceAfter, 200);
  ASSERT_EQ(title.Runs.size(), 1u);
  EXPECT_TRUE(title.Runs[0].Format.Bold);
  // \fs counts half points, so 32 is 16 pt type.
  EXPECT_EQ(title.Runs[0].Format.HalfPoints, 32);
  EXPECT_EQ(title.Runs[0].Format.Font, 0);

  const RtfParagraph& body = d.Paragraphs[1];
  // \pard resets the centring that \qc gave the title.
  EXPECT_EQ(body.Align, RtfAlign::Left);
  // Finds a run by its exact text, so a run split or merged differently is reported as missing. It
  // then falls back to the first run, letting the remaining checks go on.
  auto run = [&](const std::string& text) -> const RtfRun& {
    for (const RtfRun& r : body.Runs)
      if (r.Text == text) return r;
    ADD_FAILURE() << "no run " << text;
    return body.Runs.front();
  };
  EXPECT_TRUE(run("dispersed").Format.Italic);
  EXPECT_FALSE(run("dispersed").Format.Bold);
  EXPECT_TRUE(run("FWHM").Format.Underline);
  EXPECT_EQ(run("red").Format.Color, 1);
  EXPECT_EQ(run("navy").Format.Color, 2);
  EXPECT_TRUE(run("navy").Format.Strike);
  EXPECT_EQ(run("2").Format.Vertical, RtfVertical::Super);

  // The table's first entry is an empty one before the first semicolon; it takes index 0 as the
  // automatic colour, so \cf1 and \cf2 match indexes 1 and 2.
  ASSERT_EQ(d.Colors.size(), 3u);
  EXPECT_TRUE(d.Colors[0].Automatic);
  EXPECT_EQ(d.Colors[2].Blue, 128);
  EXPECT_FALSE(d.Colors[2].Automatic);
  // Fatal, because at(1) throws when the key is absent.
  ASSERT_EQ(d.Fonts.count(1), 1u);
  EXPECT_EQ(d.Fonts.at(1).Name, "Courier New");
  EXPECT_EQ(d.Fonts.at(1).Family, RtfFontFamily::Modern);

  ASSERT_TRUE(d.Paragraphs[3].IsRow());
  ASSERT_EQ(d.Paragraphs[3].Cells.size(), 2u);
  EXPECT_TRUE(d.Paragraphs[3].Cells[0][0].Format.Bold);
  EXPECT_FALSE(d.Paragraphs[4].Cells[0][0].Format.Bold);
}

TEST(RtfTest, EscapesAndSymbols) {
  // Worked values for the negative codes: -4064 + 65536 = 61472, which is U+F020. The pair -10179
  // and -8704 becomes D83D and DE00, which join to U+1F600.
  const struct {
    const char* Body;
    const char* Text;
  } cases[] = {
      {R"(a\'e9\'80\'92b)",
       "a\xC3\xA9\xE2\x82\xAC\xE2\x80\x99"
       "b"},                                          // code page 1252
      {R"(\u964?\u-4064?)", "\xCF\x84\xEF\x80\xA0"},  // negative: +65536
      {R"(\uc2\u963\'3f\'3fx)", "\xCF\x83x"},         // two replacement bytes skipped
      {R"(\uc0\u963 x)", "\xCF\x83x"},                // none skipped
      {R"({\uc2\u963}?x)", "\xCF\x83?x"},             // a brace ends the skipping
      {R"(\u-10179?\u-8704?)", "\xF0\x9F\x98\x80"},   // a surrogate pair
      {R"(\u-8704?)", "\xEF\xBF\xBD"},                // half of one
      {R"(\{\}\\ \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote)",
       "{}\\ \xE2\x80\x94\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D"},
      {"a\r\nb\\tab c\\-d\\_e",
       "ab\tcd\xE2\x80\x91"
       "e"},                     // line ends in the source are nothing
      {R"(x\bin3 }{\y)", "xy"},  // binary bytes are no text
      {R"({\*\unknowndest hidden}{\*\bkmkstart b}shown)", "shown"},
      {R"(\veryveryveryveryveryveryveryverylongcontrolword123456789012345 ok)", "ok"},
  };
  for (const auto& c : cases) {
    // The space after \ansi ends that control word; without it a body starting with a letter would
    // run into its name.
    const RtfDocument d = ReadRtf(std::string("{\\rtf1\\ansi ") + c.Body + "}");
    EXPECT_EQ(d.Stopped, "") << c.Body;
    // No body has a \par, so the closing brace alone must complete the paragraph.
    ASSERT_EQ(d.Paragraphs.size(), 1u) << c.Body;
    EXPECT_EQ(d.Paragraphs[0].PlainText(), c.Text) << c.Body;
  }
}

TEST(RtfTest, BrokenPagesGiveWhatWasReadAndWhereItStopped) {
  const struct {
    // The first page is 18 bytes long, so the reported byte is the offset where the input ran out.
    std::string Page;
    std::string Text;     // what is shown
    std::string Stopped;  // part of the sentence saying where reading stopped
  } cases[] = {
      {"{\\rtf1 one\\par two", "one\ntwo\n", "byte 18 (line 1): the page ends inside 1 open group"},
      {"{\\rtf1 one\\par\n{\\b two\\par", "one\ntwo\n", "line 2): the page ends inside 2 open groups"},
      {"{\\rtf1 one}} more", "one\n", "outermost group closes before the end"},
      {"{\\rtf1 one}\r\n", "one\n", ""},
      {"{\\rtf1 pic\\par{\\pict\\bin999 abc}", "pic\n[picture]\n", "binary data runs past the end"},
      {"plain text, no page", "", "not in rich-text form"},
      {"", "", "not in rich-text form"},
      {std::string("{\\rtf1 a") + std::string(600, '{') + "b", "a\n", "nested more than 500 deep"},
  };
  for (const auto& c : cases) {
    const RtfDocument d = ReadRtf(c.Page);
    EXPECT_EQ(d.PlainText(), c.Text) << c.Page;
    // Searching for an empty string succeeds in any text, so a page expected to read without a
    // stop needs its own exact comparison.
    if (c.Stopped.empty()) {
      EXPECT_EQ(d.Stopped, "") << c.Page;
    } else {
      EXPECT_NE(d.Stopped.find(c.Stopped), std::string::npos) << d.Stopped;
    }
  }
}

TEST(RtfTest, TruncatedAtEveryByteKeepsTheParagraphsBefore) {
  const std::string page = kPage;
  const RtfDocument whole = ReadRtf(page);
  // Position of the brace closing the outermost group. No prefix tested reaches it, so each one
  // must report a stop.
  const std::size_t end = page.rfind('}');
  for (std::size_t n = 0; n < end; ++n) {
    const RtfDocument d = ReadRtf(page.substr(0, n));
    ASSERT_NE(d.Stopped, "") << n;
    // Also keeps the index into whole.Paragraphs below within bounds.
    ASSERT_LE(d.Paragraphs.size(), whole.Paragraphs.size()) << n;
    // Every paragraph but the last, which may be cut, is read as in the whole page.
    for (std::size_t i = 0; i + 1 < d.Paragraphs.size(); ++i)
      ASSERT_EQ(d.Paragraphs[i].PlainText(), whole.Paragraphs[i].PlainText()) << n;
  }
}

TEST(RtfTest, RandomDamageNeverBreaksTheReader) {
  // The fixed seed repeats the same damage on each run with the same standard library, so the
  // round number printed on failure is enough to find the input again.
  std::mt19937 rng(20240613);
  const std::string page = kPage;
  for (int round = 0; round < 3000; ++round) {
    std::string damaged;
    switch (round % 3) {
      case 0: {  // random bytes after a valid opening
        // Keeping the opening intact gets the noise past the check for rich-text form and into the
        // parser proper.
        damaged = "{\\rtf1 ";
        const int n = std::uniform_int_distribution<int>(0, 400)(rng);
        for (int i = 0; i < n; ++i) damaged += static_cast<char>(rng() & 0xFF);
        break;
      }
      case 1: {  // braces and backslashes dropped or doubled
        damaged = page;
        for (int k = 0; k < 8; ++k) {
          // The range is taken anew each time because the length changes; eight removals at most
          // cannot empty the page.
          const std::size_t at = std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(rng);
          // One random bit decides between removing whatever byte stands there and inserting a
          // syntax character, which shifts nesting and escapes.
          if (rng() & 1) {
            damaged.erase(at, 1);
          } else {
            // The literal has four characters, so the remainder by 4 never picks its terminating
            // zero.
            damaged.insert(at, 1, "{}\\'"[rng() % 4]);
          }
        }
        break;
      }
      default: {  // bytes of the page overwritten at random
        damaged = page;
        for (int k = 0; k < 20; ++k)
          damaged[std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(rng)] = static_cast<char>(rng());
        break;
      }
    }
    const RtfDocument d = ReadRtf(damaged);
    // Whatever was read comes out as UTF-8 text a window can show.
    for (const RtfParagraph& p : d.Paragraphs) {
      const std::string t = p.PlainText();
      // Fatal checks end the test at the first bad round instead of repeating the failure
      // thousands of times.
      ASSERT_TRUE(IsValidUtf8(t)) << round;
      // A zero byte is valid UTF-8, so the check above would let it through.
      ASSERT_TRUE(std::all_of(t.begin(), t.end(), [](char c) { return c != '\0'; })) << round;
    }
    // A stop must name a byte position, unless the damage hit the opening and the page is refused
    // as not rich text.
    ASSERT_TRUE(d.Stopped.empty() || d.Stopped.find("byte") != std::string::npos ||
                d.Stopped.find("rich-text") != std::string::npos)
        << d.Stopped;
  }
}

}  // namespace
}  // namespace vor
