// The whole planet at a glance: a small equirectangular relief map of the
// planet (the colours of `vendrola-cli map color --relief`), as many cells
// across as the pane shows device pixels (at least MinEquirectWidth, an even
// number), with the view's centre and the outline of what the view shows
// marked on it. A pane resized asks for a map of its new size once it rests.
//
// The map is made off the window's thread: each request starts a worker with
// a cancel flag of its own and raises the cancel flag of the one before; a
// finished map is taken only when no newer request was made since (else it
// is dropped). A click on the map runs OnPick with the longitude and
// latitude under the pointer (radians, as Maps/MapGeometry.h places them).
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "exec/Execution.h"
#include "maps/MapGeometry.h"
#include "planet/UnitPlanet.h"

class WaterMarks;
class ErosionMarks;

class TMapPane : public QWidget {
 public:
  explicit TMapPane(QWidget* parent);
  // Cancels the workers and waits for them.
  ~TMapPane() override;

  // Starts the map of `planet`; the one in work, if any, is cancelled. A
  // planet that differs from the last one asked for only in its angles (which
  // no map depends on), at the same width, starts nothing.
  void Request(const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec);
  // The view's centre and the outline of what it shows (none: nothing drawn).
  void SetMarks(std::optional<Maps::LonLat> centre, std::vector<Maps::LonLat> outline);

  // The map now shown (null before the first one came), the number of the
  // request it was made for (0 before), and of the latest request.
  const QImage& Map() const { return map; }
  int ShownRequest() const { return shownRequest; }
  int LatestRequest() const { return latestRequest; }
  // A finished map of request `number`: taken when it is the latest request,
  // dropped otherwise. Called on the window's thread.
  void Deliver(int number, const QImage& image);

  // Rivers and lakes over the map, shown while `marks` fit the planet of
  // the map shown (null: none); tinted on `exec`'s threads.
  void SetWater(std::shared_ptr<const WaterMarks> marks, const Exec::Execution& exec);
  // Colour maps of the biome palette (its climate on the grid of
  // BiomeMarks::WindowGrid) instead of the classic one; a change asks for
  // the map of the planet last asked for again.
  void SetBiomes(bool on);
  bool ShowsBiomes() const { return biomes; }
  // Maps of the eroded ground (the change of `marks`, while they fit the
  // planet asked for; null: the ground as the noise makes it); a change
  // asks for the map of the planet last asked for again.
  void SetErosion(std::shared_ptr<const ErosionMarks> marks);
  // Whether the map shown is of the eroded ground.
  bool ShowsErosion() const { return shownErosion; }
  // The map as the pane draws it: Map(), tinted with the water that fits.
  const QImage& Shown() const { return shown.isNull() ? map : shown; }

  // Where a point of the pane lies on the map; none outside the map.
  std::optional<Maps::LonLat> PlaceAt(QPointF position) const;
  // The point of the pane that shows a place.
  QPointF PointOf(const Maps::LonLat& place) const;

  std::function<void(double lon, double lat)> OnPick;
  // A map arrived and is shown.
  std::function<void()> OnShown;

  QSize sizeHint() const override;
  // The width of the map that the pane's size asks for.
  int MapWidthWanted() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // The map's place within the pane: 2:1, as large as fits, centred.
  QRectF MapRect() const;
  // Joins the workers that have finished.
  void Reap();

  // Tints `shown` from `map` with the water, when it fits the map's planet.
  void TintShown();

  QImage map;
  std::optional<UnitPlanet::PlanetRec> mapPlanet;  // the planet of `map`
  std::shared_ptr<const WaterMarks> water;
  bool biomes = false, requestedBiomes = false;
  std::shared_ptr<const ErosionMarks> erosion, requestedErosion;
  bool shownErosion = false;
  Exec::Execution waterExec;
  QImage shown;  // null: `map` as it is
  int shownRequest = 0;
  int latestRequest = 0;
  std::vector<Worker> workers;
  // What the latest request asked for: the planet and its execution, and
  // the map's width.
  std::optional<UnitPlanet::PlanetRec> requested;
  Exec::Execution requestedExec;
  int requestedWidth = 0;
  QTimer resizeTimer;  // one request for the pane's latest size
  std::optional<Maps::LonLat> centre;
  std::vector<Maps::LonLat> outline;
};
