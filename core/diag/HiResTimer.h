#pragma once
// Short stretches of time in seconds, read from the high-resolution counter,
// or from the millisecond clock on a machine without one.

#include <cstdint>

class CHiResTimer {
 public:
  // Measures the counter once for the whole process: whether there is one,
  // its frequency and the least cost of reading it.
  void Calibrate();
  // Takes the start reading, calibrating first when nothing has been
  // calibrated since the last reset.
  void Start();
  // Seconds since Start. The least read cost is taken off, so a reading
  // straight after Start may come out slightly negative.
  double Elapsed() const;

  // Forgets the process-wide calibration; the next Start measures again.
  static void ResetCalibration();

 private:
  int64_t m_Start = 0;
};
