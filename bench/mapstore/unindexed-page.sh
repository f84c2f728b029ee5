#!/usr/bin/env bash
# The graphic-object routine on one page without its record index (a page another writer left):
# one page of N 20-byte records (default 3000), stored compressed, one wanted object at its end.
# Prints the first and the warm call in ms, on a throwaway cluster.
#   bench/mapstore/unindexed-page.sh [N]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
N=${1:-3000}
. "$ROOT/scripts/lib/pg.sh"
pg_scratch_cluster fsync=off synchronous_commit=off
PORT=$PG_SCRATCH_PORT
pg_load_schema "$PORT" bench
# Record i: object id i in bytes 2..9 (low byte first), no points, no flags.
pg_psql "$PORT" bench -v n="$N" <<'SQL'
INSERT INTO public."GraphPage" VALUES (7,
  (SELECT string_agg(decode('0000' || lpad(to_hex(i % 256), 2, '0') || lpad(to_hex(i / 256), 2, '0')
                            || repeat('0', 32), 'hex'), ''::bytea ORDER BY i)
   FROM generate_series(1, :n) i),
  ''::bytea);
INSERT INTO public."Obj_Page" ("Graph_Id", "Page_Id", "Map_Id", "NL", "ChangeTime") VALUES (:n, 7, 1, 0, 0);
SQL
# Both calls in one session, timed by the server's client (\timing): no connection cost.
printf '\\timing on\nSELECT length(public.spi_get_gobjs_in_bytearray(:'"'"'id'"'"'));\nSELECT length(public.spi_get_gobjs_in_bytearray(:'"'"'id'"'"'));\n' |
  pg_psql "$PORT" bench -v id="$N" -tA | awk -v n="$N" '
    /^Time:/ { k++; printf "unindexed page %s records %s call: %s ms\n", n, (k == 1 ? "first" : "warm"), $2 }'
