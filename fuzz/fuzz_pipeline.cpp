// Fuzzes the whole computation: any planet record (every field any bit
// pattern), any extent, a small grid. The run must end, every visible height
// must be finite in [0, 1], every other -99, the shading must not fault, and
// the fast path (threads and vector units, each way of fetching gradients,
// and through a view cache after another shaping) must give the reference's
// heights bit for bit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exec/Execution.h"
#include "planet/Random.h"
#include "shading/Shading.h"
#include "surface/ViewCache.h"

using namespace UnitPlanet;

namespace {

// Half of the doubles come from a few meaningful values, half are raw bit
// patterns (NaN, infinities, subnormals and huge values included).
double AnyDouble(FuzzedDataProvider& in) {
  static constexpr double Interesting[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 8.0, 12000.0,
                                           24000.0, 300.0, 1e-300, 1e300, -99.0, 0x1.0p63};
  if (in.ConsumeBool()) return in.PickValueInArray(Interesting);
  const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  RandomGenerator rng(in.ConsumeIntegral<std::uint32_t>());
  PlanetRec p;
  DefaultPlanet(p, rng);
  p.Radius = AnyDouble(in);
  p.MittlereTemperatur = AnyDouble(in);
  p.TemperaturDifferenz = AnyDouble(in);
  p.Wasseranteil = AnyDouble(in);
  p.Ambient = AnyDouble(in);
  p.Diffus = AnyDouble(in);
  p.Drehung = AnyDouble(in);
  p.Neigung = AnyDouble(in);
  p.Schwenkung = AnyDouble(in);
  p.LichtX = AnyDouble(in);
  p.LichtY = AnyDouble(in);
  p.LichtZ = AnyDouble(in);
  for (NoiseRec& l : p.Layers) {
    l.vorhanden = in.ConsumeBool();
    l.Anteil = AnyDouble(in);
    l.Verknuepfung = in.ConsumeIntegral<std::int32_t>();
    l.Typ = in.ConsumeIntegralInRange<std::int32_t>(-1, 6);
    l.Seed = in.ConsumeIntegral<std::int32_t>();
    l.Anstieg = AnyDouble(in);
    l.Offset = AnyDouble(in);
    l.FracDim = AnyDouble(in);
    l.Gamma = AnyDouble(in);
    l.Invertieren = in.ConsumeBool();
    l.SchnittO = AnyDouble(in);
    l.SchnittU = AnyDouble(in);
  }
  const double extent = AnyDouble(in);
  const int maxX = in.ConsumeIntegralInRange<int>(0, 32);
  const int maxY = in.ConsumeIntegralInRange<int>(0, 32);
  const ShadeMode shadeMode = in.ConsumeBool() ? ShadeMode::Color : ShadeMode::Gray;

  const SurfaceGrid reference =
      ComputeSurface(p, maxX, maxY, extent, Exec::Execution::Reference());
  const Exec::Execution fast = Exec::Execution::Best();
  const SurfaceGrid grid = ComputeSurface(p, maxX, maxY, extent, fast);
  for (int i = 0; i <= maxY; ++i)
    for (int j = 0; j <= maxX; ++j) {
      const double h = grid(i, j).Height;
      Check(h == OutsideHeight || (h >= 0.0 && h <= 1.0));
      Check(std::memcmp(&h, &reference(i, j).Height, sizeof h) == 0);
    }
  // The other spellings of the vector path, and a view cache: a cache filled
  // for the record and then changed to it from another shaping must give the
  // same heights again
  const Exec::Execution other(fast.path(), fast.threads(),
                              fast.fetch() == Exec::GradientFetch::Loads
                                  ? Exec::GradientFetch::Gathers
                                  : Exec::GradientFetch::Loads,
                              fast.bytePermutes());
  const SurfaceGrid spelled = ComputeSurface(p, maxX, maxY, extent, other);
  ViewCache cache;
  PlanetRec reshaped = p;
  reshaped.NumberedLayer(1).Gamma = reshaped.NumberedLayer(1).Gamma == 2.0 ? 0.5 : 2.0;
  reshaped.NumberedLayer(2).vorhanden = !reshaped.NumberedLayer(2).vorhanden;
  PrepareSurface(cache, reshaped, maxX, maxY, extent, fast);
  const CachedSurface cached = PrepareSurface(cache, p, maxX, maxY, extent, fast);
  for (int i = 0; i <= maxY; ++i)
    for (int j = 0; j <= maxX; ++j) {
      Check(std::memcmp(&spelled(i, j).Height, &reference(i, j).Height, sizeof(double)) == 0);
      Check(std::memcmp(&cached.grid(i, j).Height, &reference(i, j).Height, sizeof(double)) == 0);
    }

  PixelBuffer pixels(maxX, maxY);
  ShadeSurface(grid, pixels, p, shadeMode, extent, rng, fast);
  for (int i = 0; i <= maxY; ++i)
    for (int j = 0; j <= maxX; ++j)
      if (grid(i, j).Height == OutsideHeight) Check(pixels(i, j) == PixelRGB{0, 0, 0});
  return 0;
}
