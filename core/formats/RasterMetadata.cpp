/*
 * Number text from std::to_chars without a precision, free of the locale: 0.1 gives "0.1".
 */
#include "formats/RasterMetadata.h"

#include <charconv>

namespace Raster {

std::string ShortestText(double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace Raster
