# Sourced by the benchmark scripts that count instructions under callgrind, which nothing else needs.
# `need_valgrind BUILD-FOLDER TARGET` installs valgrind where it is missing, then builds TARGET (a
# build of `all` leaves the benchmarks out), compiling it again after an install: built without
# valgrind's header, a benchmark makes no client requests and callgrind finds nothing to count.
need_valgrind() {
  if ! command -v valgrind >/dev/null || [ ! -e /usr/include/valgrind/callgrind.h ]; then
    echo "installing valgrind"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends valgrind
    rm -f "$1/bench/"*/CMakeFiles/"$2.dir/"*.o
  fi
  cmake --build "$1" --target "$2"
}
