// Whole-planet maps: the planet's heights or colours over the whole sphere,
// in the planet's own frame (MapGeometry.h), written through the raster
// writer (formats/RasterWriter.h) in bands of rows, so that memory stays
// bounded by a band whatever the map's size.
//
// A map is made for a request (MapRequest.h: its kinds, projections, tiles
// and file names) by sampling its cells (MapSampler.h) and writing them here.
#pragma once

#include <string>

#include "exec/Execution.h"
#include "maps/MapRequest.h"
#include "planet/UnitPlanet.h"

namespace Maps {

// Makes the map of the planet that the request describes, named after
// fileName (MapRequest.h). Files are reserved before the
// computation, so an unwritable target fails at once. Several files are made
// in a hidden folder beside the target (".NAME.vendrola-PID-HOST-RANDOM.partial",
// formats/Temporaries.h: threads of one process making maps in one folder at
// the same time each have their own) and moved into place once all are
// complete; a failure or a cancellation leaves none of
// them, the old files unchanged.
//
// A mosaic of tiles made before (mosaicOnly) is written only when every tile
// of every mosaic is the one the request makes: its file present, its
// format, its size and every metadata item above (planet, octaves,
// projection, kind, width, face, shading and seed, its place among the
// tiles) and every cell readable (a tile cut short is refused); else
// FileError names the first tile that is missing or differs,
// and what differs, and no mosaic is written or changed.
//
// Throws std::invalid_argument (CheckMapRequest, a planet's radius outside
// 1e-06..1e+27 km for a warped map or one of metres, or an equirectangular map of a planet whose radius in
// metres cannot be georeferenced), FileError
// (the file's name and the reason), std::bad_alloc, and Exec::Cancelled when
// `control`'s cancel flag became true. Progress counts rows of the loops of
// all files.
void WriteMap(const std::string& fileName, const MapRequest& request,
              const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
              const Exec::RowControl* control = nullptr);

}  // namespace Maps
