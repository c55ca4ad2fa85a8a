#pragma once
#include "formats/Helper.h"
