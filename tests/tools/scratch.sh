# Sourced by the process tests: a scratch folder removed on exit, with the
# program's working folder $work and its captured output in $logs, and fail(),
# which reports a failure and marks the run ($failed).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
work=$scratch/work
logs=$scratch/logs
mkdir "$work" "$logs"
cd "$work" || exit 1

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
