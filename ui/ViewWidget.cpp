/*
 * Draws a planet into an image, paints that image over the widget and turns mouse, wheel and key
 * events into callbacks. Render and RenderSketch run the same chain, the core's shading, then
 * biomes, eroded relief and water, into separate images with separate caches, and then record what
 * was drawn. SpotAt, TurnPerPixel and RenderAgain work from that record, so they yield nothing
 * before a first drawing. Pixels given to callbacks count in the full picture, even while a sketch
 * is on show.
 */
#include "ViewWidget.h"

#include "BiomeMarks.h"
#include "ErosionMarks.h"
#include "WaterMarks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "maps/MapGeometry.h"
#include "surface/Surface.h"

namespace {

// One notch of a common mouse wheel, in eighths of a degree.
constexpr int WheelNotch = 120;
// The smallest disc radius a drag turns by, in widget pixels.
constexpr double MinTurnRadius = 20.0;
// The turn of one arrow key, in radians (5 degrees).
constexpr double ArrowTurn = 5.0 * std::numbers::pi / 180.0;

// A QImage as the core draws into it; the widget repaints when it is done.
class ImageDrawing : public UnitPlanet::PlanetImage {
 public:
  // Holds the image by reference, so the image must outlive the drawing.
  explicit ImageDrawing(QImage& target) : image(target) {}
  int Width() const override { return image.width(); }
  int Height() const override { return image.height(); }
  std::uint32_t* ScanLine(int r) override {
    return reinterpret_cast<std::uint32_t*>(image.scanLine(r));
  }
  void Repaint() override {}

 private:
  QImage& image;
};

}  // namespace

TPlanetView::TPlanetView(QWidget* parent) : QWidget(parent) {
  // Tells Qt not to clear the background first. Each branch of paintEvent must therefore cover the
  // whole widget, or old pixels would show through.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, moves arrive only while a button is held, and OnHover would miss the rest.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

QSize TPlanetView::PictureSizeWanted() const {
  const double ratio = devicePixelRatioF();
  // The grid has a spare row and column beyond the picture.
  const double most = UnitPlanet::MaxGridIndex;
  // One scale serves both sides, so the proportions hold when the grid's limit cuts it. A widget
  // of 800 by 600 at ratio 1.5 wants 1200 by 900 if the grid allows that; ratios below 1 count as
  // 1.
  double scale = std::max(ratio, 1.0);
  if (width() > 0) scale = std::min(scale, most / width());
  if (height() > 0) scale = std::min(scale, most / height());
  scale = std::max(scale, 0.0);
  return QSize(std::min(static_cast<int>(std::lround(width() * scale)), UnitPlanet::MaxGridIndex),
               std::min(static_cast<int>(std::lround(height() * scale)),
                        UnitPlanet::MaxGridIndex));
}

void TPlanetView::PrepareImage() {
  // Pixels are 0x00RRGGBB words; RGB32 ignores the top byte when drawing.
  const QSize size = PictureSizeWanted();
  picture = QImage(size, QImage::Format_RGB32);
  picture.fill(0);
}

std::uint32_t* TPlanetView::ScanLine(int r) {
  return reinterpret_cast<std::uint32_t*>(picture.scanLine(r));
}

void TPlanetView::Render(const UnitPlanet::PlanetRec& planet, UnitPlanet::ShadeMode shadeMode,
                         double extent, RandomGenerator& rng, const Exec::Execution& exec,
                         const QString& what) {
  if (picture.size() != PictureSizeWanted()) PrepareImage();
  UnitPlanet::RenderPlanet(*this, planet, shadeMode, extent, rng, exec, &cache);
  // Marks that do not fit this planet are skipped. The order matters: each step works on the
  // pixels the one before left, and water must end on top.
  if (biomes && biomes->Fits(planet)) PaintBiomes(picture, planet, extent, *biomes, cache, exec);
  if (erosion && erosion->Fits(planet))
    RelightEroded(picture, planet, extent, *erosion, cache, exec);
  TintWater(picture, planet, extent, exec);
  // Recorded after the drawing, so an exception above leaves the former record in place.
  drawn = planet;
  drawnShadeMode = shadeMode;
  drawnExtent = extent;
  shows = what;
  sketchShown = false;
  update();
}

void TPlanetView::RenderSketch(const UnitPlanet::PlanetRec& planet,
                               UnitPlanet::ShadeMode shadeMode, double extent,
                               RandomGenerator& rng, const Exec::Execution& exec,
                               const QString& what, int divisor) {
  divisor = std::max(divisor, 1);
  const QSize full = PictureSizeWanted();
  // Rounds up so the sketch reaches the far edges: 1000 pixels at divisor 3 give 334, which cover
  // 1002, where 333 would cover only 999.
  const QSize size((full.width() + divisor - 1) / divisor,
                   (full.height() + divisor - 1) / divisor);
  if (sketch.size() != size) {
    sketch = QImage(size, QImage::Format_RGB32);
    sketch.fill(0);
  }
  ImageDrawing drawing(sketch);
  UnitPlanet::RenderPlanet(drawing, planet, shadeMode, extent, rng, exec, &sketchCache);
  if (biomes && biomes->Fits(planet))
    PaintBiomes(sketch, planet, extent, *biomes, sketchCache, exec);
  if (erosion && erosion->Fits(planet))
    RelightEroded(sketch, planet, extent, *erosion, sketchCache, exec);
  TintWater(sketch, planet, extent, exec);
  // The full picture keeps its size: the window's pixels stay its pixels.
  if (picture.size() != full) PrepareImage();
  drawn = planet;
  drawnShadeMode = shadeMode;
  drawnExtent = extent;
  shows = what;
  sketchShown = true;
  sketchDivisor = divisor;
  update();
}

void TPlanetView::TintWater(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
                            const Exec::Execution& exec) const {
  if (water && water->Fits(planet)) TintView(image, planet, extent, *water, exec);
}

bool TPlanetView::RenderAgain(RandomGenerator& rng, const Exec::Execution& exec) {
  if (!drawn) return false;
  // A copy, because Render takes the planet by reference and assigns to drawn while it still holds
  // that reference.
  const UnitPlanet::PlanetRec planet = *drawn;
  Render(planet, drawnShadeMode, drawnExtent, rng, exec, shows);
  return true;
}

QPoint TPlanetView::PixelAt(QPointF position) const {
  // With a 1200 pixel picture on an 800 wide widget the factor is 1.5, so x 10.4 falls on pixel
  // 15. Floor, unlike a plain cast, sends -0.4 to -1, outside the picture, and not to 0.
  const double sx = width() > 0 ? static_cast<double>(picture.width()) / width() : 1.0;
  const double sy = height() > 0 ? static_cast<double>(picture.height()) / height() : 1.0;
  return QPoint(static_cast<int>(std::floor(position.x() * sx)),
                static_cast<int>(std::floor(position.y() * sy)));
}

std::optional<TPlanetView::Spot> TPlanetView::SpotAt(QPoint pixel) const {
  if (!drawn) return std::nullopt;
  if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= picture.width() ||
      pixel.y() >= picture.height())
    return std::nullopt;
  UnitPlanet::Vector3D d;
  if (!UnitPlanet::PickSurfacePoint(picture.width(), picture.height(), *drawn, drawnExtent,
                                    pixel.x(), pixel.y(), d))
    return std::nullopt;
  const Maps::LonLat place = Maps::LonLatOf(d);
  // The sketch's cache has one cell per divisor pixels: at divisor 3, picture column 999 reads
  // cell 333. HeightAt takes the row first, then the column.
  if (sketchShown)
    return Spot{place.lon, place.lat,
                sketchCache.HeightAt(pixel.y() / sketchDivisor, pixel.x() / sketchDivisor)};
  return Spot{place.lon, place.lat, cache.HeightAt(pixel.y(), pixel.x())};
}

double TPlanetView::TurnPerPixel() const {
  if (!drawn) return 0.0;
  // The disc's radius in widget pixels (as SphereProjection places it).
  const double r = width() * 0.5 * drawn->Radius / drawnExtent;
  if (!(r > 0.0) || std::isinf(r)) return 0.0;  // no disc, or one point everywhere
  return 1.0 / std::max(r, MinTurnRadius);
}

void TPlanetView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (sketchShown && !sketch.isNull()) {
    // Each sketch pixel covers `sketchDivisor` device pixels each way; the
    // last row and column may reach beyond the widget.
    const QSize full = PictureSizeWanted();
    // The painter works in widget units, so device pixels are scaled back. For an 800 wide widget
    // wanting 1200 pixels the factor is 2/3, and a 400 pixel sketch at divisor 3 spans 400 * 3 *
    // 2/3 = 800.
    const double sx = full.width() > 0 ? static_cast<double>(width()) / full.width() : 1.0;
    const double sy = full.height() > 0 ? static_cast<double>(height()) / full.height() : 1.0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0.0, 0.0, sketch.width() * sketchDivisor * sx,
                             sketch.height() * sketchDivisor * sy),
                      sketch);
  } else if (picture.isNull()) {
    painter.fillRect(rect(), Qt::black);
  } else {
    // At the device pixels when the picture has them; scaled otherwise (a
    // view larger than the grid allows, or one resized and not drawn yet).
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), picture);
  }
  if (shows.isEmpty()) return;
  // What the view shows, in its top-left corner.
  const QFontMetrics metrics(font());
  const QRect text(6, 4, metrics.horizontalAdvance(shows) + 8, metrics.height() + 2);
  painter.fillRect(text, QColor(0, 0, 0, 150));
  painter.setPen(QColor(235, 235, 235));
  painter.drawText(text, Qt::AlignCenter, shows);
}

void TPlanetView::mousePressEvent(QMouseEvent* event) {
  // A second button pressed meanwhile takes the press over; the first button's release is then
  // ignored.
  pressedAt = event->position();
  lastAt = event->position();
  pressedButton = event->button();
  pressedModifiers = event->modifiers();
  dragging = false;
}

void TPlanetView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // Runs before the drag tests, so hovering is reported during a drag too. A held button keeps
  // moves coming from outside the widget, and those report no pixel.
  if (OnHover) OnHover(rect().contains(at.toPoint()) ? std::optional(PixelAt(at)) : std::nullopt);
  if (!pressedAt || event->buttons() == Qt::NoButton) return;
  // The distance is tested only until the drag begins, so a drag that returns to its start does
  // not become a click. Until then lastAt stays at the press, and the first OnDrag carries the
  // whole way moved.
  if (!dragging &&
      (at - *pressedAt).manhattanLength() < QApplication::startDragDistance())
    return;
  if (!dragging && OnDragStart) OnDragStart(PixelAt(*pressedAt));
  dragging = true;
  const QPointF moved = at - lastAt;
  lastAt = at;
  const double step = TurnPerPixel();
  if (OnDrag && step > 0.0 && !moved.isNull())
    OnDrag(PixelAt(at), moved.x() * step, moved.y() * step);
}

void TPlanetView::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedAt || event->button() != pressedButton) return;
  // The position is kept and the press cleared before the callback, so a handler that runs its own
  // event loop, as a menu does, finds no press held.
  const QPointF at = *pressedAt;
  const bool click = !dragging;
  pressedAt.reset();
  dragging = false;
  if (click && OnMouseDown) {
    const QPoint pixel = PixelAt(at);
    OnMouseDown(pressedButton, pressedModifiers, pixel.x(), pixel.y());
  }
}

void TPlanetView::wheelEvent(QWheelEvent* event) {
  // Fine wheels send parts of a notch, which add up here: three events of 50 make 150, one notch
  // with 30 left over. Division truncates towards zero, so -150 likewise gives -1 and leaves -30.
  wheelDelta += event->angleDelta().y();
  const int notches = wheelDelta / WheelNotch;
  wheelDelta -= notches * WheelNotch;
  if (notches != 0 && OnWheel) OnWheel(notches);
  event->accept();
}

void TPlanetView::keyPressEvent(QKeyEvent* event) {
  // An arrow looks further that way: the surface moves the other way.
  double across = 0.0, down = 0.0;
  // Left has the sign of a drag to the right, as both move the surface rightwards. Other keys go
  // to QWidget, which lets them pass on to the parent.
  switch (event->key()) {
    case Qt::Key_Left: across = ArrowTurn; break;
    case Qt::Key_Right: across = -ArrowTurn; break;
    case Qt::Key_Up: down = ArrowTurn; break;
    case Qt::Key_Down: down = -ArrowTurn; break;
    default: QWidget::keyPressEvent(event); return;
  }
  if (OnArrow) OnArrow(across, down);
  event->accept();
}

void TPlanetView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // No move event follows once the pointer is out, so the hover is ended here.
  if (OnHover) OnHover(std::nullopt);
}

void TPlanetView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Nothing is asked for before the first picture exists. Drawing at the new size is left to the
  // callback; until then paintEvent stretches the old picture.
  if (!picture.isNull() && picture.size() != PictureSizeWanted() && OnResized) OnResized();
}
