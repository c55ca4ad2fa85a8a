/*
 * Swaps a planet, and the file when the step carries one, back and forth through the show
 * callback; the done flag keeps a change already on show from being shown twice.
 */
#include "PlanetUndo.h"

#include <utility>

PlanetStep::PlanetStep(const QString& text, const UnitPlanet::PlanetRec& before_,
                       const UnitPlanet::PlanetRec& after_, int dragNumber_, Show show_)
    : QUndoCommand(text),
      before(before_),
      after(after_),
      dragNumber(dragNumber_),
      show(std::move(show_)) {}

void PlanetStep::undo() {
  done = false;
  show(before, files ? &files->first : nullptr);
}

void PlanetStep::redo() {
  if (done) return;
  done = true;
  show(after, files ? &files->second : nullptr);
}

bool PlanetStep::mergeWith(const QUndoCommand* other) {
  const auto* step = static_cast<const PlanetStep*>(other);
  // The earlier before stays, so one undo takes back the whole drag.
  after = step->after;
  // A drag that came back to where it started is no step at all.
  if (after == before) setObsolete(true);
  return true;
}
