#include <gtest/gtest.h>

#include "TestExecution.h"
#include "TestPlanets.h"
#include "maps/MapGeometry.h"
#include "surface/Surface.h"
#include "terrain/MapHeights.h"

using namespace Terrain;
using Maps::DirectionAt;
using Maps::LonLat;
using Maps::LonLatOf;
using UnitPlanet::PlanetRec;

TEST(MapHeights, ViewCentreHasTheRawValueOfTheMapDirectionOfTheTurnedAxis) {
  // One layer shaped as it comes, so that a view's heights are its raw
  // fractal stretched from the view's lowest to its highest cell. The map's
  // raw values at the directions of those cells and of the map's direction
  // of RotateVector(0, 0, 1) must then give the view's centre height.
  struct Angles {
    double drehung, neigung, schwenkung;
  };
  const Angles angles[] = {{0, 0, 0}, {0.6, 0.4, 0}, {-1.2, 2.0, 0.3}, {3.0, -0.7, 1.1}};
  for (const Angles& a : angles) {
    SCOPED_TRACE(testing::Message() << a.drehung << " " << a.neigung << " " << a.schwenkung);
    PlanetRec planet = testplanets::Start();
    planet.Drehung = a.drehung;
    planet.Neigung = a.neigung;
    planet.Schwenkung = a.schwenkung;
    planet.NumberedLayer(1).Typ = 3;
    const UnitPlanet::SurfaceGrid view =
        UnitPlanet::ComputeSurface(planet, 400, 400, 24000.0, testexec::Fast());
    const MapHeights map(planet, UnitPlanet::OctaveCount(24000.0), testexec::Fast());

    UnitPlanet::Vector3D axis{0.0, 0.0, 1.0};
    UnitPlanet::RotateVector(planet, axis);
    const LonLat place = LonLatOf(axis);
    const UnitPlanet::Vector3D mapDirection = DirectionAt(place.lon, place.lat);
    EXPECT_NEAR(mapDirection.x, axis.x, 1e-15);
    EXPECT_NEAR(mapDirection.y, axis.y, 1e-15);
    EXPECT_NEAR(mapDirection.z, axis.z, 1e-15);

    // The view's lowest and highest cells
    int loI = 200, loJ = 200, hiI = 200, hiJ = 200;
    for (int i = 0; i <= 400; ++i) {
      for (int j = 0; j <= 400; ++j) {
        const double h = view(i, j).Height;
        if (h == UnitPlanet::OutsideHeight) continue;
        if (h < view(loI, loJ).Height) loI = i, loJ = j;
        if (h > view(hiI, hiJ).Height) hiI = i, hiJ = j;
      }
    }
    ASSERT_EQ(view(loI, loJ).Height, 0.0);
    ASSERT_NEAR(view(hiI, hiJ).Height, 1.0, 1e-15);
    const double lo = map.RawLayer(1, view(loI, loJ).Direction);
    const double hi = map.RawLayer(1, view(hiI, hiJ).Direction);
    const double centre = view(200, 200).Height;
    EXPECT_NEAR((map.RawLayer(1, mapDirection) - lo) / (hi - lo), centre, 1e-12);
    // At the axis itself, to the last rounding of the view's two stretches
    EXPECT_NEAR((map.RawLayer(1, axis) - lo) / (hi - lo), centre, 1e-15);
  }
}
