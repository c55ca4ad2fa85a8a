// One step of the planet's undo history: the planet as the window showed it
// before and after a change (its pages' values, the connect page read, the
// angles of the view), named for the Edit menu ("Undo Water").
//
// A step made while a slider is dragged carries that drag's number as its
// id, so QUndoStack merges the steps of one drag into one; other steps never
// merge.
#pragma once

#include <QUndoCommand>

#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "planet/UnitPlanet.h"

// The planet file the window names: its file name (empty: untitled) and
// the planet it counts as unmodified.
struct PlanetFile {
  QString fileName;
  UnitPlanet::PlanetRec unmodified;
  bool operator==(const PlanetFile&) const = default;
};

class PlanetStep : public QUndoCommand {
 public:
  // `show` puts a planet into the window (its pages and view), and the
  // planet file when the step changed it (else null). The step is made
  // after the change: its first redo, by QUndoStack::push, does nothing.
  using Show = std::function<void(const UnitPlanet::PlanetRec&, const PlanetFile*)>;
  PlanetStep(const QString& text, const UnitPlanet::PlanetRec& before,
             const UnitPlanet::PlanetRec& after, int dragNumber, Show show);
  // The step changed the planet file too (a random planet makes it
  // untitled): undo and redo put it back.
  void SetFiles(PlanetFile from, PlanetFile to) {
    files.emplace(std::move(from), std::move(to));
  }

  void undo() override;
  void redo() override;
  int id() const override { return dragNumber; }  // -1: merges with nothing
  bool mergeWith(const QUndoCommand* other) override;

  const UnitPlanet::PlanetRec& After() const { return after; }

 private:
  UnitPlanet::PlanetRec before, after;
  int dragNumber;
  Show show;
  std::optional<std::pair<PlanetFile, PlanetFile>> files;
  bool done = true;  // the change is in the window already
};
