// Work for one planet at a time off the window's thread: the drawing aids
// of a planet (rivers and lakes, biomes) that take seconds to compute,
// made on a thread of their own with progress and cancel, the last few
// planets' results kept.
//
// `Result` has `bool Fits(const PlanetRec&) const` and a static
// `PlanetRec Unturned(PlanetRec)` (the planet without the angles that turn
// the picture and not the planet); the work of two planets with the same
// Unturned is the same work.
#pragma once

#include <QObject>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "exec/Execution.h"
#include "exec/ParallelRows.h"
#include "planet/UnitPlanet.h"

template <class Result>
class PlanetWork {
 public:
  // Makes the result of `planet` on a grid of side n; throws
  // Exec::Cancelled when `control` cancels, std::exception with the reason
  // when it cannot. Runs on the work's thread.
  using Compute = std::function<std::shared_ptr<const Result>(
      const UnitPlanet::PlanetRec& planet, const Exec::Execution& exec, int n,
      const Exec::RowControl& control)>;

  PlanetWork(Compute make, int grid) : compute(std::move(make)), gridSide(grid) {}
  // Cancels the work under way and waits for it.
  ~PlanetWork() {
    Cancel();
    Reap(true);
  }
  PlanetWork(const PlanetWork&) = delete;
  PlanetWork& operator=(const PlanetWork&) = delete;

  // The result for `planet` when it is made; none otherwise. The work for
  // another planet is cancelled (the same planet's goes on), and with
  // `start` a planet whose result is not kept starts its work.
  std::shared_ptr<const Result> Want(const UnitPlanet::PlanetRec& planet,
                                     const Exec::Execution& exec, bool start = true);
  // Cancels the work under way, if any.
  void Cancel() {
    if (!worker) return;
    *worker->cancel = true;
    stopping.push_back(std::move(*worker));
    worker.reset();
  }
  bool Working() const { return worker.has_value(); }

  // The grid side the work uses (tests set a small one).
  void SetGrid(int n) { gridSide = n; }
  int Grid() const { return gridSide; }

  // Called on the window's thread (queued to `receiver`): progress 0..100
  // of the work under way; a result that is done; a planet whose work
  // failed, with the reason.
  std::function<void(int percent)> OnProgress;
  std::function<void(std::shared_ptr<const Result>)> OnDone;
  std::function<void(const QString& why)> OnFailed;
  // The object on whose thread the callbacks run; set before the first Want.
  QObject* receiver = nullptr;

  // How many planets' results are kept.
  static constexpr std::size_t Kept = 4;

 private:
  struct Worker {
    UnitPlanet::PlanetRec planet;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> cancel, done;
    int number = 0;
  };
  void Finish(int number, std::shared_ptr<const Result> result);
  // Joins the cancelled workers that have ended (all of them with `all`).
  void Reap(bool all) {
    std::erase_if(stopping, [all](Worker& w) {
      if (!all && !*w.done) return false;
      w.thread.join();
      return true;
    });
  }

  Compute compute;
  std::optional<Worker> worker;
  int started = 0;
  int gridSide;
  std::vector<std::shared_ptr<const Result>> kept;  // newest last
  // Workers that were cancelled and may still be running.
  std::vector<Worker> stopping;
};

template <class Result>
std::shared_ptr<const Result> PlanetWork<Result>::Want(const UnitPlanet::PlanetRec& planet,
                                                       const Exec::Execution& exec, bool start) {
  Reap(false);
  const bool onItsWay = worker && Result::Unturned(worker->planet) == Result::Unturned(planet);
  if (!onItsWay) Cancel();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (!(*it)->Fits(planet)) continue;
    std::shared_ptr<const Result> found = *it;
    kept.erase(it);
    kept.push_back(found);  // the newest kept
    return found;
  }
  if (onItsWay || !start) return nullptr;
  Worker w{planet, {}, std::make_shared<std::atomic<bool>>(false),
           std::make_shared<std::atomic<bool>>(false), ++started};
  const int n = gridSide;
  QObject* to = receiver;
  w.thread = std::thread([this, planet, exec, n, to, number = w.number, cancel = w.cancel,
                          done = w.done, make = compute] {
    // Posted to the window's thread, where this object lives as long as
    // the window (it joins its threads before it goes).
    auto post = [to](std::function<void()> call) {
      if (to) QMetaObject::invokeMethod(to, std::move(call), Qt::QueuedConnection);
    };
    int shown = -1;
    const Exec::RowControl control{
        [&](long long doneRows, long long total) {
          const int percent = total > 0 ? static_cast<int>(doneRows * 100 / total) : 0;
          if (percent == shown) return;
          shown = percent;
          post([this, number, percent] {
            if (worker && worker->number == number && OnProgress) OnProgress(percent);
          });
        },
        cancel.get()};
    try {
      std::shared_ptr<const Result> result = make(planet, exec, n, control);
      post([this, number, result] { Finish(number, result); });
    } catch (const Exec::Cancelled&) {
    } catch (const std::exception& e) {
      const QString why = QString::fromUtf8(e.what());
      post([this, number, why] {
        if (!worker || worker->number != number) return;
        worker->thread.join();
        worker.reset();
        if (OnFailed) OnFailed(why);
      });
    }
    *done = true;
  });
  worker = std::move(w);
  return nullptr;
}

template <class Result>
void PlanetWork<Result>::Finish(int number, std::shared_ptr<const Result> result) {
  kept.push_back(result);
  if (kept.size() > Kept) kept.erase(kept.begin());
  if (!worker || worker->number != number) return;  // cancelled, yet complete
  worker->thread.join();
  worker.reset();
  if (OnDone) OnDone(std::move(result));
}
