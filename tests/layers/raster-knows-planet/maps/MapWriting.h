#pragma once
#include "maps/MapRequest.h"
