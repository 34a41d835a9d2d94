#pragma once
// Which picture format a chart is saved in, from the name the user typed and the
// filter chosen in the save dialog.

#include <string>

namespace vor {

enum class PictureFormat { Bmp, Png, Svg };

struct PictureTarget {
  std::string Path;
  PictureFormat Format = PictureFormat::Bmp;
};

// The extension of `path` (bmp, png or svg, in any case) decides. A name without
// one of these gets the format of `chosenFilter`, the filter text the dialog
// shows ("PNG pictures (*.PNG *.png)": its first pattern), and, when it has no
// extension at all, that pattern's extension; `fallback` when the filter names
// none of the three.
PictureTarget PictureTargetFor(const std::string& path, const std::string& chosenFilter, PictureFormat fallback);

// "BMP", "PNG" or "SVG".
const char* PictureFormatName(PictureFormat format);

}  // namespace vor
