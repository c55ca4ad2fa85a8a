// The eroded ground as the window shows it over its pictures.
//
// - ErosionMarks: a planet's erosion (PlanetRec::Erosion, its steps and
//   parameters) made on a cube-sphere grid: the change of the ground in the
//   heights' units (metres over the planet's default relief range, as the
//   maps take it), smooth between the cells (Erosion::ChangeField).
// - RelightEroded: relights the land of a view picture with the normals of
//   the eroded heights. Each land pixel keeps its colour and takes the light
//   of the eroded ground: the pixel times the light of the eroded normal over
//   the light of the normal it was drawn with, so the valleys show as the
//   hillshade of the ground the maps have. The sea, and every pixel off the
//   disc or without light, stay as they are.
// - ErosionWork: erodes a planet off the window's thread, with progress and
//   cancel, and keeps the last few planets' erosions (PlanetWork). Unlike
//   the rivers and the biomes, nothing starts it but the erosion panel's
//   Erode.
#pragma once

#include <QImage>

#include <memory>
#include <vector>

#include "PlanetWork.h"
#include "erosion/ChangeField.h"
#include "exec/Execution.h"
#include "planet/UnitPlanet.h"
#include "surface/ViewCache.h"
#include "water/CubeSphere.h"

class ErosionMarks {
 public:
  // The grid the window's erosion uses.
  static constexpr int WindowGrid = 256;

  // `changeUnits`: one a cell of `grid`, eroded minus original ground in
  // the heights' units.
  ErosionMarks(const UnitPlanet::PlanetRec& planet, const Water::CubeSphere& grid,
               std::vector<float> changeUnits);

  // Whether this is the erosion of `planet`: every value but the angles,
  // the erosion's own included.
  bool Fits(const UnitPlanet::PlanetRec& planet) const;
  static UnitPlanet::PlanetRec Unturned(UnitPlanet::PlanetRec planet);

  // The change (heights' units) at a direction of the planet's frame.
  double At(const UnitPlanet::Vector3D& direction) const;
  // The same field, for the maps (Maps::MapSampler takes it).
  const std::shared_ptr<const Erosion::ChangeField>& Change() const { return change; }
  int Grid() const { return gridSide; }
  const UnitPlanet::ErosionRec& Erosion() const { return planet.Erosion; }

 private:
  UnitPlanet::PlanetRec planet;
  int gridSide;
  std::shared_ptr<const Erosion::ChangeField> change;
};

// Relights the land of `image` (RGB32), a picture of `planet` at `extent`
// drawn through `cache` at the image's size, with the eroded heights.
void RelightEroded(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
                   const ErosionMarks& marks, const UnitPlanet::ViewCache& cache,
                   const Exec::Execution& exec);

// The erosions of the planets the window shows (PlanetWork), on a grid of
// ErosionMarks::WindowGrid unless set. A planet whose erosion is off (0
// steps) fails with the reason.
class ErosionWork : public PlanetWork<ErosionMarks> {
 public:
  ErosionWork();
};
