# Stages of the test scripts: each prints its name when it starts and its
# elapsed wall time when it ends.
#
#   source scripts/lib/stage.sh
#   stage "release build: unit tests" ctest ... || status=1
#   timed "Windows stage" bash scripts/test_windows.sh
#
# What a stage writes is also kept in the file named by STAGE_LOG (when
# set), from which the closing tally counts CTest's results; timed keeps
# nothing, for a command whose own stages keep their output.

timed() {  # name, command...
  local name=$1 started=$SECONDS rc=0
  shift
  echo "== $name"
  "$@" || rc=$?
  echo "== $name: $((SECONDS - started)) s"
  return $rc
}

stage() {  # name, command...
  local name=$1
  shift
  if [ -n "${STAGE_LOG:-}" ]; then
    timed "$name" keep "$@"
  else
    timed "$name" "$@"
  fi
}

keep() {  # command...
  "$@" 2>&1 | tee -a "$STAGE_LOG"
}
