#include "erosion/Routing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <numbers>

namespace Erosion {

using Water::CellIndex;
using Water::CubeSphere;
using Water::NoCell;

namespace {

// Lake ids of `Drainage::lake` and these marks while routing
constexpr std::int32_t Routed = -1;    // not in a lake (and sea)
constexpr std::int32_t Unrouted = -2;  // drains into a pit, not yet flooded

// The lowest pass from one basin into another: the height at which water
// crosses between two of their cells (the higher of the two; the land
// cell's own beside the sea), the basins (`Sea` for the sea and the land
// that descends to it) and the cells on either side
struct Pass {
  float metres;
  std::uint32_t from, to;
  CellIndex inFrom, inTo;
};

// Passes ordered by height, then by their pair of cells: a fixed choice
// among equal heights, the same from either side
bool Lower(const Pass& a, const Pass& b) {
  if (a.metres != b.metres) return a.metres < b.metres;
  const CellIndex a0 = std::min(a.inFrom, a.inTo), b0 = std::min(b.inFrom, b.inTo);
  if (a0 != b0) return a0 < b0;
  return std::max(a.inFrom, a.inTo) < std::max(b.inFrom, b.inTo);
}

std::uint32_t Find(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

// The neighbour slots (column step, row step) in the order of
// CubeSphere::Neighbours: rows above, beside and below, left to right
constexpr std::array<std::array<int, 2>, 8> Slots = {
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// Great-circle arc from the chord, 2 asin(chord / 2), as the drainage takes it
double ChordArc(const Water::Vector3D& p, const Water::Vector3D& q) {
  const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return 2.0 * std::asin(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz));
}

void CheckCancel(const Exec::RowControl* control) {
  if (control && control->cancel && control->cancel->load()) throw Exec::Cancelled();
}

}  // namespace

Router::Router(const CubeSphere& grid) : grid_(grid), n_(grid.N()), half_((grid.N() + 1) / 2) {
  const int N = n_;
  arcs_.assign(9 * static_cast<std::size_t>(half_) * static_cast<std::size_t>(half_), 0.0f);
  areaUnits_.resize(static_cast<std::size_t>(N) * N);
  // The area unit of the drainage: a power of two, the sphere over 2^52 or less
  int exponent = 0;
  std::frexp(4.0 * std::numbers::pi * grid.RadiusKm() * grid.RadiusKm(), &exponent);
  areaUnitKm2_ = std::ldexp(1.0, exponent - 52);
  for (int r = 0; r < N; ++r) {
    for (int c = 0; c < N; ++c) {
      const CellIndex cell = grid.Cell(0, c, r);
      areaUnits_[static_cast<std::size_t>(r) * N + c] =
          std::max(1.0, std::round(grid.AreaKm2(cell) / areaUnitKm2_));
      if (c >= half_ || r >= half_) continue;
      // The arcs of one quadrant's cells; the others mirror them
      const Water::Vector3D p = grid.Centre(cell);
      std::array<CellIndex, 8> around{};
      grid.Neighbours(cell, around);
      int k = 0;
      for (const auto& s : Slots) {
        const bool outC = c + s[0] < 0 || c + s[0] >= N, outR = r + s[1] < 0 || r + s[1] >= N;
        if (outC && outR) continue;  // the diagonal missing at a cube corner
        const CellIndex nb = around[static_cast<std::size_t>(k++)];
        arcs_[9 * (static_cast<std::size_t>(r) * half_ + c) +
              static_cast<std::size_t>((s[1] + 1) * 3 + s[0] + 1)] =
            static_cast<float>(ChordArc(p, grid.Centre(nb)));
      }
    }
  }
}

std::size_t Router::Bytes() const {
  return arcs_.size() * sizeof(float) + areaUnits_.size() * sizeof(double);
}

template <class F>
void Router::Around(CellIndex cell, int c, int r, F&& f) const {
  const int N = n_;
  // The quadrant's cell that mirrors this one, and the mirrored steps
  const bool flipC = c >= half_, flipR = r >= half_;
  const float* arc = &arcs_[9 * (static_cast<std::size_t>(flipR ? N - 1 - r : r) * half_ +
                                 static_cast<std::size_t>(flipC ? N - 1 - c : c))];
  const auto at = [&](int dc, int dr) {
    return arc[(flipR ? 1 - dr : 1 + dr) * 3 + (flipC ? 1 - dc : 1 + dc)];
  };
  if (c > 0 && r > 0 && c < N - 1 && r < N - 1) {
    const auto w = static_cast<CellIndex>(N);
    f(cell - w - 1, at(-1, -1));
    f(cell - w, at(0, -1));
    f(cell - w + 1, at(1, -1));
    f(cell - 1, at(-1, 0));
    f(cell + 1, at(1, 0));
    f(cell + w - 1, at(-1, 1));
    f(cell + w, at(0, 1));
    f(cell + w + 1, at(1, 1));
    return;
  }
  std::array<CellIndex, 8> around{};
  grid_.Neighbours(cell, around);
  int k = 0;
  for (const auto& s : Slots) {
    const bool outC = c + s[0] < 0 || c + s[0] >= N, outR = r + s[1] < 0 || r + s[1] >= N;
    if (outC && outR) continue;
    f(around[static_cast<std::size_t>(k++)], at(s[0], s[1]));
  }
}

double Router::Arc(CellIndex cell, int column, int row, CellIndex neighbour) const {
  const int N = n_;
  if (column > 0 && row > 0 && column < N - 1 && row < N - 1) {
    // The step from the difference of the indices, dr N + dc
    const long long step = static_cast<long long>(neighbour) - static_cast<long long>(cell);
    const int dr = step < -1 ? -1 : step > 1 ? 1 : 0;
    const int dc = static_cast<int>(step - static_cast<long long>(dr) * N);
    const bool flipC = column >= half_, flipR = row >= half_;
    return arcs_[9 * (static_cast<std::size_t>(flipR ? N - 1 - row : row) * half_ +
                      static_cast<std::size_t>(flipC ? N - 1 - column : column)) +
                 static_cast<std::size_t>((flipR ? 1 - dr : 1 + dr) * 3 + (flipC ? 1 - dc : 1 + dc))];
  }
  double arc = 0.0;
  Around(cell, column, row, [&](CellIndex nb, double a) {
    if (nb == neighbour) arc = a;
  });
  return arc;
}

double Router::Arc(CellIndex cell, CellIndex neighbour) const {
  const CubeSphere::Place p = grid_.PlaceOf(cell);
  return Arc(cell, p.column, p.row, neighbour);
}

void Router::ResolvePits(const std::vector<double>& z, Water::Drainage& d,
                         const std::vector<CellIndex>& pits,
                         const std::vector<CellIndex>& basinCells,
                         const std::vector<std::uint32_t>& basinStart,
                         const Exec::Execution& exec) const {
  const auto height = [&](CellIndex c) { return static_cast<float>(z[c]); };
  const auto basins = static_cast<std::uint32_t>(pits.size());
  const std::uint32_t Sea = basins;
  const auto basinOf = [&](CellIndex c) {
    return d.lake[c] < 0 ? Sea : static_cast<std::uint32_t>(d.lake[c]);
  };

  // The lowest pass from each basin to each basin beside it, basins spread
  // over threads in fixed runs; each pair once (from the lower basin, or
  // toward the sea)
  const int runs = static_cast<int>(std::min<std::uint32_t>(basins, 1024));
  std::vector<std::vector<Pass>> found(static_cast<std::size_t>(runs));
  Exec::ParallelRows(
      exec, runs, 8LL * static_cast<long long>(basinCells.size() / runs + 1), [&](int run) {
        std::vector<Pass>& out = found[static_cast<std::size_t>(run)];
        std::vector<Pass> around;
        const auto first = static_cast<std::uint32_t>(std::uint64_t{basins} * run / runs);
        const auto last = static_cast<std::uint32_t>(std::uint64_t{basins} * (run + 1) / runs);
        for (std::uint32_t b = first; b < last; ++b) {
          around.clear();
          for (std::uint32_t k = basinStart[b]; k < basinStart[b + 1]; ++k) {
            const CellIndex c = basinCells[k];
            const float here = height(c);
            const CubeSphere::Place p = grid_.PlaceOf(c);
            Around(c, p.column, p.row, [&](CellIndex nb, double) {
              const std::uint32_t other = basinOf(nb);
              if (other == b || (other != Sea && other < b)) return;
              const float over = d.sea[nb] ? here : std::max(here, height(nb));
              around.push_back(Pass{over, b, other, c, nb});
            });
          }
          std::sort(around.begin(), around.end(), [](const Pass& x, const Pass& y) {
            return x.to != y.to ? x.to < y.to : Lower(x, y);
          });
          for (std::size_t k = 0; k < around.size(); ++k) {
            if (k == 0 || around[k].to != around[k - 1].to) out.push_back(around[k]);
          }
        }
      });
  std::vector<Pass> passes;
  for (std::vector<Pass>& f : found) {
    passes.insert(passes.end(), f.begin(), f.end());
    std::vector<Pass>().swap(f);
  }

  // The minimum spanning tree of the basins and the sea (Kruskal): the
  // lowest way from every basin to the sea runs along it
  std::sort(passes.begin(), passes.end(), [](const Pass& x, const Pass& y) { return Lower(x, y); });
  std::vector<std::uint32_t> parent(basins + 1);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<std::uint32_t> degree(basins + 2, 0);
  std::vector<Pass> tree;
  for (const Pass& e : passes) {
    const std::uint32_t a = Find(parent, e.from), b = Find(parent, e.to);
    if (a == b) continue;
    parent[a] = b;
    tree.push_back(e);
    ++degree[e.from + 1];
    ++degree[e.to + 1];
  }
  std::vector<Pass>().swap(passes);
  for (std::uint32_t i = 0; i <= basins; ++i) degree[i + 1] += degree[i];
  std::vector<std::uint32_t> edges(degree[basins + 1]);
  {
    std::vector<std::uint32_t> next(degree.begin(), degree.end() - 1);
    for (std::uint32_t e = 0; e < tree.size(); ++e) {
      edges[next[tree[e].from]++] = e;
      edges[next[tree[e].to]++] = e;
    }
  }

  // Each basin's way out, outward from the sea along the tree (a piece of
  // land without it: from its lowest pit, which is a terminal lake). A
  // basin's water stands at the highest pass on its way to the sea.
  constexpr std::uint32_t None = 0xFFFFFFFFu;
  std::vector<std::uint32_t> way(basins, None);  // the tree's pass toward the sea
  std::vector<float> level(basins, 0.0f);
  std::vector<std::uint8_t> seen(basins + 1, 0);
  std::vector<std::uint32_t> order;  // basins, each after the one it spills into
  order.reserve(basins);
  const auto spread = [&](std::uint32_t root) {
    std::size_t head = order.size();
    const auto visit = [&](std::uint32_t u) {
      for (std::uint32_t k = degree[u]; k < degree[u + 1]; ++k) {
        const Pass& e = tree[edges[k]];
        const std::uint32_t v = e.from == u ? e.to : e.from;
        if (seen[v]) continue;
        seen[v] = 1;
        way[v] = edges[k];
        level[v] = u == Sea ? e.metres : std::max(e.metres, level[u]);
        order.push_back(v);
      }
    };
    seen[root] = 1;
    if (root != Sea) {
      level[root] = height(pits[root]);
      order.push_back(root);
      head = order.size() - 1;
    } else {
      visit(Sea);
    }
    for (; head < order.size(); ++head) visit(order[head]);
  };
  spread(Sea);
  if (order.size() < basins) {
    // The lowest pit of each piece the sea does not reach
    std::vector<std::uint32_t> lowest(basins + 1, None);
    for (std::uint32_t b = 0; b < basins; ++b) {
      if (seen[b]) continue;
      std::uint32_t& l = lowest[Find(parent, b)];
      if (l == None || height(pits[b]) < height(pits[l])) l = b;
    }
    for (std::uint32_t b = 0; b < basins; ++b) {
      if (!seen[b]) spread(lowest[Find(parent, b)]);
    }
  }

  // The pits' receivers, the lakes, and the basins onto the stack in that order
  for (const std::uint32_t b : order) {
    const CellIndex pit = pits[b];
    const bool terminal = way[b] == None;
    CellIndex out = NoCell;
    if (!terminal) {
      const Pass& e = tree[way[b]];
      out = e.from == b ? e.inTo : e.inFrom;
    }
    d.downstream[pit] = out;
    std::int32_t id = Routed;
    if (terminal || height(pit) < level[b]) {
      id = static_cast<std::int32_t>(d.lakes.size());
      Water::Lake lake;
      lake.surfaceM = level[b];
      lake.outlet = out;
      lake.sink = terminal ? pit : NoCell;
      lake.terminal = terminal;
      d.lakes.push_back(lake);
    }
    for (std::uint32_t k = basinStart[b]; k < basinStart[b + 1]; ++k) {
      const CellIndex c = basinCells[k];
      d.lake[c] = id >= 0 && height(c) < level[b] ? id : Routed;
      d.stack.push_back(c);
    }
    d.lake[pit] = id;
  }
}

void Router::Route(const std::vector<double>& z, Water::Drainage& d, const Exec::Execution& exec,
                   const Exec::RowControl* control) const {
  const int N = n_;
  const std::size_t cells = grid_.CellCount();
  const auto height = [&](CellIndex c) { return static_cast<float>(z[c]); };
  d.n = N;
  d.areaUnitKm2 = areaUnitKm2_;
  d.downstream.resize(cells);
  d.lake.resize(cells);
  d.lakes.clear();

  // Receivers by steepest descent, each cell from the heights alone
  Exec::ParallelRows(
      exec, 6 * N, 8LL * N,
      [&](int row) {
        const int face = row / N, r = row % N;
        for (int c = 0; c < N; ++c) {
          const CellIndex cell = grid_.Cell(face, c, r);
          d.downstream[cell] = NoCell;
          if (d.sea[cell]) {
            d.lake[cell] = Routed;
            continue;
          }
          d.lake[cell] = Unrouted;
          const float here = height(cell);
          CellIndex best = NoCell, lowestSea = NoCell;
          double bestSlope = 0.0;
          Around(cell, c, r, [&](CellIndex nb, double arc) {
            const float there = height(nb);
            if (d.sea[nb] && (lowestSea == NoCell || there < height(lowestSea) ||
                              (there == height(lowestSea) && nb < lowestSea))) {
              lowestSea = nb;
            }
            if (!(there < here)) return;
            const double slope = (static_cast<double>(here) - there) / arc;
            if (best == NoCell || slope > bestSlope || (slope == bestSlope && nb < best)) {
              best = nb;
              bestSlope = slope;
            }
          });
          d.downstream[cell] = best != NoCell ? best : lowestSea;
        }
      },
      control);

  // The stack of the land that descends to the sea: outlets in index order,
  // each followed by the cells upstream of it, depth first, donors in index
  // order. Then the basins of the pits (land cells with no receiver), each
  // its pit's cells in the same order, into `basinCells`; `lake` holds each
  // cell's basin meanwhile (Routed: the sea's)
  std::size_t land = 0;
  d.stack.clear();
  std::vector<CellIndex> basinCells, pits;
  std::vector<std::uint32_t> basinStart;
  {
    // Each cell's donors at donors[offsets[c] .. offsets[c + 1]), in index order
    std::vector<std::uint32_t> offsets(cells + 2, 0);
    for (std::size_t i = 0; i < cells; ++i) {
      if (d.sea[i]) continue;
      ++land;
      const CellIndex down = d.downstream[i];
      if (down != NoCell && !d.sea[down]) ++offsets[down + 2];
    }
    for (std::size_t i = 0; i <= cells; ++i) offsets[i + 1] += offsets[i];
    std::vector<CellIndex> donors(offsets[cells + 1]);
    for (std::size_t i = 0; i < cells; ++i) {
      const CellIndex down = d.downstream[i];
      if (!d.sea[i] && down != NoCell && !d.sea[down]) {
        donors[offsets[down + 1]++] = static_cast<CellIndex>(i);
      }
    }
    d.stack.reserve(land);
    std::vector<CellIndex> todo;
    const auto upstream = [&](CellIndex root, std::vector<CellIndex>& out, std::int32_t basin) {
      todo.push_back(root);
      while (!todo.empty()) {
        const CellIndex c = todo.back();
        todo.pop_back();
        out.push_back(c);
        d.lake[c] = basin;
        // Pushed last to first, so that they leave in index order
        for (std::uint32_t k = offsets[c + 1]; k > offsets[c]; --k) todo.push_back(donors[k - 1]);
      }
    };
    CheckCancel(control);
    for (std::size_t i = 0; i < cells; ++i) {
      const CellIndex down = d.downstream[i];
      if (d.sea[i]) continue;
      if (down == NoCell) {
        pits.push_back(static_cast<CellIndex>(i));
      } else if (d.sea[down]) {
        upstream(static_cast<CellIndex>(i), d.stack, Routed);
      }
    }
    basinCells.reserve(land - d.stack.size());
    for (std::size_t b = 0; b < pits.size(); ++b) {
      basinStart.push_back(static_cast<std::uint32_t>(basinCells.size()));
      upstream(pits[b], basinCells, static_cast<std::int32_t>(b));
    }
    basinStart.push_back(static_cast<std::uint32_t>(basinCells.size()));
  }
  if (!pits.empty()) {
    CheckCancel(control);
    ResolvePits(z, d, pits, basinCells, basinStart, exec);
  }

  // Upstream areas: each cell's own in units (index order), summed over the
  // reversed stack (whole numbers below 2^53: exact in any order), then in
  // km^2
  d.areaKm2.resize(cells);
  const std::size_t faceCells = grid_.FaceCells();
  for (std::size_t i = 0; i < cells; ++i) {
    d.areaKm2[i] = d.sea[i] ? 0.0 : areaUnits_[i % faceCells];
  }
  for (std::size_t k = d.stack.size(); k-- > 0;) {
    const CellIndex c = d.stack[k];
    const CellIndex down = d.downstream[c];
    if (down != NoCell && !d.sea[down]) d.areaKm2[down] += d.areaKm2[c];
  }
  for (double& a : d.areaKm2) a *= areaUnitKm2_;
}

}  // namespace Erosion
