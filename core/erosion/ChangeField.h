// The erosion's change of the ground as a smooth function over the sphere:
// the grid's per-cell values interpolated bicubically (Catmull-Rom) in the
// equiangular coordinates of the face that holds the direction. The cells
// of the 4 x 4 stencil beyond a face's edge are the cells of the adjacent
// face that hold the face's grid continued over its edge, so the field
// crosses the cube's edges without a step of a cell. Every value is a
// function of the direction alone (the same for any map, tile or thread).
#pragma once

#include <vector>

#include "water/CubeSphere.h"

namespace Erosion {

class ChangeField {
 public:
  // `values`: one a cell of `grid`, in CubeSphere's layout.
  ChangeField(const Water::CubeSphere& grid, std::vector<float> values);

  // The value at a unit direction.
  double At(const Water::Vector3D& direction) const;

 private:
  double Sample(int face, int column, int row) const;

  Water::CubeSphere grid_;
  std::vector<float> values_;
  // Per face: its centre's axis and the directions of s and t on its plane
  std::vector<Water::Vector3D> normal_, right_, down_;
};

}  // namespace Erosion
