#pragma once
// Two steps of one benchmark timed in turn, for the figures that divide one
// step's time by another's. The host has spells of tens of seconds in which
// everything runs up to half as slow again, and two benchmarks of one step
// each often fall on either side of one; in turn, both see the same host.

#include <benchmark/benchmark.h>

#include <chrono>

namespace vnbench {

template <class Step>
double Milliseconds(Step&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Every iteration runs first firstRuns times, then second secondRuns times,
// and times all but the first run of each block (so each timed run is warm,
// as in a benchmark of that step alone). Sets the counters firstName and
// secondName (each step's mean milliseconds) and ratioName (second's time
// over first's).
template <class First, class Second>
void TimeInTurn(benchmark::State& state, First&& first, int firstRuns, Second&& second, int secondRuns,
                const char* firstName, const char* secondName, const char* ratioName) {
  double firstMs = 0.0, secondMs = 0.0;
  for (auto _ : state) {
    first();
    for (int k = 1; k < firstRuns; ++k) firstMs += Milliseconds(first);
    second();
    for (int k = 1; k < secondRuns; ++k) secondMs += Milliseconds(second);
  }
  const double n = double(state.iterations());
  state.counters[firstName] = firstMs / (n * (firstRuns - 1));
  state.counters[secondName] = secondMs / (n * (secondRuns - 1));
  state.counters[ratioName] = state.counters[secondName] / state.counters[firstName];
}

}  // namespace vnbench
