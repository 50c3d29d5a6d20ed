#!/usr/bin/env bash
# Quatrane: set up, build and run.
#   ./run.sh          install what is missing, build, start the lobby (and, when
#                     QUATRANE_RELAY_URL is not set, a local relay for it)
#   ./run.sh lobby [--lan]  the same, with the lobby's own arguments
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
  qt6-base-dev qt6-websockets-dev fonts-dejavu-core fonts-noto-color-emoji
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

# The relay the lobby uses by default (ws://127.0.0.1:8765).
LOCAL_RELAY_PORT=8765

relay_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$LOCAL_RELAY_PORT") 2>/dev/null
}

# Starts the lobby; without QUATRANE_RELAY_URL also a relay on this machine
# (unless one already answers), stopped again when the lobby exits.
run_lobby() {
  if [ -z "${QUATRANE_RELAY_URL:-}" ]; then
    if relay_answers; then
      echo "run.sh: a relay already answers on 127.0.0.1:$LOCAL_RELAY_PORT; using it"
    elif [ -x build/bin/quatrane-relay ]; then
      build/bin/quatrane-relay --bind 127.0.0.1 --port "$LOCAL_RELAY_PORT" &
      RELAY_PID=$!
      trap 'kill "$RELAY_PID" 2>/dev/null; wait "$RELAY_PID" 2>/dev/null || true' EXIT
      echo "run.sh: local relay started on 127.0.0.1:$LOCAL_RELAY_PORT (pid $RELAY_PID)"
    else
      echo "run.sh: quatrane-relay is not built; starting the lobby without a local relay" \
        "(LAN mode: ./run.sh lobby --lan)"
    fi
  fi
  echo "run.sh: starting the lobby"
  build/bin/lobby "$@"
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
  game)
    install_missing
    build
    echo "run.sh: starting the game program (local game)"
    exec build/bin/QuatraneGame "${@:2}"
    ;;
  "" | lobby)
    install_missing
    build
    run_lobby "${@:2}"
    ;;
  *)
    echo "usage: ./run.sh [lobby [--lan]|test|game|bench|build|relay]" >&2
    exit 2
    ;;
esac
