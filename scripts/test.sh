#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: the whole suite with warnings fatal (GUI and end-to-end tests under Xvfb),
# clang-tidy, the Debian package built, installed and started, the whole suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the engine and platform tests under ThreadSanitizer. Also checks formatting.
# Last, the Windows programs: cross-compiled with mingw-w64, clang-tidy over their own sources, their tests run
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

jobs=$(nproc)
run_tests() { # preset, extra ctest args...
    local preset=$1
    shift
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset "$preset" -j "$jobs" "$@"
}

echo "== format check"
cmake --preset ci >/dev/null
cmake --build --preset ci --target format-check

echo "== ci build (warnings fatal)"
cmake --build --preset ci -j "$jobs"
run_tests ci

echo "== clang-tidy"
bash scripts/tidy.sh build/ci

echo "== Debian package: build, install, run, remove"
bash scripts/package-check.sh build/ci

echo "== address + undefined sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
run_tests asan

echo "== thread sanitizer (engine and platform)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
run_tests tsan

echo "== Windows: cross-compiled with mingw-w64, tested under Wine"
bash scripts/setup-debian.sh windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
echo "== clang-tidy (the sources only the Windows build compiles)"
bash scripts/tidy.sh build/windows
bash cmake/wine-run.sh --server start
run_tests windows
bash cmake/wine-run.sh --server stop
(cd build/windows && rm -f Tervane-*-win64.zip && cpack -G ZIP >/dev/null)
contents=$(cmake -E tar tf build/windows/Tervane-*-win64.zip)
for file in tervane.exe tervane-watch.exe zezeruda.dll icon.ico help/index.html; do
    grep -q "/$file\$" <<<"$contents" || { echo "the Windows zip lacks $file"; exit 1; }
done
