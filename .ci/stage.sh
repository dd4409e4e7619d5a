# Sourced by ./do and the .ci scripts: `stage NAME` ends the running stage, printing its time, and
# starts the next; `stage` alone ends it. A stage that stops the script is reported as failed.
# `in_ci` holds where CI is set (not to "false" or "0"): there what cannot be checked fails.
in_ci() {
  case "${CI:-}" in '' | false | 0) return 1 ;; esac
}
stage() {
  if [ -n "${stage_name:-}" ]; then
    echo "=== $stage_name: $((SECONDS - stage_start)) s"
  fi
  stage_name=${1:-}
  stage_start=$SECONDS
  if [ -n "$stage_name" ]; then
    echo "=== $stage_name"
  fi
}
trap 'status=$?; if [ -n "${stage_name:-}" ]; then echo "=== $stage_name: FAILED after $((SECONDS - stage_start)) s" >&2; fi; exit $status' EXIT
