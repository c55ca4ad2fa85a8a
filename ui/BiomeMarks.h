// The biomes as the window paints them over its view.
//
// - BiomeMarks: the climate of a planet on a cube-sphere grid (annual mean
//   temperature, precipitation and biome of every cell) and what a
//   direction of the planet finds there.
// - PaintBiomes: repaints the land of a view picture in its biomes'
//   colours under the view's own light (the light of each pixel from the
//   heights the picture was drawn from, as the shading computes it); the
//   sea, and every pixel off the disc, stay as they are.
// - BiomeWork: computes the climate of a planet off the window's thread,
//   with progress and cancel, and keeps the last few planets' climates.
#pragma once

#include <QImage>

#include <memory>

#include "PlanetWork.h"
#include "climate/Climate.h"
#include "exec/Execution.h"
#include "planet/UnitPlanet.h"
#include "surface/ViewCache.h"
#include "water/CubeSphere.h"

class BiomeMarks {
 public:
  // The grid the window's climate uses.
  static constexpr int WindowGrid = 512;

  BiomeMarks(const UnitPlanet::PlanetRec& planet, const Water::CubeSphere& grid,
             Climate::ClimateField field);

  // Whether this is the climate of `planet` (every value but the angles and
  // the erosion: the climate is that of the uneroded ground).
  bool Fits(const UnitPlanet::PlanetRec& planet) const;
  static UnitPlanet::PlanetRec Unturned(UnitPlanet::PlanetRec planet);

  struct Cell {
    double temperatureC, precipitationMm;
    Climate::Biome biome;
  };
  // The cell at a direction of the planet's frame.
  Cell At(const UnitPlanet::Vector3D& direction) const;

 private:
  UnitPlanet::PlanetRec planet;
  Water::CubeSphere grid;
  Climate::ClimateField field;
};

// Paints the land of `image` (RGB32), a picture of `planet` at `extent`
// drawn through `cache` at the image's size, in the colours of the biomes
// (Climate::BiomeInfos) under the view's light.
void PaintBiomes(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
                 const BiomeMarks& marks, const UnitPlanet::ViewCache& cache,
                 const Exec::Execution& exec);

// The climates of the planets the window shows (PlanetWork), on a grid of
// BiomeMarks::WindowGrid unless set.
class BiomeWork : public PlanetWork<BiomeMarks> {
 public:
  BiomeWork();
};
