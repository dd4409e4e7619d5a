# Sourced by ./do and .ci/sanitize. `run_ctest BUILD-FOLDER [CTEST-OPTIONS...]` runs the tests of a
# build folder: it refuses first any test without a time limit (none, 0, which ctest takes as no limit,
# or not a number of seconds), naming it, and fails a folder that holds no test at all.
run_ctest() {
  local folder=$1 unlimited
  shift
  unlimited=$(ctest --test-dir "$folder" --show-only=json-v1 |
    jq -r '.tests[] | [.properties[]? | select(.name == "TIMEOUT") | .value] as $limits
      | select(all($limits[]; (tostring | test("^[0-9]*[.]?[0-9]+$") | not) or (tonumber <= 0)))
      | "\(.name) (TIMEOUT \(if $limits == [] then "not set" else $limits[0] end))"') || return 1
  if [ -n "$unlimited" ]; then
    echo "tests in $folder without a time limit above 0 s (register them with bl_discover_tests, tests/CMakeLists.txt):" >&2
    echo "$unlimited" >&2
    return 1
  fi
  ctest --test-dir "$folder" --no-tests=error --output-on-failure --parallel "$(nproc)" "$@"
}
