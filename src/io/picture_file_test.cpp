/*
 * Runs PictureTargetFor over a table of path and filter pairs with Bmp as the fallback, then
 * checks two of the format names. The rows are independent, and each compares both the resulting
 * path and the format.
 */
#include "io/picture_file.h"

#include <gtest/gtest.h>

namespace vor {
namespace {

// The upper-case pattern comes first, so an extension added from this filter is expected in upper
// case.
constexpr const char* kPng = "PNG pictures (*.PNG *.png)";
constexpr const char* kBmp = "Bitmaps  (*.BMP *.bmp)";

TEST(PictureFileTest, TheNamesExtensionDecidesThenTheChosenFilter) {
  struct Case {
    const char* Path;
    const char* Filter;
    const char* Expected;
    PictureFormat Format;
  };
  const Case cases[] = {
      {"/r/plot", kPng, "/r/plot.PNG", PictureFormat::Png},  // the case: not a BMP
      {"/r/plot", kBmp, "/r/plot.BMP", PictureFormat::Bmp},
      {"/r/plot.png", kBmp, "/r/plot.png", PictureFormat::Png},
      {"/r/plot.Bmp", kPng, "/r/plot.Bmp", PictureFormat::Bmp},
      {"/r/plot.svg", "", "/r/plot.svg", PictureFormat::Svg},
      {"/r/plot.v2", kPng, "/r/plot.v2", PictureFormat::Png},  // an extension of the user's own stays
      {"/r.d/plot", "SVG pictures (*.SVG *.svg)", "/r.d/plot.SVG", PictureFormat::Svg},
      {"/r/plot", "All files (*)", "/r/plot", PictureFormat::Bmp},
  };
  for (const Case& c : cases) {
    const PictureTarget t = PictureTargetFor(c.Path, c.Filter, PictureFormat::Bmp);
    // The path and filter are printed on a mismatch because all rows share these two assertions.
    EXPECT_EQ(t.Path, c.Expected) << c.Path << " " << c.Filter;
    EXPECT_EQ(t.Format, c.Format) << c.Path << " " << c.Filter;
  }
  EXPECT_STREQ(PictureFormatName(PictureFormat::Png), "PNG");
  EXPECT_STREQ(PictureFormatName(PictureFormat::Bmp), "BMP");
}

}  // namespace
}  // namespace vor
