// The body of the surface's vector rows, written once for any vector width.
//
// Included by the files of the vector paths after their target pragma, with
// a class Isa that gives the vector type D (a GCC vector of W doubles, so
// + - * / work lane by lane), W, a lane mask type Mask and the steps that
// need instructions of their own: splat, the lane numbers 0..W-1, square
// root, the comparisons, the masks' and, or and bits, a lane-wise select,
// masked loads and stores of the first lanes.
//
// Each lane repeats the double operations of the cell-by-cell code
// (ProjectSphere and ViewRotation::Apply; CellNormal, NormalizeVector and
// Intensity in shading/CellShading.cpp) in the same order; square root and
// division are exact in both, so every result is bit-identical. The file
// that includes this one must be compiled with -ffp-contract=off.
//
// Include only after <cstddef>, <cmath> and surface/Surface.h, so that no
// standard header is compiled for the vector target.

namespace UnitPlanet::Simd {
namespace {

template <class Isa>
struct SurfaceBatch {
  using D = typename Isa::D;
  using Mask = typename Isa::Mask;
  static constexpr int W = Isa::W;

  static D Splat(double v) { return Isa::Splat(v); }

  static void ProjectRow(SurfaceGrid& grid, const ViewRotation& rotation, double cx, double cy,
                         double r, int i) {
    const D vr = Splat(r);
    const D r2 = vr * vr;
    const D dy = Splat(i - cy);
    const D dy2 = dy * dy;
    const D cosA = Splat(rotation.cosA), sinA = Splat(rotation.sinA);
    const D cosB = Splat(rotation.cosB), sinB = Splat(rotation.sinB);
    const D cosC = Splat(rotation.cosC), sinC = Splat(rotation.sinC);
    const D steps = Isa::Steps();
    const int last = grid.GridMaxX();
    for (int j0 = 0; j0 <= last; j0 += W) {
      // Column numbers are exact in doubles, so j - cx is the scalar value
      const D dx = (Splat(j0) + steps) - Splat(cx);
      const D d = Isa::Sqrt(dx * dx + dy2);
      const unsigned inside = Isa::Bits(Isa::Less(d, vr));
      const int n = last - j0 + 1 < W ? last - j0 + 1 : W;
      if (inside == 0) {
        // Off the disc: no direction to compute
        for (int l = 0; l < n; ++l) grid(i, j0 + l).Height = OutsideHeight;
        continue;
      }

      // DiscDirection
      const D z = ((Splat(2.0) * Isa::Sqrt(r2 - d * d)) / vr) - Splat(1.0);
      const D x = dx / vr;
      const D y = dy / vr;
      // ViewRotation::Apply: Neigung, Schwenkung, Drehung
      const D z1 = cosA * z + sinA * x;
      const D x1 = cosA * x - sinA * z;
      const D y1 = cosB * y + sinB * z1;
      const D z2 = cosB * z1 - sinB * y;
      const D x2 = cosC * x1 + sinC * y1;
      const D y2 = cosC * y1 - sinC * x1;

      alignas(64) double xs[W], ys[W], zs[W];
      Isa::Store(xs, x2);
      Isa::Store(ys, y2);
      Isa::Store(zs, z2);
      for (int l = 0; l < n; ++l) {
        SurfaceCell& cell = grid(i, j0 + l);
        if ((inside >> l) & 1u) {
          cell.Direction = Vector3D{xs[l], ys[l], zs[l]};
          cell.Height = 0.0;
        } else {
          cell.Height = OutsideHeight;
        }
      }
    }
  }

  // NormalizeVector: a length of 0, infinite or NaN gives (0, 0, -1)
  static void Normalize(D& x, D& y, D& z) {
    const D len = Isa::Sqrt((x * x + y * y) + z * z);
    const Mask usable =
        Isa::And(Isa::NotEqual(len, Splat(0.0)), Isa::Less(len, Splat(HUGE_VAL)));
    const D f = Splat(1.0) / len;
    x = Isa::Select(usable, Splat(0.0), x * f);
    y = Isa::Select(usable, Splat(0.0), y * f);
    z = Isa::Select(usable, Splat(-1.0), z * f);
  }

  static void LightRow(const LightRowInput& in, std::size_t count, const LightParams& p,
                       double* normalZ, double* intensity) {
    const D s = Splat(p.s);
    const D w = Splat(p.w);
    const D outside = Splat(OutsideHeight);
    for (std::size_t k = 0; k < count; k += W) {
      // The last group: only the lanes below count are read and written
      const Mask lanes = Isa::FirstLanes(count - k >= W ? W : static_cast<int>(count - k));
      auto load = [&](const double* array) { return Isa::LoadFirst(lanes, array + k); };
      const D h = load(in.height);
      const D right = load(in.right);
      const D below = load(in.below);

      // SlopeNormal, normalized; flat on the rim
      const D dx = (right - h) / Splat(10.0);
      const D dy = (below - h) / Splat(10.0);
      D nx = Isa::Negate(dx) * s;
      D ny = Isa::Negate(dy) * s;
      D nz = s * s;
      Normalize(nx, ny, nz);
      const Mask rim = Isa::Or(Isa::Equal(right, outside), Isa::Equal(below, outside));
      nx = Isa::Select(rim, nx, Splat(0.0));
      ny = Isa::Select(rim, ny, Splat(0.0));
      nz = Isa::Select(rim, nz, Splat(1.0));
      Isa::StoreFirst(normalZ + k, lanes, nz);

      // The light: the normal bent toward the direction by w
      D vx = w * load(in.dirX) + nx;
      D vy = w * load(in.dirY) + ny;
      D vz = w * load(in.dirZ) + nz;
      Normalize(vx, vy, vz);
      D d = (vx * Splat(p.lightX) + vy * Splat(p.lightY)) + vz * Splat(p.lightZ);
      d = Isa::Select(Isa::Less(d, Splat(0.0)), d, Splat(0.0));
      Isa::StoreFirst(intensity + k, lanes, d * Splat(p.diffus) + Splat(p.ambient));
    }
  }
};

}  // namespace
}  // namespace UnitPlanet::Simd
