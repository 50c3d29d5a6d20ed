#!/usr/bin/env bash
# Quatrane: set up, build and run.
#   ./run.sh          install what is missing, build, start the game
#   ./run.sh test     install what is missing, build, run every test headless
#   ./run.sh game     build and start the game program
#   ./run.sh bench    build and run the bot benchmark
#   ./run.sh build    install what is missing and build only
#   ./run.sh relay    build and run the internet relay (options after the verb)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # game program
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-gfx-dev
  # lobby
  qt6-base-dev qt6-websockets-dev
  # JSON, networking
  nlohmann-json3-dev libboost-dev libssl-dev ca-certificates openssl
  # independent WebSocket client for the relay tests, compiler cache
  python3-websockets ccache
  # headless window tests, screenshots, file chooser
  xvfb xauth xdotool imagemagick zenity
)

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "run.sh: installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build
}

verb="${1:-}"
case "$verb" in
  test)
    install_missing
    build
    cd build
    # Window tests use SDL's dummy drivers; nothing here needs a display.
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen
    ctest --output-on-failure --timeout 600 -j "$(nproc)"
    ;;
  build)
    install_missing
    build
    ;;
  bench)
    install_missing
    build
    exec build/bin/quatrane-tool bench "${@:2}"
    ;;
  relay)
    install_missing
    build
    exec build/bin/quatrane-relay "${@:2}"
    ;;
  "" | game)
    install_missing
    build
    # The lobby is not built yet; the game program is the program to start.
    echo "run.sh: starting the game program (local game)"
    exec build/bin/QuatraneGame "${@:2}"
    ;;
  *)
    echo "usage: ./run.sh [test|game|bench|build|relay]" >&2
    exit 2
    ;;
esac
