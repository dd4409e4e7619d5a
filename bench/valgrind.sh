# Sourced by the benchmark scripts that count instructions under callgrind, which nothing else needs.
# `need_valgrind BUILD-FOLDER TARGET` installs valgrind where it is missing, then compiles TARGET
# again: built without valgrind's header, a benchmark makes no client requests and callgrind finds
# nothing to count.
need_valgrind() {
  command -v valgrind >/dev/null && [ -e /usr/include/valgrind/callgrind.h ] && return 0
  echo "installing valgrind"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends valgrind
  rm -f "$1/bench/"*/CMakeFiles/"$2.dir/"*.o
  cmake --build "$1" --target "$2"
}
