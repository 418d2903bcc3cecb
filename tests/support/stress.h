// How often the kill tests repeat: their usual count in the test suite, or
// the count in OMBREL_KILLS, which the stress script in bench/ sets to run
// the same tests a thousand times.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ombrel::testing {

inline int stressRounds(int usual) {
  const char* wanted = std::getenv("OMBREL_KILLS");
  const int rounds = wanted ? std::atoi(wanted) : 0;
  return rounds > 0 ? rounds : usual;
}

// One line of figures, for the stress script to collect.
inline void reportRounds(const char* what, int kills, int sawOld, int sawNew) {
  std::printf("%s: %d kills, old text %d times, new text %d times, neither 0 times\n", what, kills, sawOld, sawNew);
  std::fflush(stdout);
}

}  // namespace ombrel::testing
