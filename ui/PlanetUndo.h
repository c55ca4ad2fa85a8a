// One step of the planet's undo history: the planet as the window showed it
// before and after a change (its pages' values, the connect page read, the
// angles of the view), named for the Edit menu ("Undo Water").
//
// A step made while a slider is dragged carries that drag's number as its
// id, so QUndoStack merges the steps of one drag into one; other steps never
// merge.
#pragma once

#include <QUndoCommand>

#include <functional>

#include "planet/UnitPlanet.h"

class PlanetStep : public QUndoCommand {
 public:
  // `show` puts a planet into the window (its pages and view). The step is
  // made after the change: its first redo, by QUndoStack::push, does nothing.
  PlanetStep(const QString& text, const UnitPlanet::PlanetRec& before,
             const UnitPlanet::PlanetRec& after, int dragNumber,
             std::function<void(const UnitPlanet::PlanetRec&)> show);

  void undo() override;
  void redo() override;
  int id() const override { return dragNumber; }  // -1: merges with nothing
  bool mergeWith(const QUndoCommand* other) override;

  const UnitPlanet::PlanetRec& After() const { return after; }

 private:
  UnitPlanet::PlanetRec before, after;
  int dragNumber;
  std::function<void(const UnitPlanet::PlanetRec&)> show;
  bool done = true;  // the change is in the window already
};
