#!/usr/bin/env bash
# Brightloom's one entry point: ./do run | build | test | fuzz | sanitize | ci
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
source .ci/ctest.sh

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libasound2-dev libepoxy-dev libglm-dev libstb-dev libvorbis-dev libimgui-dev
  zlib1g-dev libdeflate-dev libexpat1-dev libcereal-dev libboost-dev
  libgtest-dev libgmock-dev libassimp-dev libtinyobjloader-dev libfast-float-dev
  libgl1-mesa-dri libegl1 libegl-mesa0 xvfb xauth jq
  clang libclang-rt-14-dev
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build [TARGET...]: the show and the tests, and the TARGETs beside them.
build() {
  install_missing
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-} >/dev/null
  cmake --build build --parallel "$(nproc)" --target all "$@"
}

headless_env() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
    export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  fi
}

case "${1:-}" in
  build)
    build benchmarks
    ;;
  run)
    build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
      echo "No display: run under xvfb-run -a -s '-screen 0 1920x1080x24' ./do run, or headless with SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./do run" >&2
      exit 1
    fi
    cd build/show && exec ../brightloom
    ;;
  test)
    build
    headless_env
    run_ctest build ${CTEST_ARGS:-}
    ;;
  fuzz | sanitize)
    install_missing
    headless_env
    exec bash ".ci/$1"
    ;;
  ci)
    exec bash .ci/run
    ;;
  *)
    echo "usage: ./do run | build | test | fuzz | sanitize | ci" >&2
    exit 2
    ;;
esac
