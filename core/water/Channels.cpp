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
  std::vector<float> halfWidth(cells, 0.0f);
  const double radiusM = grid.RadiusKm() * 1000.0;
  // Downstream cells first: each bed is then at least its downstream bed
  for (const CellIndex c : d.stack) {
    const CellIndex down = d.downstream[c];
    if (down == NoCell) continue;
    float bed = d.filled[c];
    // A river ends at the rim of a lake's dry ground
    if (d.lake[c] < 0 && d.areaKm2[c] >= minAreaKm2 && (d.lake[down] < 0 || d.Wet(down))) {
      const double q = d.DischargeM3s(c);
      bed = static_cast<float>(d.filled[c] - ChannelDepthM(q));
      const double half = ChannelWidthM(q) / 2.0 / radiusM;
      halfWidth[c] = static_cast<float>(std::clamp(half, least, std::max(least, most)));
    }
    bed_[c] = std::max(bed, bed_[down]);
  }
  // The chords in cell order, and most cells passed at once: those with no
  // channel within reach
  chordOf_.assign(cells, NoCell);
  place_.assign(cells, Far);
  std::array<CellIndex, 8> around{};
  for (CellIndex c = 0; c < cells; ++c) {
    if (!(halfWidth[c] > 0.0f)) continue;
    chordOf_[c] = static_cast<CellIndex>(chords_.size());
    const CellIndex down = d.downstream[c];
    Chord chord;
    chord.from = grid.Centre(c);
    chord.step = Minus(grid.Centre(down), chord.from);
    chord.length2 = Dot(chord.step, chord.step);
    chord.length = std::sqrt(chord.length2);
    chord.halfWidth = halfWidth[c];
    chord.bedFrom = bed_[c];
    chord.bedTo = bed_[down];
    chords_.push_back(chord);
    const int count = grid.Neighbours(c, around);
    for (int k = 0; k < count; ++k) {
      std::uint8_t& place = place_[around[static_cast<std::size_t>(k)]];
      place = static_cast<std::uint8_t>((place & ChannelBit) | Near);
    }
    place_[c] = Near | ChannelBit;
  }
  // Sea and lakes last: they are decided by their own cell alone (a lake's
  // cell above the water of a lake that is not full is dry ground)
  for (CellIndex c = 0; c < cells; ++c) {
    if (d.sea[c]) {
      place_[c] = Sea;
    } else if (d.Wet(c)) {
      place_[c] = Lake;
    }
  }
  // Fine maps look for channels near Near cells; coarse ones at channel cells
  const unsigned quietPlaces = (1u << Far) | (1u << Sea) | (coarse_ ? 1u << Near : 0u);
  quiet_.assign((cells + 63) / 64, 0);
  for (CellIndex c = 0; c < cells; ++c) {
    if (((quietPlaces >> place_[c]) & 1u) != 0) quiet_[c >> 6] |= std::uint64_t{1} << (c & 63u);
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
    const CellIndex at = chordOf_[a];
    if (at == NoCell) continue;
    const Chord& chord = chords_[at];
    // The chord's point nearest to p, as a share of the chord
    const Vector3D& from = chord.from;
    const Vector3D& step = chord.step;
    const double t = std::clamp(Dot(Minus(p, from), step) / chord.length2, 0.0, 1.0);
    const Vector3D q{from.x + t * step.x, from.y + t * step.y, from.z + t * step.z};
    const Vector3D off = Minus(p, q);
    const double distance = std::sqrt(Dot(off, off));
    if (best.cell == NoCell || distance < best.distance ||
        (distance == best.distance && a < best.cell)) {
      best = {&chord, a, distance, t * chord.length};
    }
  }
  return best;
}

CellIndex Channels::ChannelOf(const Vector3D& p) const {
  const CellIndex home = grid_.CellAt(p);
  const std::uint8_t place = place_[home] & PlaceBits;
  if (place == Sea || place == Lake) return NoCell;
  if (coarse_) return (place_[home] & ChannelBit) != 0 ? home : NoCell;
  if (place == Far) return NoCell;
  const Nearest n = NearestChannel(p, home);
  return n.cell != NoCell && n.distance < n.chord->halfWidth ? n.cell : NoCell;
}

WaterCell Channels::At(const Vector3D& p, double metres) const {
  return At(p, metres, grid_.CellAt(p));
}

WaterCell Channels::At(const Vector3D& p, double metres, CellIndex home) const {
  const std::uint8_t bits = place_[home];
  const std::uint8_t place = bits & PlaceBits;
  WaterCell w;
  w.metres = metres;
  if (place == Sea) return w;
  if (place == Lake) {
    w.lake = true;
    w.metres = d_.WaterSurfaceM(home);
    return w;
  }
  if (coarse_) {
    if ((bits & ChannelBit) != 0) {
      w.river = true;
      w.metres = bed_[home];
    }
    return w;
  }
  if (place == Far) return w;
  const Nearest n = NearestChannel(p, home);
  if (n.cell == NoCell) return w;
  const Chord& chord = *n.chord;
  const double half = chord.halfWidth;
  if (n.distance >= 2.0 * half) return w;
  // The bed at the nearest point: each end's own near the ends
  const double bedFrom = chord.bedFrom, bedTo = chord.bedTo;
  const double held = std::min(HeldHalfWidths * half, chord.length / 2.0);
  double bed = bedFrom;
  if (n.along >= chord.length - held) {
    bed = bedTo;
  } else if (n.along > held) {
    bed = bedFrom + (bedTo - bedFrom) * ((n.along - held) / (chord.length - 2.0 * held));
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
