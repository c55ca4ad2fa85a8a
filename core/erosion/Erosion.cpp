#include "erosion/Erosion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "erosion/Routing.h"
#include "exec/ParallelRows.h"

namespace Erosion {

using Water::CellIndex;
using Water::CubeSphere;
using Water::NoCell;

namespace {

std::string Text(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  return s.str();
}

void Range(double v, double lo, double hi, const char* option, const char* what) {
  if (!std::isfinite(v) || v < lo || v > hi) {
    throw std::invalid_argument(std::string(option) + ": " + Text(v) + " is out of range; " + what);
  }
}

double Arc(const Water::Vector3D& u, const Water::Vector3D& v) {
  const double cx = u.y * v.z - u.z * v.y, cy = u.z * v.x - u.x * v.z, cz = u.x * v.y - u.y * v.x;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), u.x * v.x + u.y * v.y + u.z * v.z);
}

// The cells around a cell: ring[(dr + 1) * 3 + dc + 1] for column and row
// steps dc, dr of -1..1 as its face sees them (the cell itself in the
// middle; NoCell for the diagonal missing at a cube corner)
std::array<CellIndex, 9> Ring(const CubeSphere& grid, CellIndex cell, int column, int row) {
  const int N = grid.N();
  std::array<CellIndex, 9> ring{};
  if (column > 0 && row > 0 && column < N - 1 && row < N - 1) {
    const auto w = static_cast<CellIndex>(N);
    ring = {cell - w - 1, cell - w, cell - w + 1, cell - 1, cell, cell + 1,
            cell + w - 1, cell + w, cell + w + 1};
    return ring;
  }
  std::array<CellIndex, 8> around{};
  grid.Neighbours(cell, around);
  int k = 0;
  for (int dr = -1; dr <= 1; ++dr) {
    for (int dc = -1; dc <= 1; ++dc) {
      CellIndex& at = ring[static_cast<std::size_t>((dr + 1) * 3 + dc + 1)];
      const bool outC = column + dc < 0 || column + dc >= N;
      const bool outR = row + dr < 0 || row + dr >= N;
      if (dc == 0 && dr == 0) {
        at = cell;
      } else if (outC && outR) {
        at = NoCell;
      } else {
        at = around[static_cast<std::size_t>(k++)];
      }
    }
  }
  return ring;
}

// The four cells across a cell's edges: left, right, above, below
std::array<CellIndex, 4> EdgeNeighbours(const CubeSphere& grid, CellIndex cell) {
  const CubeSphere::Place p = grid.PlaceOf(cell);
  const std::array<CellIndex, 9> ring = Ring(grid, cell, p.column, p.row);
  return {ring[3], ring[5], ring[1], ring[7]};
}

Water::Vector3D Minus(const Water::Vector3D& a, const Water::Vector3D& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(const Water::Vector3D& a, const Water::Vector3D& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Water::Vector3D Unit(const Water::Vector3D& a) {
  const double l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// The diffusion's geometry, the same on every face (the faces are congruent
// and each is symmetric under mirroring its columns, its rows and the two).
// The flux through an edge follows the gradient across it: with e the
// direction from the centre before the edge to the one after it (d apart),
// t the edge's direction (length L, from corner A to corner B) and n its
// normal, both on the sphere's tangent plane at the edge's middle,
//   grad.n = ((z_after - z_before) / d - (e.t) (z_B - z_A) / L) / (e.n),
// and the flux is D L grad.n: a weight w = L / (d e.n) on the difference
// of the centres and c = (e.t) / (e.n) on the difference of the corners
// (each corner the mean of the cells that meet there), which is the cross
// term where the grid's lines meet off the right angle.
// edge[k * N + r], cross[k * N + r]: the edge between columns k - 1 and k
// in row r (k = 0..N, the face's own edges at 0 and N), e along the columns
// and t along the rows (A the corner (k, r)); the edge between rows k - 1
// and k in column c is entry k * N + c, e along the rows, t along the
// columns (A the corner (c, k)). Float: the weights need no more, and the
// fluxes are as exactly opposite with them.
struct FaceGeometry {
  int n = 0;
  std::vector<float> edge;   // (N + 1) * N
  std::vector<float> cross;  // (N + 1) * N
  double maxRatio = 0.0;     // max over cells of sum(w) / area, 1/m^2

  explicit FaceGeometry(const CubeSphere& grid) : n(grid.N()) {
    const int N = n;
    edge.assign(static_cast<std::size_t>(N + 1) * N, 0.0f);
    cross.assign(static_cast<std::size_t>(N + 1) * N, 0.0f);
    std::vector<double> areaM2(static_cast<std::size_t>(N) * N, 0.0);  // per (column, row)
    // One quadrant computed, the others mirrored so that equal edges have
    // equal bits (the cross term changes its sign with a mirror)
    for (int k = 0; k <= N / 2; ++k) {
      for (int r = 0; r < (N + 1) / 2; ++r) {
        const Water::Vector3D a = grid.Corner(0, k, r), bc = grid.Corner(0, k, r + 1);
        const double length = Arc(a, bc);
        // k = 0: the cell (0, r) and the one across the face's edge
        const CellIndex here = grid.Cell(0, std::min(k, N - 1), r);
        const CellIndex before = k == 0 ? EdgeNeighbours(grid, here)[0] : here - 1;
        const Water::Vector3D ci = grid.Centre(before), cj = grid.Centre(here);
        const double d = Arc(ci, cj);
        const Water::Vector3D m = Unit({a.x + bc.x, a.y + bc.y, a.z + bc.z});
        const auto plane = [&](const Water::Vector3D& v) {
          const double along = Dot(v, m);
          return Water::Vector3D{v.x - along * m.x, v.y - along * m.y, v.z - along * m.z};
        };
        const Water::Vector3D e = Unit(plane(Minus(cj, ci))), t = Unit(plane(Minus(bc, a)));
        // The normal: e less its part along t
        const double et = Dot(e, t);
        const double en = std::sqrt(std::max(0.0, 1.0 - et * et));
        const auto w = static_cast<float>(length / (d * en));
        const auto c = static_cast<float>(et / en);
        for (const int kk : {k, N - k}) {
          for (const int rr : {r, N - 1 - r}) {
            const std::size_t i = static_cast<std::size_t>(kk) * N + rr;
            edge[i] = w;
            const bool flipped = (kk != k) != (rr != r);
            cross[i] = (kk == N - kk || rr == N - 1 - rr) ? 0.0f : flipped ? -c : c;
          }
        }
      }
    }
    // Areas mirrored likewise
    for (int r = 0; r < (N + 1) / 2; ++r) {
      for (int c = 0; c < (N + 1) / 2; ++c) {
        const double a = grid.AreaKm2(grid.Cell(0, c, r)) * 1.0e6;
        for (const int cc : {c, N - 1 - c}) {
          for (const int rr : {r, N - 1 - r}) areaM2[static_cast<std::size_t>(rr) * N + cc] = a;
        }
      }
    }
    for (int r = 0; r < N; ++r) {
      for (int c = 0; c < N; ++c) {
        double sum = 0.0;
        for (const std::size_t e : {static_cast<std::size_t>(c) * N + r,
                                    static_cast<std::size_t>(c + 1) * N + r,
                                    static_cast<std::size_t>(r) * N + c,
                                    static_cast<std::size_t>(r + 1) * N + c}) {
          sum += edge[e];
        }
        maxRatio = std::max(maxRatio, sum / areaM2[static_cast<std::size_t>(r) * N + c]);
      }
    }
  }
};

// The lakes' cells, lake by lake in index order
struct LakeCells {
  std::vector<std::uint32_t> offsets;
  std::vector<CellIndex> cells;
  explicit LakeCells(const Water::Drainage& d) {
    offsets.assign(d.lakes.size() + 1, 0);
    for (const std::int32_t l : d.lake) {
      if (l >= 0) ++offsets[static_cast<std::size_t>(l) + 1];
    }
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    cells.resize(offsets.back());
    std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
    for (std::size_t i = 0; i < d.lake.size(); ++i) {
      if (d.lake[i] >= 0) cells[next[static_cast<std::size_t>(d.lake[i])]++] = static_cast<CellIndex>(i);
    }
  }
};

class Stepper {
 public:
  Stepper(const CubeSphere& grid, const FaceGeometry& geometry, const Router& router,
          const ErosionOptions& o)
      : grid_(grid), geo_(geometry), router_(router), o_(o) {}

  // One step of the heights `z` on the routing `d`. The routing's areas
  // are the step's working array: each cell's area is read once and then
  // replaced by the sediment leaving it (m^3), and the diffusion's new
  // heights are written there and swapped into `z`, so that the routing
  // must be made again before the next step. Returns the step's volumes.
  StepBalance Step(Water::Drainage& d, std::vector<double>& z, const Exec::Execution& exec,
                   const Exec::RowControl* control) {
    StepBalance b;
    const double dt = o_.yearsPerStep;
    const double rise = o_.uplift * dt;
    std::vector<double>& sediment = d.areaKm2;  // m^3 passing each cell (0 on the sea)

    // Each cell's factor F of the implicit incision, K A^m dt / dx^n, from
    // its own values in index order (on the threads); 0 where the cell is
    // not incised (the sea, lakes, terminal sinks)
    const int N = grid_.N();
    const double metresPerRadian = grid_.RadiusKm() * 1000.0;
    Exec::ParallelRows(
        exec, 6 * N, 4LL * N,
        [&](int row) {
          const int face = row / N, r = row % N;
          for (int c = 0; c < N; ++c) {
            const CellIndex i = grid_.Cell(face, c, r);
            const CellIndex to = d.downstream[i];
            if (d.sea[i] || d.lake[i] >= 0 || to == NoCell || o_.k == 0.0) {
              sediment[i] = 0.0;
              continue;
            }
            const double areaM2 = sediment[i] * 1.0e6;
            const double dx = router_.Arc(i, c, r, to) * metresPerRadian;
            const double power =
                o_.k * (o_.m == 0.5 ? std::sqrt(areaM2) : std::pow(areaM2, o_.m)) * dt;
            sediment[i] = o_.n == 1.0 ? power / dx : power / std::pow(dx, o_.n);
          }
        },
        control);

    // Uplift and incision, receivers first; each cell's loss in metres
    for (const CellIndex c : d.stack) {
      const double up = z[c] + rise;
      const double f = sediment[c];
      sediment[c] = 0.0;
      z[c] = up;
      if (f == 0.0) continue;
      const CellIndex r = d.downstream[c];
      const double base =
          d.sea[r] ? 0.0 : d.lake[r] >= 0 ? d.lakes[static_cast<std::size_t>(d.lake[r])].surfaceM + rise : z[r];
      if (!(up > base)) continue;
      const double h = o_.n == 1.0 ? (up + f * base) / (1.0 + f) : Newton(up, base, f);
      z[c] = h;
      sediment[c] = up - h;
    }

    // The losses in m^3, summed row by row in index order
    std::vector<double> rowEroded(6 * static_cast<std::size_t>(N), 0.0);
    Exec::ParallelRows(
        exec, 6 * N, 2LL * N,
        [&](int row) {
          const int r = row % N;
          const std::size_t first = static_cast<std::size_t>(row) * N;
          double sum = 0.0;
          for (int c = 0; c < N; ++c) {
            double& v = sediment[first + static_cast<std::size_t>(c)];
            if (v == 0.0) continue;
            v *= router_.AreaM2(c, r);
            sum += v;
          }
          rowEroded[static_cast<std::size_t>(row)] = sum;
        },
        control);
    for (const double e : rowEroded) b.erodedM3 += e;

    // Sediment down the tree to the first lake or the sea
    std::vector<double> inflow(d.lakes.size(), 0.0);
    for (std::size_t k = d.stack.size(); k-- > 0;) {
      const CellIndex c = d.stack[k];
      if (d.lake[c] >= 0) {
        inflow[static_cast<std::size_t>(d.lake[c])] += sediment[c];
        continue;
      }
      const CellIndex r = d.downstream[c];
      if (r == NoCell) continue;
      if (d.sea[r]) {
        b.toSeaM3 += sediment[c];
      } else {
        sediment[r] += sediment[c];
      }
    }
    Deposit(d, z, inflow, rise, b);

    // Diffusion of the land from the heights after deposition
    if (o_.diffusion > 0.0) Diffuse(d, z, d.areaKm2, exec, control, b);
    return b;
  }

 private:
  // The root of g(h) = h - up + f (h - base)^n between base (g < 0) and up
  // (g > 0): Newton steps kept inside the bracket, halving where one leaves it
  double Newton(double up, double base, double f) const {
    double lo = base, hi = up, h = up;
    for (int it = 0; it < 100; ++it) {
      const double s = h - base;
      const double g = h - up + f * std::pow(s, o_.n);
      if (g > 0.0) hi = h; else lo = h;
      if (g == 0.0) return h;
      const double dg = 1.0 + f * o_.n * std::pow(s, o_.n - 1.0);
      const double step = g / dg;
      if (std::abs(step) <= 1e-13 * std::max(1.0, std::abs(h))) return h - step;
      h = h - step;
      if (!(h > lo && h < hi)) h = 0.5 * (lo + hi);
    }
    return h;
  }

  double Area(CellIndex c) const {
    const CubeSphere::Place p = grid_.PlaceOf(c);
    return router_.AreaM2(p.column, p.row);
  }

  // Lake `l` filled toward its surface by `v` m^3; returns what it cannot hold
  double Fill(const Water::Drainage& d, const LakeCells& lc, std::size_t l, double v, double rise,
              std::vector<double>& z, StepBalance& b) const {
    if (!(v > 0.0)) return 0.0;
    const double surface = d.lakes[l].surfaceM + rise;
    double room = 0.0, area = 0.0;
    for (std::uint32_t j = lc.offsets[l]; j < lc.offsets[l + 1]; ++j) {
      const CellIndex c = lc.cells[j];
      room += std::max(0.0, surface - z[c]) * Area(c);
      area += Area(c);
    }
    const double share = room > 0.0 ? std::min(1.0, v / room) : 0.0;
    double put = 0.0;
    for (std::uint32_t j = lc.offsets[l]; j < lc.offsets[l + 1]; ++j) {
      const CellIndex c = lc.cells[j];
      const double raise = share * std::max(0.0, surface - z[c]);
      z[c] += raise;
      put += raise * Area(c);
    }
    double rest = v - put;
    if (d.lakes[l].terminal && rest > 0.0) {
      // Nowhere to go: spread over the lake
      const double even = rest / area;
      for (std::uint32_t j = lc.offsets[l]; j < lc.offsets[l + 1]; ++j) {
        const CellIndex c = lc.cells[j];
        z[c] += even;
        put += even * Area(c);
      }
      rest = 0.0;
    }
    b.depositedM3 += put;
    return rest;
  }

  void Deposit(const Water::Drainage& d, std::vector<double>& z, std::vector<double>& inflow,
               double rise, StepBalance& b) const {
    if (d.lakes.empty()) return;
    const LakeCells lc(d);
    // Highest surface first, ties by id: a lake's overflow runs to lower ones
    std::vector<std::uint32_t> order(d.lakes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t c) {
      return d.lakes[a].surfaceM > d.lakes[c].surfaceM;
    });
    std::vector<std::uint8_t> served(d.lakes.size(), 0);
    for (const std::uint32_t l : order) {
      double rest = Fill(d, lc, l, inflow[l], rise, z, b);
      served[l] = 1;
      // What it cannot hold, down from its outlet to the next lake or the sea
      CellIndex c = d.lakes[l].outlet;
      while (rest > 0.0 && c != NoCell) {
        if (d.sea[c]) {
          b.toSeaM3 += rest;
          rest = 0.0;
        } else if (d.lake[c] >= 0 && static_cast<std::uint32_t>(d.lake[c]) != l) {
          const auto other = static_cast<std::size_t>(d.lake[c]);
          if (!served[other]) {
            inflow[other] += rest;
            rest = 0.0;
          } else {
            rest = Fill(d, lc, other, rest, rise, z, b);
          }
        }
        if (rest > 0.0) c = d.downstream[c];
      }
    }
  }

  void Diffuse(const Water::Drainage& d, std::vector<double>& z, std::vector<double>& next,
               const Exec::Execution& exec, const Exec::RowControl* control, StepBalance& b) const {
    const int N = grid_.N();
    const double kdt = o_.diffusion * o_.yearsPerStep;
    std::vector<double> rowSea(6 * static_cast<std::size_t>(N), 0.0);
    Exec::ParallelRows(
        exec, 6 * N, 8LL * N,
        [&](int row) {
          const int face = row / N, r = row % N;
          double toSea = 0.0;
          for (int c = 0; c < N; ++c) {
            const CellIndex i = grid_.Cell(face, c, r);
            if (d.sea[i]) {
              next[i] = z[i];
              continue;
            }
            const std::array<CellIndex, 9> ring = Ring(grid_, i, c, r);
            const auto height = [&](CellIndex j) { return d.sea[j] ? 0.0 : z[j]; };
            // The corners' heights, q[b][a] at corner (c + a, r + b): the mean
            // of the cells meeting there, summed in index order so that
            // every cell around it gets the same bits
            double q[2][2];
            for (int bb = 0; bb < 2; ++bb) {
              for (int a = 0; a < 2; ++a) {
                std::array<CellIndex, 4> at = {
                    i, ring[static_cast<std::size_t>(4 + (2 * a - 1))],
                    ring[static_cast<std::size_t>(4 + 3 * (2 * bb - 1))],
                    ring[static_cast<std::size_t>(4 + 3 * (2 * bb - 1) + (2 * a - 1))]};
                std::sort(at.begin(), at.end());
                const int count = at[3] == NoCell ? 3 : 4;
                double sum = 0.0;
                for (int k = 0; k < count; ++k) sum += height(at[static_cast<std::size_t>(k)]);
                q[bb][a] = sum / count;
              }
            }
            // Each edge's flux along its direction (from the cell before it
            // to the one after), the same number from either side
            const auto along = [&](std::size_t e, double before, double after, double cornerA,
                                   double cornerB) {
              return kdt * (geo_.edge[e] * (after - before) - geo_.cross[e] * (cornerB - cornerA));
            };
            const std::size_t left = static_cast<std::size_t>(c) * N + r;
            const std::size_t right = static_cast<std::size_t>(c + 1) * N + r;
            const std::size_t top = static_cast<std::size_t>(r) * N + c;
            const std::size_t bottom = static_cast<std::size_t>(r + 1) * N + c;
            const double here = z[i];
            // m^3 into the cell through each edge: against the flux where
            // the cell comes after the edge, with it where before
            const std::array<double, 4> in = {
                -along(left, height(ring[3]), here, q[0][0], q[1][0]),
                along(right, here, height(ring[5]), q[0][1], q[1][1]),
                -along(top, height(ring[1]), here, q[0][0], q[0][1]),
                along(bottom, here, height(ring[7]), q[1][0], q[1][1])};
            const std::array<CellIndex, 4> across = {ring[3], ring[5], ring[1], ring[7]};
            double flux = 0.0;  // m^3 into the cell
            for (int k = 0; k < 4; ++k) {
              flux += in[static_cast<std::size_t>(k)];
              if (d.sea[across[static_cast<std::size_t>(k)]]) toSea -= in[static_cast<std::size_t>(k)];
            }
            next[i] = z[i] + flux / router_.AreaM2(c, r);
          }
          rowSea[static_cast<std::size_t>(row)] = toSea;
        },
        control);
    for (const double s : rowSea) {
      b.toSeaM3 += s;
      b.erodedM3 += s;
    }
    z.swap(next);
  }

  const CubeSphere& grid_;
  const FaceGeometry& geo_;
  const Router& router_;
  const ErosionOptions& o_;
};

}  // namespace

void Validate(const ErosionOptions& o) {
  if (o.steps < 0 || o.steps > MaxSteps) {
    throw std::invalid_argument("--erosion: " + std::to_string(o.steps) +
                                " is out of range; a whole number of steps from 0 to " +
                                std::to_string(MaxSteps));
  }
  Range(o.yearsPerStep, 1e-300, 1e7, "--erosion-years", "years a step, above 0 and at most 1e7");
  Range(o.k, 0.0, 1.0, "--erosion-k", "an erodibility from 0 to 1");
  Range(o.m, 0.0, 2.0, "--erosion-m", "an exponent of the area from 0 to 2");
  Range(o.n, 0.5, 4.0, "--erosion-n", "an exponent of the slope from 0.5 to 4");
  Range(o.diffusion, 0.0, 1e9, "--diffusion", "m2 a year from 0 to 1e9");
  Range(o.uplift, 0.0, 0.1, "--uplift", "metres a year from 0 to 0.1");
}

double MaxDiffusionPerStep(const CubeSphere& grid) { return 1.0 / FaceGeometry(grid).maxRatio; }

namespace {

void CheckStable(const ErosionOptions& o, const FaceGeometry& geo) {
  if (o.diffusion * o.yearsPerStep * geo.maxRatio > 1.0) {
    throw std::invalid_argument(
        "--diffusion: " + Text(o.diffusion) + " m2 a year over --erosion-years " +
        Text(o.yearsPerStep) + " is an unstable step on grid " + std::to_string(geo.n) +
        "; their product must be at most " + Text(1.0 / geo.maxRatio) + " m2");
  }
}

}  // namespace

void Validate(const ErosionOptions& o, const CubeSphere& grid) {
  Validate(o);
  CheckStable(o, FaceGeometry(grid));
}

long long GroundProgressRows(int n, int steps) {
  // The first routing's receivers, each step's diffusion and routing
  return 6LL * n + 12LL * n * steps;
}

long long ProgressRows(int n, int steps) {
  // And the drainage of the eroded ground
  return GroundProgressRows(n, steps) + 12LL * n;
}

std::size_t ErosionBytes(int n) {
  // Per cell while stepping: the heights (double), the routing's areas
  // (double, the step's working array), downstream, stack and lake ids (4
  // each), the original ground kept as the change (float) and the sea; the
  // routing's donors (8) while it is made. Per cell of one face: the
  // diffusion's weights (8), the routing's arcs (9) and areas (8). The
  // drainage of the eroded ground comes after all of it is gone.
  const std::size_t face = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  return 6 * face * (8 + 8 + 4 + 4 + 4 + 4 + 1 + 8) + face * (8 + 9 + 8);
}

namespace {

// The steps, from `ground` (its heights taken as the first), leaving the
// eroded heights in `z`; the observer sees each step's routing
std::vector<StepBalance> Steps(const CubeSphere& grid, const FaceGeometry& geo,
                               std::vector<double>& z, std::vector<std::uint8_t>& sea,
                               const Exec::Execution& exec, const ErosionOptions& options,
                               Exec::RowPasses& passes, const StepObserver& observer) {
  const int n = grid.N();
  const Router router(grid);
  Water::Drainage route;
  route.sea = std::move(sea);
  router.Route(z, route, exec, passes.Next(6 * n));
  Stepper stepper(grid, geo, router, options);
  std::vector<StepBalance> balance;
  for (int step = 1; step <= options.steps; ++step) {
    balance.push_back(stepper.Step(route, z, exec, passes.Next(6 * n)));
    router.Route(z, route, exec, passes.Next(6 * n));
    if (observer) observer(step, route, z);
  }
  sea = std::move(route.sea);
  return balance;
}

}  // namespace

ErodedGround ErodeGround(const CubeSphere& grid, Water::Ground ground, const Exec::Execution& exec,
                         const ErosionOptions& options, const Exec::RowControl* control,
                         const StepObserver& observer) {
  Validate(options);
  const FaceGeometry geo(grid);
  CheckStable(options, geo);
  const std::size_t cells = grid.CellCount();
  if (ground.metres.size() != cells || ground.sea.size() != cells) {
    throw std::invalid_argument("the ground has not the grid's cell count");
  }
  Exec::RowPasses passes(control, GroundProgressRows(grid.N(), options.steps));
  ErodedGround out;
  std::vector<double> z(ground.metres.begin(), ground.metres.end());
  // The original ground, made the change at the end
  out.changeM = std::move(ground.metres);
  out.balance = Steps(grid, geo, z, ground.sea, exec, options, passes, observer);
  out.ground.sea = std::move(ground.sea);
  out.ground.metres.resize(cells);
  std::transform(z.begin(), z.end(), out.ground.metres.begin(),
                 [](double v) { return static_cast<float>(v); });
  for (std::size_t i = 0; i < cells; ++i) {
    out.changeM[i] = out.ground.sea[i] ? 0.0f : out.ground.metres[i] - out.changeM[i];
  }
  return out;
}

Eroded Erode(const CubeSphere& grid, Water::Ground ground, const Exec::Execution& exec,
             const ErosionOptions& options, const Exec::RowControl* control,
             const StepObserver& observer) {
  const int n = grid.N();
  Exec::RowPasses passes(control, ProgressRows(n, options.steps));
  ErodedGround eroded =
      ErodeGround(grid, std::move(ground), exec, options,
                  passes.Next(static_cast<int>(GroundProgressRows(n, options.steps))), observer);
  Eroded out;
  out.changeM = std::move(eroded.changeM);
  out.balance = std::move(eroded.balance);
  out.drainage = Water::ComputeDrainage(grid, std::move(eroded.ground), exec,
                                        Water::DrainageOptions(), passes.Next(12 * n));
  return out;
}

}  // namespace Erosion
