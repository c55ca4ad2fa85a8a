// The body of the vector paths, written once for any vector width.
//
// Included by the files of the vector paths after their target pragma, with
// a class Isa that gives the vector type D (a GCC vector of W doubles, so + -
// * and comparisons work lane by lane), W, and the few steps that need
// instructions of their own: splat, load, store, the lattice set-up of one
// axis, which lanes share a lattice cell with a given lane, a lane-wise
// select, and Corners: the corner hashing and gradient fetch of W points in
// cells of their own.
//
// Every lane repeats the scalar code of NoiseFunktion.cpp operation for
// operation, in the same order and in doubles; keep the two in step. The
// file that includes this one must be compiled with -ffp-contract=off.
//
// Include only after <cstddef>, <cstdint> and NoiseFunktion.h, so that no
// standard header is compiled for the vector target.

namespace NoiseFunktion::Simd {
namespace {

// perm[0] in the low and perm[1] in the high half. The entries lie in
// 0..256, so either half read as an unsigned number is the entry.
inline std::uint64_t PermPair(const std::int32_t* p) {
  std::uint64_t v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// Corner hashing of W points, lane by lane in scalar registers, straight into
// the byte offsets of the GradPadded entries b00, b10, b01 and b11 at az.b0
// (the corners at az.b1 are the entries after them). perm[k] and perm[k + 1]
// are read together as one 8-byte pair: (i, j), (b00, b01) and (b10, b11).
template <int W>
[[gnu::always_inline]] inline void HashLaneByLane(const NoiseTables& tables, const std::int64_t* bx,
                                                  const std::int64_t* by, const std::int64_t* bz,
                                                  std::int64_t (*offset)[W]) {
  const std::int32_t* perm = tables.PermTable.data();
  for (int l = 0; l < W; ++l) {
    const std::uint64_t ij = PermPair(perm + bx[l]);
    const std::int64_t yb = by[l];
    const std::uint64_t b0 = PermPair(perm + static_cast<std::int64_t>(ij & 0xFFFFFFFFu) + yb);
    const std::uint64_t b1 = PermPair(perm + static_cast<std::int64_t>(ij >> 32) + yb);
    const std::int64_t zb = bz[l];
    offset[0][l] = (static_cast<std::int64_t>(b0 & 0xFFFFFFFFu) + zb) * 32;
    offset[1][l] = (static_cast<std::int64_t>(b1 & 0xFFFFFFFFu) + zb) * 32;
    offset[2][l] = (static_cast<std::int64_t>(b0 >> 32) + zb) * 32;
    offset[3][l] = (static_cast<std::int64_t>(b1 >> 32) + zb) * 32;
  }
}

template <class Isa>
struct Batch {
  using D = typename Isa::D;
  static constexpr int W = Isa::W;

  static D Splat(double v) { return Isa::Splat(v); }

  static D SCurve(D t) { return t * t * (Splat(3.0) - Splat(2.0) * t); }
  static D Lerp(D t, D a, D b) { return (b - a) * t + a; }
  static D Corner(D qx, D qy, D qz, D rx, D ry, D rz) { return qx * rx + qy * ry + qz * rz; }

  // Interpolation along x, then y, then z, as in the scalar Noise3.
  // gradients(c, g0, g1) gives the gradients of corner c (0..3: b00, b10,
  // b01, b11) at the z layers az.b0 (g0) and az.b1 (g1), one vector per
  // component.
  template <class Gradients>
  [[gnu::always_inline]] static D Interpolate(const Gradients& gradients, D rx0, D rx1, D ry0,
                                              D ry1, D rz0, D rz1) {
    const D sx = SCurve(rx0);
    const D sy = SCurve(ry0);
    const D sz = SCurve(rz0);
    const D rx[2] = {rx0, rx1};
    const D ry[2] = {ry0, ry1};

    // Corner values: corner c at layer k, interpolated along x as soon as
    // both corners of a pair are there, which keeps fewer values alive
    D edge[2][2];
    for (int pair = 0; pair < 2; ++pair) {
      D value[2][2];
      for (int c = 0; c < 2; ++c) {
        D g0[3], g1[3];
        gradients(2 * pair + c, g0, g1);
        value[c][0] = Corner(g0[0], g0[1], g0[2], rx[c], ry[pair], rz0);
        value[c][1] = Corner(g1[0], g1[1], g1[2], rx[c], ry[pair], rz1);
      }
      for (int k = 0; k < 2; ++k) edge[pair][k] = Lerp(sx, value[0][k], value[1][k]);
    }
    D layer[2];
    for (int k = 0; k < 2; ++k) layer[k] = Lerp(sy, edge[0][k], edge[1][k]);
    return Lerp(sz, layer[0], layer[1]);
  }

  // Noise3 of W points. Lanes whose lattice set-up the vector code cannot do
  // exactly are marked in `slow`; their result here is meaningless.
  //
  // The scalar code reads PermTable[(b0 + 1) & 255] and GradTable[b +
  // ((b0 + 1) & 255)]; here they are PermTable[b0 + 1] and GradTable[b + b0 +
  // 1]. Both tables repeat entries 0..258 at 256..514, and b <= 256, so these
  // are the same entries, and the second corner of each pair is the entry
  // right after the first.
  [[gnu::always_inline]] static D Noise3(const NoiseTables& tables, D x, D y, D z,
                                         unsigned& slow) {
    const std::int32_t* perm = tables.PermTable.data();
    const auto& padded = tables.GradPadded;

    // Lattice set-up
    alignas(64) std::int64_t bx[W], by[W], bz[W];
    D rx0, rx1, ry0, ry1, rz0, rz1;
    slow |= Isa::SetupAxis(x, bx, rx0, rx1);
    slow |= Isa::SetupAxis(y, by, ry0, ry1);
    slow |= Isa::SetupAxis(z, bz, rz0, rz1);

    // Neighbouring points at the lower octaves lie in one lattice cell, or
    // in two: those of lane 0 and those of the last lane. Then the corners
    // of those two lanes serve every lane, hashed and read once each.
    constexpr unsigned AllLanes = (1u << W) - 1;
    const unsigned firstCell = Isa::SameCellAs(bx, by, bz, 0);
    const unsigned lastCell =
        firstCell == AllLanes ? 0u : Isa::SameCellAs(bx, by, bz, W - 1) & ~firstCell;
    if ((firstCell | lastCell) == AllLanes) {
      auto entries = [&](int l, std::int64_t* entry) {
        const std::int64_t i = perm[bx[l]];
        const std::int64_t j = perm[bx[l] + 1];
        entry[0] = perm[i + by[l]] + bz[l];
        entry[1] = perm[j + by[l]] + bz[l];
        entry[2] = perm[i + by[l] + 1] + bz[l];
        entry[3] = perm[j + by[l] + 1] + bz[l];
      };
      std::int64_t first[4], last[4];
      entries(0, first);
      if (lastCell != 0) entries(W - 1, last);
      auto gradients = [&](int c, D* g0, D* g1) {
        const double* a = padded[static_cast<std::size_t>(first[c])].data();
        for (int e = 0; e < 3; ++e) {
          g0[e] = Splat(a[e]);
          g1[e] = Splat(a[e + 4]);
        }
        if (lastCell == 0) return;
        const double* b = padded[static_cast<std::size_t>(last[c])].data();
        for (int e = 0; e < 3; ++e) {
          g0[e] = Isa::Select(lastCell, g0[e], Splat(b[e]));
          g1[e] = Isa::Select(lastCell, g1[e], Splat(b[e + 4]));
        }
      };
      return Interpolate(gradients, rx0, rx1, ry0, ry1, rz0, rz1);
    }

    // Points in cells of their own: the Isa hashes their corners and fetches
    // their gradients, in the way its processor runs fastest
    const typename Isa::Corners corners(tables, bx, by, bz);
    auto gradients = [&](int c, D* g0, D* g1) { corners.Gradients(c, g0, g1); };
    return Interpolate(gradients, rx0, rx1, ry0, ry1, rz0, rz1);
  }

  // The landscape types, as in NoiseFunktion.cpp.
  struct Fractal {
    const NoiseTables& tables;
    const ExponentTables& exps;
    int typ, n;
    double anstieg, offset;

    D FBm(FBmMode mode, D x, D y, D z, unsigned& slow) const {
      D sum = Splat(0.0);
      for (int k = 1; k <= n; ++k) {
        const D up = Splat(exps.ExponentUp[k]);
        const D term = Noise3(tables, x * up, y * up, z * up, slow) * Splat(exps.ExponentDown[k]);
        sum += (mode == FBmMode::SumOfMagnitudes) ? Isa::Abs(term) : term;
      }
      return sum;
    }

    D MultiFractal(D x, D y, D z, unsigned& slow) const {
      const D an = Splat(anstieg);
      const D off = Splat(offset);
      D value = Splat(1.0);
      for (int k = 1; k <= n; ++k) {
        const D v = Noise3(tables, x, y, z, slow) + off;
        x *= an;
        y *= an;
        z *= an;
        value = (value * v) * Splat(exps.ExponentDown[k]);
      }
      return value;
    }

    D HeteroTerrain(D x, D y, D z, unsigned& slow) const {
      const D an = Splat(anstieg);
      const D off = Splat(offset);
      D value = Noise3(tables, x, y, z, slow) + off;
      x *= an;
      y *= an;
      z *= an;
      for (int k = 1; k <= n; ++k) {
        const D v = (Noise3(tables, x, y, z, slow) + off) * Splat(exps.ExponentUp[k]);
        x *= an;
        y *= an;
        z *= an;
        value = ((value * v) * Splat(exps.ExponentDown[k])) + value;
      }
      return value;
    }

    D HybridMultiFractal(D x, D y, D z, unsigned& slow) const {
      const D an = Splat(anstieg);
      const D off = Splat(offset);
      const D one = Splat(1.0);
      D result = (Noise3(tables, x, y, z, slow) + off) * Splat(exps.ExponentUp[0]);
      D weight = result;
      x *= an;
      y *= an;
      z *= an;
      for (int k = 1; k <= n; ++k) {
        const D s = (Noise3(tables, x, y, z, slow) + off) * Splat(exps.ExponentUp[k]);
        x *= an;
        y *= an;
        z *= an;
        weight = (weight > one) ? one : weight;  // no lower bound
        result = ((weight * s) * Splat(exps.ExponentDown[k])) + result;
        weight = weight * s;
      }
      return result;
    }

    D RidgedMultiFractal(D x, D y, D z, unsigned& slow) const {
      const D an = Splat(anstieg);
      const D off = Splat(offset);
      const D zero = Splat(0.0);
      const D one = Splat(1.0);
      const D gain = Splat(2.0);
      D noise = Noise3(tables, x, y, z, slow);
      noise = (noise < zero) ? -noise : noise;
      D signal = off - noise;
      signal = signal * signal;
      D result = signal;
      for (int k = 1; k <= n; ++k) {
        x *= an;
        y *= an;
        z *= an;
        D weight = signal * gain;
        weight = (weight > one) ? one : weight;
        weight = (weight < zero) ? zero : weight;
        noise = Noise3(tables, x, y, z, slow);
        noise = (noise < zero) ? -noise : noise;
        signal = off - noise;
        signal = signal * signal;
        signal = signal * weight;
        result = (signal * Splat(exps.ExponentUp[k])) + result;
      }
      return result;
    }

    D operator()(D x, D y, D z, unsigned& slow) const {
      switch (typ) {
        case 0: return FBm(FBmMode::Sum, x, y, z, slow);
        case 1: return FBm(FBmMode::SumOfMagnitudes, x, y, z, slow);
        case 2: return MultiFractal(x, y, z, slow);
        case 3: return HeteroTerrain(x, y, z, slow);
        case 4: return HybridMultiFractal(x, y, z, slow);
        case 5: return RidgedMultiFractal(x, y, z, slow);
        default: return Splat(0.0);
      }
    }
  };

  // Runs `eval` over the points W at a time (the last group padded with
  // zeros) and recomputes the lanes marked slow with `scalar`.
  template <class Eval, class Scalar>
  static void Row(const double* x, const double* y, const double* z, double* out,
                  std::size_t count, const Eval& eval, const Scalar& scalar) {
    std::size_t i = 0;
    for (; i + W <= count; i += W) {
      unsigned slow = 0;
      Isa::Store(out + i, eval(Isa::Load(x + i), Isa::Load(y + i), Isa::Load(z + i), slow));
      for (; slow != 0; slow &= slow - 1) {
        const std::size_t l = i + static_cast<std::size_t>(__builtin_ctz(slow));
        out[l] = scalar(x[l], y[l], z[l]);
      }
    }
    if (i == count) return;

    // The last group: fewer than W points
    alignas(64) double px[W] = {}, py[W] = {}, pz[W] = {}, po[W];
    const std::size_t rest = count - i;
    for (std::size_t l = 0; l < rest; ++l) {
      px[l] = x[i + l];
      py[l] = y[i + l];
      pz[l] = z[i + l];
    }
    unsigned slow = 0;
    Isa::Store(po, eval(Isa::Load(px), Isa::Load(py), Isa::Load(pz), slow));
    for (std::size_t l = 0; l < rest; ++l) {
      out[i + l] = ((slow >> l) & 1u) ? scalar(px[l], py[l], pz[l]) : po[l];
    }
  }

  static void Noise3Row(const NoiseTables& tables, const double* x, const double* y,
                        const double* z, double* out, std::size_t count) {
    Row(
        x, y, z, out, count,
        [&](D px, D py, D pz, unsigned& slow) { return Noise3(tables, px, py, pz, slow); },
        [&](double px, double py, double pz) { return NoiseFunktion::Noise3(tables, px, py, pz); });
  }

  static void FractalNoiseRow(const NoiseTables& tables, const ExponentTables& exps,
                              const UnitPlanet::NoiseRec& layer, int octaves, const double* x,
                              const double* y, const double* z, double* out, std::size_t count) {
    const Fractal fractal{tables, exps, layer.Typ, OctaveLimit(octaves), layer.Anstieg,
                          layer.Offset};
    Row(x, y, z, out, count, fractal, [&](double px, double py, double pz) {
      return NoiseFunktion::FractalNoise(tables, exps, layer, octaves, px, py, pz);
    });
  }
};

}  // namespace
}  // namespace NoiseFunktion::Simd
