#!/usr/bin/env bash
# Runs bench_mapstore with its database figures against a throwaway PostgreSQL cluster.
#   bench/mapstore/run-with-db.sh [BUILD_DIR] [seconds per figure] [objects of the town]
exec "$(dirname "$0")/../run-with-db.sh" bench_mapstore "$@"
