// A globe turned by hand: the turn that keeps a grabbed point of the
// surface under the pointer.
//
// Pixels are those of a view of `width` x `height` pixels whose half-width
// stands for `extent` (as PickSurfacePoint places them); directions are in
// the planet's frame.
#pragma once

#include "planet/UnitPlanet.h"
#include "surface/Surface.h"

namespace GlobeHand {

// Sets the angles of `planet` to those of `start` turned by hand
// (TurnByDrag) so that the view shows the direction `grabbed` (any length)
// at the pixel
// (x, y), searching from the turn (across, down) (radians), which becomes
// the turn found. False, with `planet`, `across` and `down` as they were,
// when the pixel is off the disc or no turn shows `grabbed` there to within
// a millionth of a radian.
bool FollowPointer(UnitPlanet::PlanetRec& planet, const UnitPlanet::PlanetRec& start,
                   const UnitPlanet::Vector3D& grabbed, int width, int height, double extent,
                   int x, int y, double& across, double& down);

}  // namespace GlobeHand
