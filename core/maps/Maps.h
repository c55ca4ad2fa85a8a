// Whole-planet maps, all of them: the request (MapRequest.h), the cells
// (MapSampler.h) and the writing (MapWriting.h). Code that needs only one of
// them includes that one: the request's header computes nothing.
#pragma once

#include "maps/MapRequest.h"
#include "maps/MapSampler.h"
#include "maps/MapWriting.h"
