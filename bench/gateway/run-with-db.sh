#!/usr/bin/env bash
# Runs bench_gateway against a throwaway PostgreSQL cluster, as scripts/test does for the tests.
#   bench/gateway/run-with-db.sh [BUILD_DIR] [bench arguments...]
exec "$(dirname "$0")/../run-with-db.sh" bench_gateway "$@"
