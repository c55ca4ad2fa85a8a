// The parts of a kind of map that compute (MapKinds.h names the kinds): how
// the sampler fills a band of its cells, and what its files say about
// themselves. Only the sampler, the writing and the table include this.
#pragma once

#include <vector>

#include "formats/RasterWriter.h"
#include "maps/MapKinds.h"
#include "maps/MapSampler.h"
#include "planet/UnitPlanet.h"

namespace Maps {

struct KindParts {
  // Made once per sampler, before any band (null: nothing to make).
  void (MapSampler::*prepare)();
  // True when a cell needs the heights of the next column and row (the
  // albedo's rules): the band's heights are then made in a loop of their
  // own, one row more, before the cells.
  bool (*albedo)(const MapRequest& request);
  // The heights a cell takes (1, or 5 with the points around it).
  int (*points)(const MapRequest& request);
  // Fills the band (MapSampler::Fill).
  void (MapSampler::*fill)(const MapSampler::Band& band) const;
  // The metadata of the kind's files (mask: a mask's own PNG, else -1).
  void (*metadata)(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                   const MapRequest& request, int mask);
};

// The kinds' metadata (MapWriting.cpp).
void HeightMetadata(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                    const MapRequest& request, int mask);
void ColorMetadata(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                   const MapRequest& request, int mask);
void MasksMetadata(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                   const MapRequest& request, int mask);
void FlowMetadata(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                  const MapRequest& request, int mask);
void SplatMetadata(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                   const MapRequest& request, int mask);
void ClimateMetadata(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                     const MapRequest& request, int mask);
void NormalMetadata(std::vector<Raster::MetadataItem>& items, const UnitPlanet::PlanetRec& planet,
                    const MapRequest& request, int mask);

// A band of a part being filled, as the kinds' samplers get it.
struct MapSampler::Band {
  const MapPart& part;
  Raster::RowBand& band;
  int mask;                  // masks: the mask of its own PNG, or -1
  Exec::RowPasses* passes;   // null: no progress
  int columns, rows;         // of the cells' heights (albedo: one more each)
  long long firstRow;        // of the grid
  MapGrid grid;              // of the heights' columns
  long long noiseWork;       // a row's work for ParallelRows
};

}  // namespace Maps
