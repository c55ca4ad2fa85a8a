// The planet view: the picture of the planet, drawn at the screen's device
// pixels, with what a hand does to it.
//
// - Picture: a 32-bit image whose scan lines the core writes straight into,
//   of the widget's size times the screen's device pixel ratio (each side at
//   most UnitPlanet::MaxGridIndex pixels; a larger view is drawn scaled up).
//   The view's half-width stands for the extent whatever its size, so a view
//   that grows shows the same framing, larger.
// - It keeps its own redraw cache and what it drew last (planet, shading,
//   extent and what it shows, "Whole planet" or "Layer 2 alone", written in
//   its top-left corner), so it can draw the same picture again at a new
//   size and tell what lies under a pixel.
// - A sketch: while a hand moves the view, the window may draw a quick
//   picture at a fraction of the device pixels (every `divisor`-th pixel
//   each way, its own cache and generator), shown scaled up until the next
//   full picture replaces it. The full picture is what it would be without
//   any sketch before it.
// - Mouse: a press released without moving runs OnMouseDown with the
//   pressed pixel (any button); moving with a button held runs OnDragStart
//   with the pressed pixel once, then OnDrag with the pixel under the
//   pointer and the turn that the move alone stands for (radians, one over
//   the disc's radius per pixel); the wheel runs OnWheel once per notch;
//   moving over it runs OnHover.
// - Keys, when the view has the focus (it takes it by Tab or a click): the
//   arrows run OnArrow with the turn of one step (radians, as OnDrag's).
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "exec/Execution.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"
#include "shading/PlanetView.h"
#include "surface/ViewCache.h"

class WaterMarks;
class BiomeMarks;
class ErosionMarks;

class TPlanetView : public QWidget, public UnitPlanet::PlanetImage {
 public:
  explicit TPlanetView(QWidget* parent);

  // Gives the view a picture of its size in device pixels, all black.
  void PrepareImage();
  const QImage& Picture() const { return picture; }
  // The picture's size for the widget's size and the screen's pixel ratio.
  QSize PictureSizeWanted() const;

  // Draws `planet` (RenderPlanet through the view's cache) at the view's
  // size; `shows` names what the picture shows. Throws std::bad_alloc, with
  // the picture as it was.
  void Render(const UnitPlanet::PlanetRec& planet, UnitPlanet::ShadeMode shadeMode, double extent,
              RandomGenerator& rng, const Exec::Execution& exec, const QString& shows);
  // Draws the last picture again at the view's size; false when nothing was
  // drawn yet. Throws as Render does.
  bool RenderAgain(RandomGenerator& rng, const Exec::Execution& exec);
  // Draws `planet` as a sketch with every `divisor`-th pixel each way
  // (divisor >= 1), from the sketch's own cache and `rng`; the full picture
  // stays as it was, unseen until the next Render. Throws as Render does.
  void RenderSketch(const UnitPlanet::PlanetRec& planet, UnitPlanet::ShadeMode shadeMode,
                    double extent, RandomGenerator& rng, const Exec::Execution& exec,
                    const QString& shows, int divisor);
  // Rivers and lakes drawn over the next pictures and sketches of the
  // planet that `marks` fit (WaterMarks::Fits); null: none, the pictures as
  // RenderPlanet draws them.
  void SetWater(std::shared_ptr<const WaterMarks> marks) { water = std::move(marks); }
  const std::shared_ptr<const WaterMarks>& Water() const { return water; }
  // The land of the next pictures and sketches of the planet that `marks`
  // fit painted in its biomes' colours (PaintBiomes), under the water;
  // null: none, the pictures as RenderPlanet draws them.
  void SetBiomes(std::shared_ptr<const BiomeMarks> marks) { biomes = std::move(marks); }
  const std::shared_ptr<const BiomeMarks>& Biomes() const { return biomes; }
  // Pictures of a planet that `marks` fit relit with the eroded ground
  // (RelightEroded), over the biomes and under the water; null: none.
  void SetErosion(std::shared_ptr<const ErosionMarks> marks) { erosion = std::move(marks); }
  const std::shared_ptr<const ErosionMarks>& Erosion() const { return erosion; }

  // Whether the view shows a sketch, and its picture (null before the first).
  bool ShowsSketch() const { return sketchShown; }
  const QImage& SketchPicture() const { return sketch; }
  QString Shows() const { return shows; }
  UnitPlanet::ViewCache& Cache() { return cache; }

  // The picture pixel under a point of the widget.
  QPoint PixelAt(QPointF position) const;

  // What the last picture shows at a pixel: longitude and latitude in the
  // planet's frame (radians, as the maps place them) and the height (0..1);
  // none off the disc.
  struct Spot {
    double lon = 0.0, lat = 0.0;
    std::optional<double> height;
  };
  std::optional<Spot> SpotAt(QPoint pixel) const;

  // The amount a drag turns by per pixel of the widget (radians): one over
  // the disc's radius, so that the point under the pointer follows it; a
  // small disc turns as one of 20 pixels would.
  double TurnPerPixel() const;

  // PlanetImage
  int Width() const override { return picture.width(); }
  int Height() const override { return picture.height(); }
  std::uint32_t* ScanLine(int r) override;
  void Repaint() override { repaint(); }

  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
  std::function<void(QPoint pixel)> OnDragStart;
  // A drag of the globe is under way (from OnDragStart to the release).
  bool Dragging() const { return dragging; }
  std::function<void(QPoint pixel, double across, double down)> OnDrag;
  std::function<void(double across, double down)> OnArrow;
  std::function<void(int notches)> OnWheel;  // positive: away from the user
  // A pixel of the picture under the pointer; none when it left the view.
  std::function<void(std::optional<QPoint>)> OnHover;
  // The picture no longer has the size the view wants.
  std::function<void()> OnResized;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Tints `image`, a picture of `planet` at `extent`, with `water` when its
  // marks fit the planet.
  void TintWater(QImage& image, const UnitPlanet::PlanetRec& planet, double extent,
                 const Exec::Execution& exec) const;

  QImage picture;
  UnitPlanet::ViewCache cache;
  std::shared_ptr<const WaterMarks> water;
  std::shared_ptr<const BiomeMarks> biomes;
  std::shared_ptr<const ErosionMarks> erosion;
  // The sketch, whether it is what the view shows, and its divisor.
  QImage sketch;
  UnitPlanet::ViewCache sketchCache;
  bool sketchShown = false;
  int sketchDivisor = 1;
  // The last picture drawn.
  std::optional<UnitPlanet::PlanetRec> drawn;
  UnitPlanet::ShadeMode drawnShadeMode = UnitPlanet::ShadeMode::Color;
  double drawnExtent = 0.0;
  QString shows;
  // The press being held: where it was, where the pointer was last seen,
  // and whether it became a drag.
  std::optional<QPointF> pressedAt;
  QPointF lastAt;
  Qt::MouseButton pressedButton = Qt::NoButton;
  Qt::KeyboardModifiers pressedModifiers;
  bool dragging = false;
  int wheelDelta = 0;  // eighths of a degree not yet a whole notch
};
