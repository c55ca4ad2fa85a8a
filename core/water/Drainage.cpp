#include "water/Drainage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

#include "water/FillSpillMerge.h"

namespace Water {

namespace {

// A cell waiting in the flood as one 64-bit key that orders as (height,
// index): the height's float bits made to order as unsigned integers (-0
// taken as 0, so that equal heights give equal high halves), the cell's
// index below them
std::uint64_t WaitingKey(float metres, CellIndex cell) {
  const auto bits = std::bit_cast<std::uint32_t>(metres + 0.0f);
  const std::uint32_t ordered = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
  return (static_cast<std::uint64_t>(ordered) << 32) | cell;
}

// The height of a key, as it was given
float WaitingMetres(std::uint64_t key) {
  const auto ordered = static_cast<std::uint32_t>(key >> 32);
  return std::bit_cast<float>((ordered & 0x80000000u) ? ordered & 0x7FFFFFFFu : ~ordered);
}

// The flood's open cells: a radix heap (Ahuja, Mehlhorn, Orlin & Tarjan
// 1990). The flood is monotone, every key pushed above the last one taken,
// so a key waits in the bucket of the highest bit in which it differs from
// the last key taken, and a bucket is split only when it is the lowest
// left. A key moves down a few buckets, whatever the queue's size, and
// each bucket is read and written in order, where a binary heap's steps
// grow with its depth and miss the caches as it grows. Keys are unique
// (the cell index), so the order out is exactly that of (height, index),
// and bucket 0 holds one key at most.
class RadixQueue {
 public:
  bool Empty() const { return size_ == 0; }
  // key above the last key taken
  void Push(std::uint64_t key) {
    buckets_[Bucket(key)].push_back(key);
    ++size_;
  }
  // The least key waiting (not empty)
  std::uint64_t Pop() {
    if (buckets_[0].empty()) {
      std::size_t b = 1;
      while (buckets_[b].empty()) ++b;
      std::vector<std::uint64_t>& from = buckets_[b];
      last_ = *std::min_element(from.begin(), from.end());
      for (const std::uint64_t key : from) buckets_[Bucket(key)].push_back(key);
      from.clear();
    }
    const std::uint64_t key = buckets_[0].back();
    buckets_[0].pop_back();
    --size_;
    return key;
  }

 private:
  std::size_t Bucket(std::uint64_t key) const {
    return key == last_ ? 0 : 64 - static_cast<std::size_t>(std::countl_zero(key ^ last_));
  }

  std::array<std::vector<std::uint64_t>, 65> buckets_;
  std::uint64_t last_ = 0;
  std::size_t size_ = 0;
};

constexpr double SecondsPerYear = 365.25 * 86400.0;

void CheckCancel(const Exec::RowControl* control) {
  if (control && control->cancel && control->cancel->load()) throw Exec::Cancelled();
}

// m^3/s of `mmPerYear` over `km2`
double FlowM3s(double km2, double mmPerYear) {
  return km2 * 1.0e6 * (mmPerYear / 1000.0) / SecondsPerYear;
}

// A rate per cell: empty, or one finite value of 0 or more a cell
void CheckCellRates(const std::vector<float>& rates, std::size_t cells, const char* what) {
  if (rates.empty()) return;
  if (rates.size() != cells) {
    throw std::invalid_argument(std::string(what) + ": not one value a cell of the grid");
  }
  for (const float r : rates) {
    if (!(r >= 0.0f) || !std::isfinite(r)) {
      throw std::invalid_argument(std::string(what) + ": a number of mm a year, 0 or more");
    }
  }
}

}  // namespace

Ground ReadGround(const CubeSphere& grid, const HeightSource& terrain, const Exec::Execution& exec,
                  const Exec::RowControl* control) {
  const int n = grid.N();
  Ground g;
  g.metres.resize(grid.CellCount());
  g.sea.resize(grid.CellCount());
  Exec::ParallelRows(
      exec, 6 * n, 16LL * n,
      [&](int row) {
        const int face = row / n, r = row % n;
        std::vector<double> x(n), y(n), z(n), metres(n);
        grid.RowCentres(face, r, x.data(), y.data(), z.data());
        const std::size_t first = grid.Cell(face, 0, r);
        terrain.Cells(exec, x.data(), y.data(), z.data(), static_cast<std::size_t>(n),
                      metres.data(), &g.sea[first]);
        for (int c = 0; c < n; ++c) g.metres[first + c] = static_cast<float>(metres[c]);
      },
      control);
  return g;
}

namespace {

// The priority flood: lakes, and from them the filled heights. Each step
// touches as little of the grid as it can, the cells being taken all over
// it: the filled array first holds the ground of the cells the flood has not
// reached and NaN on the others (one read tells both whether a neighbour
// was reached and how high it stands), an open cell's height travels in its
// key and a raised cell's lake with it in the pit. Filled heights are
// written afterwards, cell by cell: a lake's surface on its cells, the
// ground elsewhere.
void Flood(const CubeSphere& grid, const Exec::Execution& exec, Drainage& d,
           const Exec::RowControl* control) {
  const std::size_t cells = grid.CellCount();
  const float reached = std::numeric_limits<float>::quiet_NaN();
  std::vector<float>& ahead = d.filled;
  RadixQueue open;
  // The cells raised into a depression or level with the cell that reached
  // them (all at the level of the open cell taken last), first in first out
  // before the open cells; emptied, it starts again at its front
  struct PitCell {
    CellIndex cell;
    std::int32_t lake;
  };
  std::vector<PitCell> pit;
  std::size_t pitHead = 0;
  std::array<CellIndex, 8> around{};

  // Seeds: the shore's land cells (the sea is reached from the start)
  CellIndex lowest = NoCell;
  for (std::size_t i = 0; i < cells; ++i) {
    const auto c = static_cast<CellIndex>(i);
    if (d.sea[i]) {
      ahead[i] = reached;
      continue;
    }
    if (lowest == NoCell || d.metres[i] < d.metres[lowest]) lowest = c;
    const int k = grid.Neighbours(c, around);
    for (int j = 0; j < k; ++j) {
      if (d.sea[around[static_cast<std::size_t>(j)]]) {
        ahead[i] = reached;
        open.Push(WaitingKey(d.metres[i], c));
        break;
      }
    }
  }
  const bool noSea = open.Empty() && lowest != NoCell;
  if (noSea) {
    ahead[lowest] = reached;
    open.Push(WaitingKey(d.metres[lowest], lowest));
  }

  // The terminal lake's basin: the cells that leave the flood before its
  // first spill into another depression
  std::vector<CellIndex> basin;
  bool spilled = false;
  std::size_t popped = 0;
  float level = 0.0f;
  while (!open.Empty() || pitHead < pit.size()) {
    if ((++popped & 0xFFFFF) == 0) CheckCancel(control);
    CellIndex c;
    std::int32_t raisedLake = -1;
    if (pitHead < pit.size()) {
      c = pit[pitHead].cell;
      raisedLake = pit[pitHead].lake;
      if (++pitHead == pit.size()) {
        pit.clear();
        pitHead = 0;
      }
    } else {
      const std::uint64_t key = open.Pop();
      c = static_cast<CellIndex>(key);
      level = WaitingMetres(key);
    }
    const int k = grid.Neighbours(c, around);
    bool raisedHere = false;
    for (int j = 0; j < k; ++j) {
      const CellIndex nb = around[static_cast<std::size_t>(j)];
      const float metres = ahead[nb];
      if (std::isnan(metres)) continue;
      ahead[nb] = reached;
      if (metres < level) {
        // Raised into a lake: this cell's, or a new one spilling over it
        if (raisedLake < 0) {
          raisedLake = static_cast<std::int32_t>(d.lakes.size());
          Lake lake;
          lake.surfaceM = level;
          lake.outlet = c;
          d.lakes.push_back(lake);
        }
        d.lake[nb] = raisedLake;
        pit.push_back(PitCell{nb, raisedLake});
        raisedHere = true;
      } else if (metres == level) {
        pit.push_back(PitCell{nb, -1});  // level ground: part of the flat, not raised
      } else {
        open.Push(WaitingKey(metres, nb));
      }
    }
    if (noSea && !spilled) {
      if (raisedHere) {
        spilled = true;
        // The basin's cells below the spill height form the terminal lake
        const auto id = static_cast<std::int32_t>(d.lakes.size());
        Lake lake;
        lake.surfaceM = level;
        lake.sink = lowest;
        lake.terminal = true;
        d.lakes.push_back(lake);
        for (CellIndex b : basin) {
          if (d.metres[b] < level) d.lake[b] = id;
        }
      } else {
        basin.push_back(c);
      }
    }
  }
  if (noSea && !spilled) {
    // One basin: the lake is its lowest cell
    Lake lake;
    lake.surfaceM = d.metres[lowest];
    lake.sink = lowest;
    lake.terminal = true;
    d.lake[lowest] = static_cast<std::int32_t>(d.lakes.size());
    d.lakes.push_back(lake);
  }

  // The filled surface: each lake's at its surface, the ground elsewhere
  const int n = grid.N();
  Exec::ParallelRows(exec, 6 * n, 2LL * n, [&](int row) {
    const std::size_t first = static_cast<std::size_t>(row) * n;
    for (std::size_t i = first; i < first + n; ++i) {
      const std::int32_t id = d.lake[i];
      d.filled[i] =
          id < 0 ? d.metres[i] : static_cast<float>(d.lakes[static_cast<std::size_t>(id)].surfaceM);
    }
  });
}

// Steepest descent on the filled surface where some neighbour lies lower;
// the flats stay without a downstream cell
void Descend(const CubeSphere& grid, const Exec::Execution& exec, Drainage& d,
             const Exec::RowControl* control) {
  const int n = grid.N();
  Exec::ParallelRows(
      exec, 6 * n, 8LL * n,
      [&](int row) {
        const int face = row / n, r = row % n;
        // The centres of this row and the rows beside it on the face
        std::vector<double> xyz(9 * static_cast<std::size_t>(n));
        for (int k = 0; k < 3; ++k) {
          const int rr = std::clamp(r - 1 + k, 0, n - 1);
          double* x = &xyz[3 * static_cast<std::size_t>(k) * n];
          grid.RowCentres(face, rr, x, x + n, x + 2 * n);
        }
        const auto centre = [&](CellIndex c) {
          const CubeSphere::Place p = grid.PlaceOf(c);
          if (p.face != face || p.row < r - 1 || p.row > r + 1) return grid.Centre(c);
          const double* x = &xyz[3 * static_cast<std::size_t>(p.row - r + 1) * n];
          return Vector3D{x[p.column], x[n + p.column], x[2 * n + p.column]};
        };
        std::array<CellIndex, 8> around{};
        for (int col = 0; col < n; ++col) {
          const CellIndex c = grid.Cell(face, col, r);
          if (d.sea[c]) continue;
          const float here = d.filled[c];
          const Vector3D p = centre(c);
          CellIndex best = NoCell;
          double bestSlope = 0.0;
          const int k = grid.Neighbours(c, around);
          for (int j = 0; j < k; ++j) {
            const CellIndex nb = around[static_cast<std::size_t>(j)];
            if (!(d.filled[nb] < here)) continue;
            // Great-circle distance from the chord, 2 asin(chord / 2)
            const Vector3D q = centre(nb);
            const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            const double arc = 2.0 * std::asin(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz));
            const double slope = (static_cast<double>(here) - d.filled[nb]) / arc;
            if (best == NoCell || slope > bestSlope || (slope == bestSlope && nb < best)) {
              best = nb;
              bestSlope = slope;
            }
          }
          d.downstream[c] = best;
        }
      },
      control);
}

// The flats (land cells with no lower neighbour: lake surfaces and level
// ground) drained as Barnes, Lehman & Mulla 2014 drain them, toward lower
// terrain and away from higher terrain at once. Two breadth-first searches
// over each flat's cells (its neighbours of the same filled height): the
// steps toward its low edge, from the cells of the flat's height that have
// a lower neighbour (or are the terminal sink), and the steps away from its
// high edge, from the flat cells beside a higher one (none where the flat
// has no higher ground around it). A cell beside the low edge drains to it
// (the lowest index of several); any other to its flat neighbour of the
// least 2 * toward - away, below its own, the lowest index of several.
// Toward the low edge is one step less, away from the high one at most one
// more or less, so the neighbour one step nearer the low edge lies below:
// every path leaves the flat, the steps toward the low edge weighing twice
// to make the flow run toward the way out, the steps away from the high
// edge to make it leave higher ground behind, instead of running along it.
// The steps are the fewest over the flat, whatever order the searches take,
// so the result depends on the filled surface alone.
void DrainFlats(const CubeSphere& grid, Drainage& d, const Exec::RowControl* control) {
  const std::size_t cells = grid.CellCount();
  CellIndex sink = NoCell;
  for (const Lake& lake : d.lakes) {
    if (lake.terminal) sink = lake.sink;
  }
  constexpr std::uint32_t Far = 0xFFFFFFFFu;
  std::vector<std::uint32_t> toward(cells, Far);
  const auto flat = [&](CellIndex c) {
    return !d.sea[c] && d.downstream[c] == NoCell && c != sink;
  };
  const auto edge = [&](CellIndex c) { return !d.sea[c] && !flat(c); };
  std::array<CellIndex, 8> around{};
  // The search from the seeds already in `queue` (at step 1) over the flat
  // cells not yet counted in `steps`
  const auto spread = [&](std::vector<CellIndex>& queue, std::vector<std::uint32_t>& steps,
                          std::uint32_t unset) {
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const CellIndex c = queue[head];
      const int k = grid.Neighbours(c, around);
      for (int j = 0; j < k; ++j) {
        const CellIndex nb = around[static_cast<std::size_t>(j)];
        if (steps[nb] == unset && flat(nb) && d.filled[nb] == d.filled[c]) {
          steps[nb] = steps[c] + 1;
          queue.push_back(nb);
        }
      }
    }
  };
  // Toward the low edges: from the flat cells beside them
  std::vector<CellIndex> queue;
  for (std::size_t i = 0; i < cells; ++i) {
    const auto c = static_cast<CellIndex>(i);
    if (!flat(c)) continue;
    const int k = grid.Neighbours(c, around);
    for (int j = 0; j < k; ++j) {
      const CellIndex nb = around[static_cast<std::size_t>(j)];
      if (edge(nb) && d.filled[nb] == d.filled[c]) {
        toward[c] = 1;
        queue.push_back(c);
        break;
      }
    }
  }
  CheckCancel(control);
  spread(queue, toward, Far);
  // Away from the high edges: from the flat cells beside higher ground; 0
  // on flats without it
  std::vector<std::uint32_t> away(cells, 0);
  std::vector<CellIndex> high;
  for (const CellIndex c : queue) {
    const int k = grid.Neighbours(c, around);
    for (int j = 0; j < k; ++j) {
      if (d.filled[around[static_cast<std::size_t>(j)]] > d.filled[c]) {
        away[c] = 1;
        high.push_back(c);
        break;
      }
    }
  }
  spread(high, away, 0);
  CheckCancel(control);
  // Chosen for all before any is set, so that the edges stay told apart
  const auto mask = [&](CellIndex c) {
    return 2 * static_cast<std::int64_t>(toward[c]) - static_cast<std::int64_t>(away[c]);
  };
  std::vector<CellIndex> next(queue.size(), NoCell);
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const CellIndex c = queue[q];
    const std::int64_t own = mask(c);
    std::int64_t least = own;
    const int k = grid.Neighbours(c, around);
    for (int j = 0; j < k; ++j) {
      const CellIndex nb = around[static_cast<std::size_t>(j)];
      if (d.filled[nb] != d.filled[c] || d.sea[nb]) continue;
      if (toward[c] == 1) {
        if (edge(nb) && nb < next[q]) next[q] = nb;
      } else if (flat(nb)) {
        const std::int64_t m = mask(nb);
        if (m < least || (m == least && least < own && nb < next[q])) {
          least = m;
          next[q] = nb;
        }
      }
    }
  }
  for (std::size_t q = 0; q < queue.size(); ++q) d.downstream[queue[q]] = next[q];
}

// The stack of Braun & Willett: outlets in index order, each followed by
// the cells upstream of it, depth first, donors in index order
void StackOrder(Drainage& d, std::vector<std::uint32_t>& offsets, std::vector<CellIndex>& donors) {
  const std::size_t cells = d.downstream.size();
  offsets.assign(cells + 1, 0);
  for (std::size_t i = 0; i < cells; ++i) {
    if (!d.sea[i] && d.downstream[i] != NoCell) ++offsets[d.downstream[i] + 1];
  }
  for (std::size_t i = 0; i < cells; ++i) offsets[i + 1] += offsets[i];
  donors.assign(offsets[cells], NoCell);
  {
    std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
    for (std::size_t i = 0; i < cells; ++i) {
      if (!d.sea[i] && d.downstream[i] != NoCell) {
        donors[next[d.downstream[i]]++] = static_cast<CellIndex>(i);
      }
    }
  }
  d.stack.clear();
  std::vector<CellIndex> todo;
  for (std::size_t i = 0; i < cells; ++i) {
    if (d.sea[i]) continue;
    const CellIndex down = d.downstream[i];
    if (down != NoCell && !d.sea[down]) continue;
    todo.push_back(static_cast<CellIndex>(i));
    while (!todo.empty()) {
      const CellIndex c = todo.back();
      todo.pop_back();
      d.stack.push_back(c);
      // Pushed last to first, so that they leave in index order
      for (std::uint32_t k = offsets[c + 1]; k > offsets[c]; --k) todo.push_back(donors[k - 1]);
    }
  }
}

}  // namespace

double Drainage::DischargeM3s(CellIndex cell) const {
  if (!dischargeM3s.empty()) return dischargeM3s[cell];
  return FlowM3s(areaKm2[cell], runoffMmPerYear);
}

std::size_t DrainageBytes(int n) {
  // Per cell: ground 4, sea 1, filled 4, downstream 4, area 8, lake 4,
  // Strahler 1, stack 4; the flood's queues (at most 8 a cell); the donors'
  // offsets and list 8
  const std::size_t cells = 6 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  return cells * (4 + 1 + 4 + 4 + 8 + 4 + 1 + 4 + 8 + 8);
}

std::optional<std::size_t> AvailableMemory() {
  std::optional<std::size_t> available;
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  std::size_t kib = 0;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") {
      available = kib * 1024;
      break;
    }
  }
  // A limit on the process's address space (ulimit -v) bounds it too
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const auto bytes = static_cast<std::size_t>(limit.rlim_cur);
    available = available ? std::min(*available, bytes) : bytes;
  }
  return available;
}

Drainage ComputeDrainage(const CubeSphere& grid, const HeightSource& terrain,
                         const Exec::Execution& exec, const DrainageOptions& options,
                         const Exec::RowControl* control) {
  // One progress over the ground's rows and the drainage's
  const int n = grid.N();
  Exec::RowPasses passes(control, 18LL * n);
  Ground ground = ReadGround(grid, terrain, exec, passes.Next(6 * n));
  return ComputeDrainage(grid, std::move(ground), exec, options, passes.Next(12 * n));
}

Drainage ComputeDrainage(const CubeSphere& grid, Ground ground, const Exec::Execution& exec,
                         const DrainageOptions& options, const Exec::RowControl* control) {
  if (!(options.runoffMmPerYear >= 0.0) || !std::isfinite(options.runoffMmPerYear)) {
    throw std::invalid_argument("runoff: a number of mm a year, 0 or more");
  }
  if (!(options.channelAreaKm2 >= 0.0) || !std::isfinite(options.channelAreaKm2)) {
    throw std::invalid_argument("channel area: a number of km2, 0 or more");
  }
  const std::size_t cells = grid.CellCount();
  if (ground.metres.size() != cells || ground.sea.size() != cells) {
    throw std::invalid_argument("the ground has not the grid's cell count");
  }
  CheckCellRates(options.cellRunoffMm, cells, "runoff of each cell");
  CheckCellRates(options.lakeEvaporationMm, cells, "lake evaporation of each cell");
  Drainage d;
  d.n = grid.N();
  d.runoffMmPerYear = options.runoffMmPerYear;
  d.metres = std::move(ground.metres);
  d.sea = std::move(ground.sea);
  d.downstream.assign(cells, NoCell);
  d.lake.assign(cells, -1);

  d.filled = d.metres;  // the flood's cells ahead of it, then the filled surface
  const int n = grid.N();
  Exec::RowPasses passes(control, 6 * n, 2);  // the descent's rows, the areas'
  Flood(grid, exec, d, control);
  Descend(grid, exec, d, passes.Next());
  DrainFlats(grid, d, control);
  CheckCancel(control);

  std::vector<std::uint32_t> offsets;
  std::vector<CellIndex> donors;
  StackOrder(d, offsets, donors);

  // Each land cell's own area, then the land's and the lakes' in index
  // order, then upstream areas over the reversed stack
  // order, then upstream areas over the reversed stack: counted in units,
  // whole numbers below 2^53 that doubles add exactly
  int exponent = 0;
  std::frexp(4.0 * std::numbers::pi * grid.RadiusKm() * grid.RadiusKm(), &exponent);
  d.areaUnitKm2 = std::ldexp(1.0, exponent - 52);
  d.areaKm2.assign(cells, 0.0);
  Exec::ParallelRows(
      exec, 6 * n, 4LL * n,
      [&](int row) {
        const std::size_t first = static_cast<std::size_t>(row) * n;
        for (std::size_t i = first; i < first + n; ++i) {
          if (!d.sea[i]) {
            d.areaKm2[i] = std::max(1.0, std::round(grid.AreaKm2(static_cast<CellIndex>(i)) /
                                                    d.areaUnitKm2));
          }
        }
      },
      passes.Next());
  for (std::size_t i = 0; i < cells; ++i) {
    if (d.sea[i]) continue;
    d.summary.landKm2 += d.areaKm2[i];
    if (d.lake[i] >= 0) {
      Lake& lake = d.lakes[static_cast<std::size_t>(d.lake[i])];
      ++lake.cells;
      lake.areaKm2 += d.areaKm2[i];
    }
  }
  for (std::size_t k = d.stack.size(); k-- > 0;) {
    const CellIndex c = d.stack[k];
    const CellIndex down = d.downstream[c];
    if (down != NoCell && !d.sea[down]) d.areaKm2[down] += d.areaKm2[c];
  }

  // Strahler orders of the channels, donors before their receivers, on the
  // areas in km^2 (units times a power of two: exact)
  for (double& a : d.areaKm2) a *= d.areaUnitKm2;
  d.summary.landKm2 *= d.areaUnitKm2;
  for (Lake& lake : d.lakes) lake.areaKm2 *= d.areaUnitKm2;
  d.strahler.assign(cells, 0);
  for (std::size_t k = d.stack.size(); k-- > 0;) {
    const CellIndex c = d.stack[k];
    if (d.areaKm2[c] < options.channelAreaKm2) continue;
    std::uint8_t top = 0;
    int atTop = 0;
    for (std::uint32_t j = offsets[c]; j < offsets[c + 1]; ++j) {
      const std::uint8_t o = d.strahler[donors[j]];
      if (o > top) {
        top = o;
        atTop = 1;
      } else if (o == top && o > 0) {
        ++atTop;
      }
    }
    d.strahler[c] = top == 0 ? 1 : static_cast<std::uint8_t>(atTop >= 2 ? top + 1 : top);
  }

  // Discharge from a runoff per cell: each cell's own, then summed over the
  // reversed stack as the areas are
  if (!options.cellRunoffMm.empty()) {
    d.dischargeM3s.assign(cells, 0.0);
    for (const CellIndex c : d.stack) {
      d.dischargeM3s[c] = FlowM3s(grid.AreaKm2(c), options.cellRunoffMm[c]);
    }
    for (std::size_t k = d.stack.size(); k-- > 0;) {
      const CellIndex c = d.stack[k];
      const CellIndex down = d.downstream[c];
      if (down != NoCell && !d.sea[down]) d.dischargeM3s[down] += d.dischargeM3s[c];
    }
  }
  // The terminal lakes' balance: inflow at the sink, evaporation of the
  // surface in index order
  for (Lake& lake : d.lakes) {
    if (lake.terminal) lake.inflowM3s = d.DischargeM3s(lake.sink);
  }
  if (!options.lakeEvaporationMm.empty()) {
    d.lakeBalance = true;
    for (std::size_t i = 0; i < cells; ++i) {
      if (d.lake[i] < 0) continue;
      Lake& lake = d.lakes[static_cast<std::size_t>(d.lake[i])];
      if (lake.terminal) {
        lake.evaporationM3s +=
            FlowM3s(grid.AreaKm2(static_cast<CellIndex>(i)), options.lakeEvaporationMm[i]);
      }
    }
    for (Lake& lake : d.lakes) lake.dry = lake.terminal && lake.inflowM3s < lake.evaporationM3s;
  }

  // Where the land's water ends, in index order
  for (std::size_t i = 0; i < cells; ++i) {
    if (d.sea[i]) continue;
    if (d.downstream[i] == NoCell) {
      d.summary.toLakesKm2 += d.areaKm2[i];
    } else if (d.sea[d.downstream[i]]) {
      d.summary.toSeaKm2 += d.areaKm2[i];
    }
  }
  d.summary.lakes = d.lakes.size();
  if (options.fillSpillMerge) FillSpillMerge(grid, d, options);
  return d;
}

}  // namespace Water
