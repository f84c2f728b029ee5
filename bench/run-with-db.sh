#!/usr/bin/env bash
# Runs a bench program that needs a database against a throwaway PostgreSQL cluster, as scripts/test does for the tests.
#   bench/run-with-db.sh NAME [BUILD_DIR] [bench arguments...]   (NAME e.g. bench_gateway)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
NAME=$1
shift
BUILD_DIR=${1:-${BUILD_DIR:-$ROOT/build}}
shift || true
. "$ROOT/scripts/lib/pg.sh"
pg_scratch_cluster fsync=off synchronous_commit=off
PORT=$PG_SCRATCH_PORT
pg_load_schema "$PORT" tessil_template
TESSIL_TEST_PGHOST=127.0.0.1 TESSIL_TEST_PGPORT=$PORT TESSIL_TEST_PGUSER=postgres TESSIL_TEST_TEMPLATE=tessil_template \
  "$BUILD_DIR/bench/$NAME" "$@"
