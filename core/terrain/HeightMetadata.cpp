/*
 * Writes into a raster's description the unit of its heights, as an offset and scale in metres or
 * as unitless values, with matching metadata items.
 */
#include "terrain/HeightMetadata.h"

#include "formats/RasterMetadata.h"

namespace Terrain {

using Raster::ShortestText;

void DescribeHeightUnits(Raster::RasterDescription& d, const UnitPlanet::PlanetRec& planet,
                         const HeightUnits& units) {
  if (!units.metres) {
    d.metres.reset();
    d.metadata.push_back({MetadataUnits, "unit"});
    return;
  }
  // Throws before d is touched, so a bad range leaves the description as it was.
  const ReliefRange range = UnitsRange(planet, units);
  const double span = range.high - range.low;
  const double sea = SeaLevelHeight(planet);
  // Metres above sea level: (h - sea) * span, height 0 at -sea * span
  d.metres = Raster::RasterDescription::Metres{-sea * span, span};
  d.metadata.push_back({MetadataUnits, "m"});
  d.metadata.push_back({MetadataRelief, ShortestText(range.low) + "," + ShortestText(range.high)});
  // With range -11000..9000 and sea 0.5, span is 20000 and this gives -1000.
  d.metadata.push_back({MetadataSeaLevel, ShortestText(range.low + sea * span)});
}

}  // namespace Terrain
