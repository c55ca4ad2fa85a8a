#pragma once
#include "planet/UnitPlanet.h"
