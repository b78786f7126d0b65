# Shared by scripts/run and scripts/test: dependencies, configure, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VN_BUILD_DIR:-$ROOT/build}"
JOBS="${VN_JOBS:-$(nproc)}"

# The player's build of scripts/run: -O2 as the developers' build, without
# debug information, tests or benchmarks, in unity batches.
VN_RUN_OPTIONS=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DVN_UNITY=ON -DVN_BUILD_TESTS=OFF -DVN_BUILD_BENCH=OFF)
# What the game needs to start: its three programs and the demo data.
VN_RUN_TARGETS=(Varnholt VNUpdater VNStart vn_data)

# Arguments are CMake cache settings; they are applied to an existing build
# folder too.
vn_build() {
  "$ROOT/scripts/install-deps"
  if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@" >/dev/null
  elif (($# > 0)); then
    cmake -S "$ROOT" -B "$BUILD" "$@" >/dev/null
  fi
  cmake --build "$BUILD" --parallel "$JOBS"
}
