// How a picture is shaded: in colour (sea, ice, rock, snow and land by
// temperature, with a random speckle drawn from the generator) or in gray
// (the height itself, drawing nothing); both are lit alike.
#pragma once

namespace UnitPlanet {

// 1 and 2, as the window's ShadeMode numbers them.
enum class ShadeMode { Color = 1, Gray = 2 };

}  // namespace UnitPlanet
