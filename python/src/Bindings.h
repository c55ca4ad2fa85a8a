// The parts of the Python module `_vendrola`, bound in Module.cpp.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace VendrolaPython {

namespace py = pybind11;

// The classes Planet (UnitPlanet::PlanetRec) and Layer (UnitPlanet::NoiseRec)
// with their fields, files and copies.
void BindPlanet(py::module_& m);

// vendrola.drainage: the water's drainage of a planet (WaterBindings.cpp).
void BindWater(py::module_& m);
// vendrola.climate: the climate of a planet on the same grid
// (ClimateBindings.cpp).
void BindClimate(py::module_& m);

// A file name from a str or an os.PathLike (os.fspath); TypeError for others.
std::string PathArgument(const py::object& path);

// A seed 0..2^64-1 from a Python int; ValueError (naming `what`) otherwise.
std::uint64_t SeedArgument(const py::object& seed, const char* what);

}  // namespace VendrolaPython
