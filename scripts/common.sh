# Shared by scripts/run and scripts/test: dependencies, configure, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VN_BUILD_DIR:-$ROOT/build}"
JOBS="${VN_JOBS:-$(nproc)}"

vn_build() {
  "$ROOT/scripts/install-deps"
  if [[ ! -f "$BUILD/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@" >/dev/null
  fi
  cmake --build "$BUILD" --parallel "$JOBS"
}
