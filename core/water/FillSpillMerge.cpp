#include "water/FillSpillMerge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Water {

namespace {

constexpr double SecondsPerYear = 365.25 * 86400.0;

// m^3/s of `mmPerYear` over `km2`
double FlowM3s(double km2, double mmPerYear) {
  return km2 * 1.0e6 * (mmPerYear / 1000.0) / SecondsPerYear;
}

// Whether cell a comes before cell b in the order of (ground, index)
bool Before(const Drainage& d, CellIndex a, CellIndex b) {
  return d.metres[a] < d.metres[b] || (d.metres[a] == d.metres[b] && a < b);
}

// The root of a depression among those merged so far
std::int32_t Find(std::vector<std::int32_t>& up, std::int32_t n) {
  std::int32_t root = n;
  while (up[static_cast<std::size_t>(root)] != root) root = up[static_cast<std::size_t>(root)];
  while (up[static_cast<std::size_t>(n)] != root) {
    const std::int32_t next = up[static_cast<std::size_t>(n)];
    up[static_cast<std::size_t>(n)] = root;
    n = next;
  }
  return root;
}

// A depression's water budget, m^3/s, and how it was filled
struct Budget {
  double inflow = 0.0;
  double full = 0.0;  // evaporation of all of it at its top
  double base = 0.0;  // of its children at their tops (its bottom)
  enum State : std::uint8_t { Open, Full, Pool, Dry, Split } state = Open;
  float level = std::numeric_limits<float>::quiet_NaN();
};

// The level at which a depression's inflow equals its evaporation, its
// children full (or a pit): its own cells wet from the lowest up, the
// level between the last kept wet and the next in proportion to what is
// left; NaN where a pit cannot keep its lowest cell wet
float PoolLevel(const Drainage& d, const Depression& dep, const Budget& b,
                const std::vector<double>& evaporation) {
  double kept = b.base;
  float below = dep.bottom;  // ground of the last cells kept wet
  bool wet = dep.children[0] >= 0;
  const std::vector<CellIndex>& cells = dep.cells;
  for (std::size_t i = 0; i < cells.size();) {
    const float h = d.metres[cells[i]];
    if (!(h < dep.top)) break;
    // The cells of one height are wet together
    std::size_t j = i;
    double group = 0.0;
    for (; j < cells.size() && d.metres[cells[j]] == h; ++j) group += evaporation[cells[j]];
    if (kept + group > b.inflow) {
      if (!wet) return std::numeric_limits<float>::quiet_NaN();
      const double share = (b.inflow - kept) / group;
      float level = static_cast<float>(below + share * (static_cast<double>(h) - below));
      if (!(level > below)) level = std::nextafter(below, std::numeric_limits<float>::infinity());
      return std::min(level, h);
    }
    kept += group;
    below = h;
    wet = true;
    i = j;
  }
  return dep.top;
}

}  // namespace

DepressionHierarchy BuildDepressions(const CubeSphere& grid, const Drainage& d) {
  const std::size_t cells = grid.CellCount();
  DepressionHierarchy h;
  h.pitOf.assign(cells, -1);
  h.roots.resize(d.lakes.size());
  std::vector<CellIndex> lakeCells;
  for (std::size_t i = 0; i < cells; ++i) {
    if (d.lake[i] >= 0) lakeCells.push_back(static_cast<CellIndex>(i));
  }
  std::sort(lakeCells.begin(), lakeCells.end(), [&](CellIndex a, CellIndex b) {
    return d.lake[a] < d.lake[b] || (d.lake[a] == d.lake[b] && Before(d, a, b));
  });
  std::vector<Depression>& deps = h.depressions;
  std::vector<std::int32_t> owner(cells, -1), up;
  const auto add = [&](Depression dep) {
    deps.push_back(std::move(dep));
    up.push_back(static_cast<std::int32_t>(deps.size() - 1));
    return static_cast<std::int32_t>(deps.size() - 1);
  };
  std::array<CellIndex, 8> around{};
  // The depressions beside a cell, each with its lowest neighbour in it
  struct Beside {
    std::int32_t root;
    CellIndex lowest;
  };
  std::vector<Beside> beside;
  std::size_t lakeStart = 0;
  for (std::size_t k = 0; k < lakeCells.size(); ++k) {
    const CellIndex x = lakeCells[k];
    const std::int32_t lake = d.lake[x];
    beside.clear();
    const int count = grid.Neighbours(x, around);
    for (int j = 0; j < count; ++j) {
      const CellIndex nb = around[static_cast<std::size_t>(j)];
      if (d.lake[nb] != lake || owner[nb] < 0) continue;
      const std::int32_t root = Find(up, owner[nb]);
      auto at = std::find_if(beside.begin(), beside.end(),
                             [&](const Beside& b) { return b.root == root; });
      if (at == beside.end()) {
        beside.push_back({root, nb});
      } else if (Before(d, nb, at->lowest)) {
        at->lowest = nb;
      }
    }
    std::sort(beside.begin(), beside.end(),
              [](const Beside& a, const Beside& b) { return a.root < b.root; });
    if (beside.empty()) {
      // A pit
      Depression pit;
      pit.lake = lake;
      pit.bottom = pit.top = d.metres[x];
      pit.cells.push_back(x);
      const std::int32_t id = add(std::move(pit));
      deps[static_cast<std::size_t>(id)].entry = id;
      owner[x] = id;
      h.pitOf[x] = id;
    } else {
      // Joined to the depressions beside it, meeting here two at a time
      std::int32_t current = beside[0].root;
      CellIndex lowest = beside[0].lowest;
      const float s = d.metres[x];
      for (std::size_t b = 1; b < beside.size(); ++b) {
        const std::int32_t other = beside[b].root;
        Depression merged;
        merged.lake = lake;
        merged.children = {current, other};
        merged.bottom = merged.top = s;
        merged.saddle = x;
        // Cells at the saddle's height are wet only above it: the new
        // depression's, in index order
        for (const std::int32_t c : merged.children) {
          Depression& child = deps[static_cast<std::size_t>(c)];
          child.top = s;
          auto first = child.cells.end();
          while (first != child.cells.begin() && d.metres[*(first - 1)] == s) --first;
          merged.cells.insert(merged.cells.end(), first, child.cells.end());
          child.cells.erase(first, child.cells.end());
        }
        std::sort(merged.cells.begin(), merged.cells.end());
        deps[static_cast<std::size_t>(current)].entry = h.pitOf[lowest];
        deps[static_cast<std::size_t>(other)].entry = h.pitOf[beside[b].lowest];
        if (Before(d, beside[b].lowest, lowest)) lowest = beside[b].lowest;
        const std::int32_t id = add(std::move(merged));
        deps[static_cast<std::size_t>(current)].parent = id;
        deps[static_cast<std::size_t>(other)].parent = id;
        up[static_cast<std::size_t>(current)] = id;
        up[static_cast<std::size_t>(other)] = id;
        current = id;
      }
      Depression& dep = deps[static_cast<std::size_t>(current)];
      dep.cells.push_back(x);
      owner[x] = current;
      // Its water runs to its lowest neighbour's pit
      CellIndex low = beside[0].lowest;
      for (const Beside& b : beside) {
        if (Before(d, b.lowest, low)) low = b.lowest;
      }
      h.pitOf[x] = h.pitOf[low];
    }
    // A lake's last cell: its roots stand up to its surface
    if (k + 1 == lakeCells.size() || d.lake[lakeCells[k + 1]] != lake) {
      const auto surface = static_cast<float>(d.lakes[static_cast<std::size_t>(lake)].surfaceM);
      for (std::size_t n = lakeStart; n < deps.size(); ++n) {
        if (deps[n].parent < 0) {
          deps[n].top = surface;
          h.roots[static_cast<std::size_t>(lake)].push_back(static_cast<std::int32_t>(n));
        }
      }
      lakeStart = deps.size();
    }
  }
  return h;
}

double VolumeM3(const CubeSphere& grid, const Drainage& d, const DepressionHierarchy& h,
                std::int32_t depression, double level) {
  double volume = 0.0;
  std::vector<std::int32_t> todo{depression};
  while (!todo.empty()) {
    const Depression& dep = h.depressions[static_cast<std::size_t>(todo.back())];
    todo.pop_back();
    for (const CellIndex c : dep.cells) {
      const double ground = d.metres[c];
      if (ground < level) volume += (level - ground) * grid.AreaKm2(c) * 1.0e6;
    }
    for (const std::int32_t child : dep.children) {
      if (child >= 0) todo.push_back(child);
    }
  }
  return volume;
}

void FillSpillMerge(const CubeSphere& grid, Drainage& d, const DrainageOptions& options) {
  const std::size_t cells = grid.CellCount();
  const DepressionHierarchy h = BuildDepressions(grid, d);
  const std::vector<Depression>& deps = h.depressions;

  // Each lake cell's evaporation and each land cell's runoff, m^3/s: the
  // water q each cell has to pass on, to which what reaches it is added
  std::vector<double> q(cells, 0.0), evaporation(cells, 0.0);
  for (std::size_t i = 0; i < cells; ++i) {
    if (d.sea[i]) continue;
    const double km2 = grid.AreaKm2(static_cast<CellIndex>(i));
    q[i] = FlowM3s(km2, options.cellRunoffMm.empty() ? options.runoffMmPerYear
                                                          : options.cellRunoffMm[i]);
    if (d.lake[i] >= 0 && !options.lakeEvaporationMm.empty()) {
      evaporation[i] = FlowM3s(km2, options.lakeEvaporationMm[i]);
    }
  }
  // Evaporation of every depression at its top and at its bottom, children
  // first
  std::vector<Budget> budget(deps.size());
  for (std::size_t n = 0; n < deps.size(); ++n) {
    Budget& b = budget[n];
    for (const std::int32_t c : deps[n].children) {
      if (c >= 0) b.base += budget[static_cast<std::size_t>(c)].full;
    }
    b.full = b.base;
    for (const CellIndex c : deps[n].cells) {
      if (d.metres[c] < deps[n].top) b.full += evaporation[c];
    }
  }

  // Each lake's last cell on the stack: nearest its way out
  std::vector<CellIndex> exitOf(d.lakes.size(), NoCell);
  for (const CellIndex c : d.stack) {
    if (d.lake[c] >= 0 && exitOf[static_cast<std::size_t>(d.lake[c])] == NoCell) {
      exitOf[static_cast<std::size_t>(d.lake[c])] = c;
    }
  }

  // Solve one lake once all its water has arrived at its pits: the inflows
  // summed up the hierarchy, then its roots filled from the top down
  const auto solve = [&](std::size_t lakeId) {
    Lake& lake = d.lakes[lakeId];
    lake.inflowM3s = lake.evaporationM3s = lake.spillM3s = 0.0;
    std::vector<std::int32_t> todo;
    bool allFull = true;
    for (const std::int32_t root : h.roots[lakeId]) {
      lake.inflowM3s += budget[static_cast<std::size_t>(root)].inflow;
      todo.push_back(root);
      while (!todo.empty()) {
        const std::int32_t n = todo.back();
        todo.pop_back();
        Budget& b = budget[static_cast<std::size_t>(n)];
        const Depression& dep = deps[static_cast<std::size_t>(n)];
        if (b.inflow >= b.full) {
          b.state = Budget::Full;
          b.level = dep.top;
          if (n == root) lake.spillM3s += b.inflow - b.full;
        } else if (dep.children[0] < 0 || b.inflow > b.base) {
          b.level = PoolLevel(d, dep, b, evaporation);
          b.state = std::isnan(b.level) ? Budget::Dry : Budget::Pool;
        } else {
          // Pools of their own: a full one spills into the other, whose
          // water runs to its entry pit and up from there
          b.state = Budget::Split;
          for (int k = 0; k < 2; ++k) {
            const std::int32_t from = dep.children[static_cast<std::size_t>(k)];
            const std::int32_t to = dep.children[static_cast<std::size_t>(1 - k)];
            const Budget& f = budget[static_cast<std::size_t>(from)];
            if (!(f.inflow > f.full)) continue;
            const double surplus = f.inflow - f.full;
            for (std::int32_t m = deps[static_cast<std::size_t>(to)].entry;;
                 m = deps[static_cast<std::size_t>(m)].parent) {
              budget[static_cast<std::size_t>(m)].inflow += surplus;
              if (m == to) break;
            }
            break;
          }
          todo.push_back(dep.children[1]);
          todo.push_back(dep.children[0]);
        }
      }
      allFull = allFull && budget[static_cast<std::size_t>(root)].state == Budget::Full;
    }
    lake.evaporationM3s = lake.inflowM3s - lake.spillM3s;
    lake.water = allFull ? LakeWater::Full : LakeWater::Partial;
  };

  // The water of the land over the reversed stack: a cell outside lakes
  // passes its own and what reaches it downstream; a lake cell hands it to
  // its pit; a lake's last cell solves the lake and passes its spill
  std::vector<double> ownInflow(deps.size(), 0.0);
  d.dischargeM3s.assign(cells, 0.0);
  for (std::size_t k = d.stack.size(); k-- > 0;) {
    const CellIndex c = d.stack[k];
    const std::int32_t lakeId = d.lake[c];
    double out = q[c];
    if (lakeId >= 0) {
      ownInflow[static_cast<std::size_t>(h.pitOf[c])] += q[c];
      if (exitOf[static_cast<std::size_t>(lakeId)] != c) continue;
      // Every pit's water in: summed up the lake's depressions
      for (const std::int32_t root : h.roots[static_cast<std::size_t>(lakeId)]) {
        std::vector<std::int32_t> order{root};
        for (std::size_t i = 0; i < order.size(); ++i) {
          for (const std::int32_t child : deps[static_cast<std::size_t>(order[i])].children) {
            if (child >= 0) order.push_back(child);
          }
        }
        for (std::size_t i = order.size(); i-- > 0;) {
          const std::int32_t n = order[i];
          const Depression& dep = deps[static_cast<std::size_t>(n)];
          double inflow = ownInflow[static_cast<std::size_t>(n)];
          for (const std::int32_t child : dep.children) {
            if (child >= 0) inflow += budget[static_cast<std::size_t>(child)].inflow;
          }
          budget[static_cast<std::size_t>(n)].inflow = inflow;
        }
      }
      solve(static_cast<std::size_t>(lakeId));
      out = d.lakes[static_cast<std::size_t>(lakeId)].spillM3s;
    } else {
      d.dischargeM3s[c] = out;
    }
    const CellIndex down = d.downstream[c];
    if (down != NoCell && !d.sea[down]) q[down] += out;
  }

  // The water over each cell: the pool that covers its depression, from
  // the roots down; then each lake's level, volume and wet area in the
  // order of its sorted cells
  d.waterLevel.assign(cells, std::numeric_limits<float>::quiet_NaN());
  std::vector<float> cover(deps.size(), std::numeric_limits<float>::quiet_NaN());
  for (std::size_t n = deps.size(); n-- > 0;) {
    const Depression& dep = deps[n];
    const Budget& b = budget[n];
    const float above =
        dep.parent >= 0 ? cover[static_cast<std::size_t>(dep.parent)] : std::numeric_limits<float>::quiet_NaN();
    cover[n] = !std::isnan(above) ? above
               : (b.state == Budget::Full || b.state == Budget::Pool) ? b.level
                                                                       : above;
    for (const CellIndex c : dep.cells) d.waterLevel[c] = cover[n];
  }
  for (Lake& lake : d.lakes) {
    lake.levelM = -std::numeric_limits<double>::infinity();
    lake.volumeM3 = lake.wetKm2 = 0.0;
  }
  std::vector<double> lowest(d.lakes.size(), std::numeric_limits<double>::infinity());
  for (std::size_t n = 0; n < deps.size(); ++n) {
    Lake& lake = d.lakes[static_cast<std::size_t>(deps[n].lake)];
    for (const CellIndex c : deps[n].cells) {
      lowest[static_cast<std::size_t>(deps[n].lake)] =
          std::min(lowest[static_cast<std::size_t>(deps[n].lake)], static_cast<double>(d.metres[c]));
      if (!d.Wet(c)) continue;
      const double km2 = grid.AreaKm2(c);
      lake.wetKm2 += km2;
      lake.volumeM3 += (static_cast<double>(d.waterLevel[c]) - d.metres[c]) * km2 * 1.0e6;
      lake.levelM = std::max(lake.levelM, static_cast<double>(d.waterLevel[c]));
    }
  }
  for (std::size_t id = 0; id < d.lakes.size(); ++id) {
    Lake& lake = d.lakes[id];
    if (lake.water == LakeWater::Full) {
      lake.levelM = lake.surfaceM;
    } else if (lake.wetKm2 == 0.0) {
      lake.water = LakeWater::Dry;
      lake.levelM = lowest[id];
    }
    lake.dry = lake.water == LakeWater::Dry;
  }
  // A lake's own cells carry what leaves it
  for (std::size_t i = 0; i < cells; ++i) {
    if (d.lake[i] >= 0) d.dischargeM3s[i] = d.lakes[static_cast<std::size_t>(d.lake[i])].spillM3s;
  }
}

}  // namespace Water
