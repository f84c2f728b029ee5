#!/usr/bin/env bash
# How far past its memory bound (1 GB) a client session grows before the supervisor's watch ends
# it: a real Keldrun on a throwaway cluster, one client login whose query grows as fast as it can,
# in one process and in eight parallel workers. Prints "name: value unit" lines.
#   bench/clientlogins/memory-watch.sh [BUILD_DIR]
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=${1:-${BUILD_DIR:-$ROOT/build}}
[ -x "$BUILD_DIR/bin/Keldrun" ] || { echo "build Keldrun first" >&2; exit 1; }
. "$ROOT/scripts/lib/pg.sh"
pg_scratch_cluster fsync=off synchronous_commit=off max_worker_processes=16 max_parallel_workers=16 >/dev/null || exit 1
keldrun=
trap '[ -z "$keldrun" ] || kill "$keldrun" 2>/dev/null; pg_stop "$PG_SCRATCH/data"; rm -rf "$PG_SCRATCH"' EXIT
PORT=$PG_SCRATCH_PORT
pg_load_schema "$PORT" site >/dev/null || exit 1
ROLE=bench_memory
pg_psql "$PORT" site -c "CREATE ROLE $ROLE NOLOGIN" >/dev/null
{ echo "SET tessil.client_role = '$ROLE';"; cat "$ROOT/scripts/lib/client-role.sql"; } | pg_psql "$PORT" site >/dev/null
pg_psql "$PORT" site -c "CREATE TABLE public.bench_fill AS SELECT g, g % 1000 AS k FROM generate_series(1, 30000000) g" >/dev/null
pg_psql "$PORT" site -c "ANALYZE public.bench_fill" -c "GRANT SELECT ON public.bench_fill TO $ROLE" >/dev/null
oid=$(pg_psql "$PORT" site -tA -c "SELECT oid FROM pg_database WHERE datname = 'site'")
uid=$(pg_psql "$PORT" site -tA -c "INSERT INTO \"Connections\" (\"Login\", \"Admin\") VALUES ('u', true) RETURNING \"Id\"" | head -1)
LOGIN=${ROLE}_${oid}_${uid}
pg_psql "$PORT" site -c "SELECT api.client_login_set('$LOGIN', '$ROLE', $uid, 'pw')" >/dev/null

APP=$PG_SCRATCH/app
mkdir -p "$APP/Settings" "$APP/tmp"
cp "$BUILD_DIR/bin/Keldrun" "$APP/Keldrun"
"$ROOT/scripts/lib/make-certs.sh" "$APP/Certificates" >/dev/null 2>&1
cat >"$APP/Settings/keldrun.ini" <<INI
[Base]
AdminServerName=BenchMemory$$
AdminPort=$(pg_free_port)
BaseName=site
SqlHostName=127.0.0.1
SqlPort=$PORT
SqlLogin=postgres
DBType=postgres
ClientSqlLogin=$ROLE
CountPlugins=0
DelayedStartTimeout=1
INI
: >"$APP/Settings/shema.conf"
(cd "$APP" && TMPDIR="$APP/tmp" exec ./Keldrun -e >"$APP/keldrun.out" 2>&1) &
keldrun=$!
sleep 3

run() { # name, statements...
  local name=$1
  shift
  local args=()
  for s in "$@"; do args+=(-c "$s"); done
  PGPASSWORD=pw psql -h 127.0.0.1 -p "$PORT" -U "$LOGIN" -d site -tA -X "${args[@]}" >/dev/null 2>&1 &
  local client=$!
  python3 - "$LOGIN" <<'PY'
import os, sys, time
login = sys.argv[1].encode()
def kb(pid):
    try:
        for line in open('/proc/%s/status' % pid, 'rb'):
            if line.startswith(b'RssAnon:'):
                return int(line.split()[1])
    except OSError:
        pass
    return 0
peak, t0, t_bound, leader, seen = 0, None, None, None, False
start = time.time()
while time.time() - start < 60:
    total = 0
    procs = []
    for p in os.listdir('/proc'):
        if not p.isdigit():
            continue
        try:
            title = open('/proc/%s/cmdline' % p, 'rb').read().replace(b'\0', b' ')
        except OSError:
            continue
        procs.append((p, title))
    for p, title in procs:
        if title.startswith(b'postgres: ' + login + b' '):
            leader = p
            seen = True
    if leader:
        for p, title in procs:
            if p == leader or title.startswith(b'postgres: parallel worker for PID ' + leader.encode()):
                total += kb(p)
    if total > peak:
        peak = total
    if t0 is None and total > 100 * 1024:
        t0 = time.time()
    if t_bound is None and total > 1024 * 1024:
        t_bound = time.time()
    if seen and not any(p == leader for p, _ in procs):
        break
    time.sleep(0.005)
rate = (1024 * 1024 - 100 * 1024) / 1024 / (t_bound - t0) if t0 and t_bound else 0
print('growth: %.0f MB/s' % rate)
print('peak: %.0f MB' % (peak / 1024))
print('past the bound: %.0f MB' % (max(0, peak - 1024 * 1024) / 1024))
PY
  wait $client
}
echo "bound: 1024 MB"
echo "one process:"
run one "SET work_mem = '8GB'" "SET statement_timeout = 0" "SET max_parallel_workers_per_gather = 0" \
  "SELECT count(*) FROM (SELECT g FROM public.bench_fill GROUP BY g) s"
echo "eight parallel workers:"
run parallel "SET work_mem = '8GB'" "SET statement_timeout = 0" \
  "SET max_parallel_workers_per_gather = 8" "SET parallel_setup_cost = 0" "SET parallel_tuple_cost = 0" \
  "SET min_parallel_table_scan_size = 0" \
  "SELECT count(*) FROM (SELECT g, k FROM public.bench_fill ORDER BY k, g OFFSET 0) s"
grep -o "Session [0-9]* of the database login [^ ]* ended: [^$]*" "$APP/Logs/Log_Keldrun/"*.txt 2>/dev/null | head -4
