#!/usr/bin/env bash
# The program's start-up, one process per measurement (bench_start_up runs a
# start in its own process): from the process's start to the main menu's
# first frame and to the first frame of the tutorial's level.
#   bench/start_times.sh [build folder] [runs]
# The build folder (default build-release) holds bench/bench_start_up and
# data/. Runs on the X display in DISPLAY, else on a virtual one (Xvfb) of
# 1024 x 768 made for the run.
# - cold: a fresh working folder (no caches of the program's own, no shader
#   cache), the data and the OpenGL driver's libraries dropped from the page
#   cache first;
# - warm: a second start in the same working folder right after the first.
# Prints one line per start: the kind, splash_ms, menu_ms (and level_ms,
# load_ms for the level starts).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build-release}" && pwd)"
RUNS="${2:-3}"
PROGRAM="$BUILD/bench/bench_start_up"
[[ -x "$PROGRAM" ]] || { echo "no $PROGRAM: build the benchmarks first" >&2; exit 1; }

WORK="$(mktemp -d)"
XVFB_PID=""
cleanup() {
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  number=90
  while [[ -e "/tmp/.X11-unix/X$number" || -e "/tmp/.X$number-lock" ]]; do number=$((number + 1)); done
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [[ -e "/tmp/.X11-unix/X$number" ]] && break; sleep 0.05; done
  export DISPLAY=":$number"
fi

# Drops files from the page cache (only these files; nothing system-wide).
drop_from_page_cache() {
  python3 - "$@" <<'EOF'
import os, sys
for root in sys.argv[1:]:
    paths = [root] if os.path.isfile(root) else [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs]
    for p in paths:
        try:
            fd = os.open(p, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
EOF
}

# One start: kind (cold or warm), benchmark, working folder.
start() {
  local kind="$1" which="$2" folder="$3" out
  local env=(VN_START_FOLDER="$folder" XDG_CONFIG_HOME="$folder/config" XDG_CACHE_HOME="$folder/cache"
             XDG_RUNTIME_DIR="$folder/run")
  mkdir -p "$folder/run" && chmod 700 "$folder/run"
  if [[ "$kind" == cold ]]; then
    env+=(VN_COLD_START=1)
    drop_from_page_cache "$PROGRAM" /usr/lib/x86_64-linux-gnu/dri /usr/lib/x86_64-linux-gnu/libLLVM*.so* \
      /usr/lib/x86_64-linux-gnu/libgallium*.so* 2>/dev/null || true
  fi
  out="$(env "${env[@]}" "$PROGRAM" --benchmark_filter="^$which/" --benchmark_format=json 2>/dev/null)" || true
  python3 - "$kind" "$which" <<EOF
import json, sys
try:
    data = json.loads('''$out''')
except ValueError:
    print(sys.argv[1], sys.argv[2], "failed"); sys.exit(0)
for b in data.get("benchmarks", []):
    if b.get("error_occurred"):
        print(sys.argv[1], sys.argv[2], "error:", b.get("error_message")); continue
    keys = [k for k in ("splash_ms", "menu_ms", "level_ms", "load_ms") if k in b]
    print(sys.argv[1], sys.argv[2], " ".join("%s=%.0f" % (k, b[k]) for k in keys))
EOF
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$RUNS"); do
  for which in BM_StartToMenu BM_StartToLevel; do
    folder="$WORK/$which-$run"
    start cold "$which" "$folder"
    start warm "$which" "$folder"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
