/*
 * Works out the path and format a picture is saved with. PictureTargetFor tries the path's own
 * extension, then the first pattern of the dialog filter, then the fallback, and extends the path
 * only when it has no extension. It works on strings alone and touches no file.
 */
#include "io/picture_file.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace vor {

namespace {

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, so the lambda takes each byte as
  // unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::optional<PictureFormat> FormatOfExtension(const std::string& extension) {
  const std::string e = Lower(extension);
  if (e == "bmp") return PictureFormat::Bmp;
  if (e == "png") return PictureFormat::Png;
  if (e == "svg") return PictureFormat::Svg;
  return std::nullopt;
}

// The extension of the file name, without the dot; empty when there is none.
std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: "/r.d/plot" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

PictureTarget PictureTargetFor(const std::string& path, const std::string& chosenFilter, PictureFormat fallback) {
  const std::string extension = ExtensionOf(path);
  if (const auto own = FormatOfExtension(extension)) return {path, *own};
  PictureFormat format = fallback;
  std::string filterExtension;
  const std::size_t star = chosenFilter.find("*.");
  if (star != std::string::npos) {
    const std::size_t end = chosenFilter.find_first_of(" ;)", star);
    // Skips the "*." and stops at the space, so "(*.PNG *.png)" gives "PNG", in the filter's own
    // case.
    filterExtension = chosenFilter.substr(star + 2, end == std::string::npos ? std::string::npos : end - star - 2);
    if (const auto f = FormatOfExtension(filterExtension)) format = *f;
  }
  const bool named = FormatOfExtension(filterExtension).has_value();
  // "/r/plot.v2" keeps its name and takes only the format from the filter.
  return {extension.empty() && named ? path + "." + filterExtension : path, format};
}

const char* PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Svg: return "SVG";
    case PictureFormat::Bmp: break;
  }
  return "BMP";
}

}  // namespace vor
