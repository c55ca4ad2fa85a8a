/*
 * Makes planet maps on background threads and paints the newest one, centred at 2:1, with the tint
 * and marks on top. Request records what is wanted, numbers it and starts a worker on copies of
 * that data; the finished image returns through the event queue to Deliver, which runs on the
 * window's thread and checks the number. The plain image stays in map, while shown holds a tinted
 * copy that TintShown rebuilds when a new map or new water comes. PlaceAt and PointOf convert
 * between pane and planet through MapRect, so drawing and clicks agree.
 */
#include "MapPane.h"

#include "BiomeMarks.h"
#include "ErosionMarks.h"
#include "WaterMarks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "exec/ParallelRows.h"
#include "maps/Maps.h"

namespace {

// The least width a map is made at; the size hint is half of it and the pane's minimum width a
// quarter.
constexpr int MapWidth = Maps::MinEquirectWidth;
constexpr int MapHeight = MapWidth / 2;
// The widest map the pane makes: larger panes show it scaled.
constexpr int MostMapWidth = 4096;

// The relief map of the planet, or a null image when it was cancelled or
// failed (the pane keeps the map it shows).
QImage MakeMap(const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec,
               const std::atomic<bool>& cancel, const int mapWidth, const bool biomes,
               const std::shared_ptr<const ErosionMarks>& erosion) {
  const int mapHeight = mapWidth / 2;
  Maps::MapRequest request;
  request.kind = Maps::Kind::Color;
  request.relief = true;
  request.width = mapWidth;
  if (biomes) {
    request.palette = Maps::ColorPalette::Biome;
    request.grid = BiomeMarks::WindowGrid;
  }
  // The eroded ground: the erosion's change made for the view, at its grid
  // (the climate keeps its own)
  if (erosion) {
    request.erosion = erosion->Erosion();
    if (!biomes) request.grid = erosion->Grid();
  }
  // An exception leaving a std::thread's function would end the program, so those caught below
  // turn into a null image, which the worker does not deliver.
  try {
    const Maps::MapSampler sampler(request, planet, exec, nullptr, nullptr,
                                   erosion ? erosion->Change() : nullptr);
    // A cancel raised while the sampler was being built ends the work before the pixel buffers are
    // allocated.
    if (cancel) return QImage();
    QImage image(mapWidth, mapHeight, QImage::Format_RGB888);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(mapWidth) * mapHeight * 3);
    Raster::RowBand band;
    band.firstRow = 0;
    band.rowCount = mapHeight;
    band.width = mapWidth;
    band.rgb = rgb;
    const Exec::RowControl control{{}, &cancel};
    Exec::RowPasses passes(&control, mapHeight, 1);
    sampler.Fill(Maps::MapPart{Maps::CubeFace::PosX, 0, 0, mapWidth, mapHeight}, band, &passes);
    // QImage pads each scan line to a multiple of 4 bytes, while rgb is packed, so the rows are
    // copied one at a time: 1026 cells take 3078 bytes in rgb but 3080 in the image.
    for (int r = 0; r < mapHeight; ++r)
      std::copy_n(rgb.data() + static_cast<std::size_t>(r) * mapWidth * 3, mapWidth * 3,
                  image.scanLine(r));
    return image;
  } catch (const Exec::Cancelled&) {
  } catch (const std::exception&) {
    // Out of memory or a planet the maps refuse: no new map.
  }
  return QImage();
}

}  // namespace

TMapPane::TMapPane(QWidget* parent) : QWidget(parent) {
  setMinimumSize(MapWidth / 4, MapHeight / 4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setCursor(Qt::CrossCursor);
  setToolTip(tr("The whole planet. Click: turn the view to this place"));
  setFocusPolicy(Qt::StrongFocus);
  // Each start() during a resize begins the 100 ms again, so a drag leads to one request after the
  // last change. The width is compared again on firing, as the pane may be back at its old size by
  // then.
  resizeTimer.setSingleShot(true);
  resizeTimer.setInterval(100);
  connect(&resizeTimer, &QTimer::timeout, this, [this] {
    if (requested && MapWidthWanted() != requestedWidth) Request(*requested, requestedExec);
  });
}

// All flags are raised before the first join, so the workers wind down side by side instead of one
// after another. The joins are required: the workers use this pane, and destroying a joinable
// std::thread ends the program.
TMapPane::~TMapPane() {
  for (Worker& w : workers) *w.cancel = true;
  for (Worker& w : workers) w.thread.join();
}

QSize TMapPane::sizeHint() const { return QSize(MapWidth / 2, MapHeight / 2); }

// A worker sets done as its last step, so the join here hardly waits. Workers still running stay
// in the list for a later call.
void TMapPane::Reap() {
  std::erase_if(workers, [](Worker& w) {
    if (!*w.done) return false;
    w.thread.join();
    return true;
  });
}

// Device pixels, not logical ones, rounded up to an even count so that the height is exactly half:
// 667 logical pixels at a ratio of 1.5 are 1000.5, which gives 1002 before the clamp.
int TMapPane::MapWidthWanted() const {
  const double across = MapRect().width() * devicePixelRatioF();
  const int even = 2 * static_cast<int>(std::ceil(across / 2.0));
  return std::clamp(even, MapWidth, MostMapWidth);
}

void TMapPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (requested && MapWidthWanted() != requestedWidth) resizeTimer.start();
}

void TMapPane::Request(const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec) {
  const int mapWidth = MapWidthWanted();
  // Marks that do not fit count as none for this request but stay in erosion, so a later request
  // for a planet they fit uses them.
  std::shared_ptr<const ErosionMarks> eroded = erosion && erosion->Fits(planet) ? erosion : nullptr;
  if (requested && mapWidth == requestedWidth && requestedBiomes == biomes &&
      requestedErosion == eroded &&
      WaterMarks::Unturned(*requested) == WaterMarks::Unturned(planet))
    return;
  // Callers in this class pass *requested and requestedExec themselves, so planet and exec may
  // refer to the very members assigned here; clearing those members first would destroy the
  // arguments.
  requested = planet;
  requestedBiomes = biomes;
  requestedErosion = eroded;
  requestedExec = exec;
  requestedWidth = mapWidth;
  Reap();
  for (Worker& w : workers) *w.cancel = true;
  const int number = ++latestRequest;
  // The flags are shared because the thread keeps its own hold on them while the Worker moves into
  // and within the vector.
  Worker w{{}, std::make_shared<std::atomic<bool>>(false),
           std::make_shared<std::atomic<bool>>(false)};
  w.thread = std::thread([this, planet, exec, number, mapWidth, cancel = w.cancel,
                          done = w.done, withBiomes = biomes, eroded] {
    const QImage image = MakeMap(planet, exec, *cancel, mapWidth, withBiomes, eroded);
    // The pane waits for its workers before it goes, so it is there to
    // receive the map.
    if (!image.isNull())
      QMetaObject::invokeMethod(this, [this, number, image] { Deliver(number, image); },
                                Qt::QueuedConnection);
    *done = true;
  });
  workers.push_back(std::move(w));
}

// Before the first request only the flag is kept; Request reads it when it comes.
void TMapPane::SetBiomes(bool on) {
  if (on == biomes) return;
  biomes = on;
  if (requested) Request(*requested, requestedExec);
}

void TMapPane::SetErosion(std::shared_ptr<const ErosionMarks> marks) {
  if (marks == erosion) return;
  erosion = std::move(marks);
  if (requested) Request(*requested, requestedExec);
}

void TMapPane::Deliver(int number, const QImage& image) {
  Reap();
  if (number != latestRequest) return;  // outdated: a newer map is coming
  map = image;
  // The number matched the latest request, so the requested members describe exactly this image.
  // With request 3 made while map 2 was still queued, map 2 has been dropped above.
  mapPlanet = requested;
  shownErosion = requestedErosion != nullptr;
  shownRequest = number;
  TintShown();
  update();
  if (OnShown) OnShown();
}

void TMapPane::SetWater(std::shared_ptr<const WaterMarks> marks, const Exec::Execution& exec) {
  if (marks == water) return;
  water = std::move(marks);
  waterExec = exec;
  TintShown();
  update();
}

// Clearing shown first makes Shown() fall back to the plain map whenever the water is missing or
// does not fit.
void TMapPane::TintShown() {
  shown = QImage();
  if (map.isNull() || !water || !mapPlanet || !water->Fits(*mapPlanet)) return;
  // A deep copy keeps map untinted, so other water can be laid over it later without making a new
  // map.
  shown = map.copy();
  TintMap(shown, *water, waterExec);
}

void TMapPane::SetMarks(std::optional<Maps::LonLat> c, std::vector<Maps::LonLat> o) {
  centre = c;
  outline = std::move(o);
  update();
}

// A pane of 600 x 200 gives a map of 400 x 200 starting at x = 100.
QRectF TMapPane::MapRect() const {
  const double w = std::min<double>(width(), 2.0 * height());
  return QRectF((width() - w) / 2.0, (height() - w / 2.0) / 2.0, w, w / 2.0);
}

// Longitude runs from -pi at the left edge to pi at the right, latitude from pi/2 at the top down
// to -pi/2. A quarter of the way across gives 0.25 * 2 pi - pi = -pi/2. The isEmpty test keeps a
// pane without area from dividing by zero.
std::optional<Maps::LonLat> TMapPane::PlaceAt(QPointF p) const {
  const QRectF r = MapRect();
  if (!r.contains(p) || r.isEmpty()) return std::nullopt;
  const double pi = std::numbers::pi;
  return Maps::LonLat{(p.x() - r.left()) / r.width() * 2.0 * pi - pi,
                      pi / 2.0 - (p.y() - r.top()) / r.height() * pi};
}

QPointF TMapPane::PointOf(const Maps::LonLat& place) const {
  const QRectF r = MapRect();
  const double pi = std::numbers::pi;
  return QPointF(r.left() + (place.lon + pi) / (2.0 * pi) * r.width(),
                 r.top() + (pi / 2.0 - place.lat) / pi * r.height());
}

void TMapPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRectF r = MapRect();
  if (map.isNull()) {
    painter.fillRect(r, Qt::black);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(r, Shown());
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(r);
  // The outline: neighbouring points joined unless the line would cross
  // the date line.
  painter.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Maps::LonLat& a = outline[i];
    // The index wraps, so the last point joins the first. Longitudes 3.0 and -3.0 differ by 6.0,
    // more than pi, and that pair is left unjoined.
    const Maps::LonLat& b = outline[(i + 1) % outline.size()];
    if (std::fabs(a.lon - b.lon) < std::numbers::pi) painter.drawLine(PointOf(a), PointOf(b));
  }
  if (centre) {
    const QPointF c = PointOf(*centre);
    painter.setPen(QPen(QColor(255, 60, 60), 2.0));
    painter.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
    painter.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
  }
}

void TMapPane::mousePressEvent(QMouseEvent* event) {
  const std::optional<Maps::LonLat> place = PlaceAt(event->position());
  if (place && OnPick) OnPick(place->lon, place->lat);
}
