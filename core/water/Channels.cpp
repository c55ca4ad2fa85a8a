#include "water/Channels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Water {

namespace {

// The map cell's share of a river's least half-width, and the drainage
// cell's share of its largest
constexpr double MinHalfWidthCells = 0.6, MaxHalfWidthCells = 0.45;
// Half-widths from a channel's ends over which its bed is the end's
constexpr double HeldHalfWidths = 3.0;

Vector3D Minus(const Vector3D& a, const Vector3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

double ChannelWidthM(double q) { return WidthCoefficient * std::pow(q, WidthExponent); }
double ChannelDepthM(double q) { return DepthCoefficient * std::pow(q, DepthExponent); }

Channels::Channels(const CubeSphere& grid, const Drainage& d, double minAreaKm2,
                   double mapCellAngle)
    : grid_(grid), d_(d), minAreaKm2_(minAreaKm2) {
  if (!(minAreaKm2 > 0.0) || !(mapCellAngle > 0.0)) {
    throw std::invalid_argument("channels need a minimum area and a map cell above 0");
  }
  const std::size_t cells = grid.CellCount();
  if (d.filled.size() != cells) throw std::invalid_argument("a drainage of another grid");
  const double cellAngle = std::numbers::pi / 2.0 / grid.N();
  const double least = MinHalfWidthCells * mapCellAngle;
  const double most = MaxHalfWidthCells * cellAngle;
  coarse_ = least > most;
  bed_.assign(d.filled.begin(), d.filled.end());
  halfWidth_.assign(cells, 0.0f);
  const double radiusM = grid.RadiusKm() * 1000.0;
  // Downstream cells first: each bed is then at least its downstream bed
  for (const CellIndex c : d.stack) {
    const CellIndex down = d.downstream[c];
    if (down == NoCell) continue;
    float bed = d.filled[c];
    if (d.lake[c] < 0 && d.areaKm2[c] >= minAreaKm2) {
      const double q = d.DischargeM3s(c);
      bed = static_cast<float>(d.filled[c] - ChannelDepthM(q));
      const double half = ChannelWidthM(q) / 2.0 / radiusM;
      halfWidth_[c] = static_cast<float>(std::clamp(half, least, std::max(least, most)));
    }
    bed_[c] = std::max(bed, bed_[down]);
  }
  // Most cells have no channel within reach: they are passed at once
  near_.assign(cells, 0);
  std::array<CellIndex, 8> around{};
  for (CellIndex c = 0; c < cells; ++c) {
    if (!IsChannel(c)) continue;
    near_[c] = 1;
    const int count = grid.Neighbours(c, around);
    for (int k = 0; k < count; ++k) near_[around[static_cast<std::size_t>(k)]] = 1;
  }
}

Channels::Nearest Channels::NearestChannel(const Vector3D& p, CellIndex home) const {
  std::array<CellIndex, 9> around{};
  std::array<CellIndex, 8> neighbours{};
  const int count = grid_.Neighbours(home, neighbours);
  around[0] = home;
  std::copy_n(neighbours.begin(), count, around.begin() + 1);
  Nearest best;
  for (int k = 0; k <= count; ++k) {
    const CellIndex a = around[static_cast<std::size_t>(k)];
    if (!IsChannel(a)) continue;
    const Vector3D from = grid_.Centre(a), to = grid_.Centre(d_.downstream[a]);
    // The chord's point nearest to p, as a share of the chord
    const Vector3D step = Minus(to, from);
    const double length2 = Dot(step, step);
    const double t = std::clamp(Dot(Minus(p, from), step) / length2, 0.0, 1.0);
    const Vector3D q{from.x + t * step.x, from.y + t * step.y, from.z + t * step.z};
    const Vector3D off = Minus(p, q);
    const double distance = std::sqrt(Dot(off, off));
    if (best.cell == NoCell || distance < best.distance ||
        (distance == best.distance && a < best.cell)) {
      const double length = std::sqrt(length2);
      best = {a, distance, t * length, length};
    }
  }
  return best;
}

CellIndex Channels::ChannelOf(const Vector3D& p) const {
  const CellIndex home = grid_.CellAt(p);
  if (d_.sea[home] || d_.lake[home] >= 0) return NoCell;
  if (coarse_) return IsChannel(home) ? home : NoCell;
  if (!near_[home]) return NoCell;
  const Nearest n = NearestChannel(p, home);
  return n.cell != NoCell && n.distance < halfWidth_[n.cell] ? n.cell : NoCell;
}

WaterCell Channels::At(const Vector3D& p, double metres) const {
  const CellIndex home = grid_.CellAt(p);
  WaterCell w;
  w.metres = metres;
  if (d_.sea[home]) return w;
  if (d_.lake[home] >= 0) {
    w.lake = true;
    w.metres = d_.filled[home];
    return w;
  }
  if (coarse_) {
    if (IsChannel(home)) {
      w.river = true;
      w.metres = bed_[home];
    }
    return w;
  }
  if (!near_[home]) return w;
  const Nearest n = NearestChannel(p, home);
  if (n.cell == NoCell) return w;
  const double half = halfWidth_[n.cell];
  if (n.distance >= 2.0 * half) return w;
  // The bed at the nearest point: each end's own near the ends
  const double bedFrom = bed_[n.cell], bedTo = bed_[d_.downstream[n.cell]];
  const double held = std::min(HeldHalfWidths * half, n.length / 2.0);
  double bed = bedFrom;
  if (n.along >= n.length - held) {
    bed = bedTo;
  } else if (n.along > held) {
    bed = bedFrom + (bedTo - bedFrom) * ((n.along - held) / (n.length - 2.0 * held));
  }
  if (n.distance < half) {
    w.river = true;
    w.metres = bed;
  } else if (metres > bed) {
    // The bank: from the bed at the channel's edge to the ground
    const double s = (n.distance - half) / half;
    w.metres = bed + (metres - bed) * s;
  }
  return w;
}

}  // namespace Water
