#!/usr/bin/env bash
# What one client login can still hold or burn, measured on a throwaway cluster with its clients'
# door (pgbouncer) in front, as scripts/run has them: connections that never log in at the door,
# server connections of one login, temporary files of one statement, the notification queue.
# Prints "name: value unit" lines.
#   bench/clientlogins/client-logins.sh
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$ROOT/scripts/lib/pg.sh"
pg_scratch_cluster fsync=off synchronous_commit=off >/dev/null || exit 1
busy=()
trap '[ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null; pgb_stop "$PG_SCRATCH/door"; pg_stop "$PG_SCRATCH/data"; rm -rf "$PG_SCRATCH"' EXIT
PORT=$PG_SCRATCH_PORT
pg_load_schema "$PORT" site >/dev/null || exit 1
pg_psql "$PORT" site -c "CREATE ROLE bench_client NOLOGIN" >/dev/null
{ echo "SET tessil.client_role = 'bench_client';"; cat "$ROOT/scripts/lib/client-role.sql"; } | pg_psql "$PORT" site >/dev/null
uid=$(pg_psql "$PORT" site -tA -c "INSERT INTO \"Connections\" (\"Login\", \"Admin\") VALUES ('u', true) RETURNING \"Id\"" | head -1)
pg_psql "$PORT" site -c "SELECT api.client_login_set('bench_client_1', 'bench_client', $uid, 'pw')" >/dev/null
pgb_start_free "$PG_SCRATCH/door" "$PG_SCRATCH/sock" "$PORT" || exit 1
DOOR=$PGB_PORT
login() { PGPASSWORD=pw psql -h 127.0.0.1 -p "$DOOR" -U bench_client_1 -d site -tA -X "$@"; }
backends() { pg_psql "$PORT" postgres -tA -c "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND ${1:-true}"; }

# 1. Connections that send the start-up message at the door and never answer: PostgreSQL's
# backends meanwhile.
before=$(backends)
python3 - "$DOOR" 1000 <<'PY' &
import socket, struct, sys, time
port, n = int(sys.argv[1]), int(sys.argv[2])
body = struct.pack('!i', 196608) + b'user\0bench_client_1\0database\0site\0\0'
held = []
for _ in range(n):
    s = socket.create_connection(('127.0.0.1', port))
    s.sendall(struct.pack('!i', len(body) + 4) + body)
    held.append(s)
time.sleep(8)
PY
holder=$!
sleep 5
during=$(backends)
door_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$(cat "$PG_SCRATCH/door/pgbouncer.pid")/status")
echo "door connections held without login: 1000 connections"
echo "PostgreSQL backends meanwhile beyond those before: $((during - before)) backends"
echo "door memory while holding them: $door_kb kB"
wait $holder

# 2. One login's busy statements at once through the door: server connections it gets.
for _ in $(seq 1 40); do
  login -c "SET statement_timeout = '20s'" -c "SELECT count(*) FROM generate_series(1, 2000000000)" >/dev/null 2>&1 &
  busy+=($!)
done
sleep 6
echo "busy statements of one login at once: $(backends "usename = 'bench_client_1' AND state = 'active'") of 40 sessions"
kill "${busy[@]}" 2>/dev/null
wait "${busy[@]}" 2>/dev/null
busy=()

# 3. Temporary files of one statement: written until temp_file_limit.
start=$(date +%s.%N)
err=$(login -c "SET work_mem = '64kB'" -c "SELECT count(*) FROM (SELECT g FROM generate_series(1, 1000000000) g ORDER BY g DESC) s" 2>&1 >/dev/null)
end=$(date +%s.%N)
echo "temporary files of one statement: $(sed -n 's/.*temporary file size exceeds temp_file_limit (\([0-9]*\)kB).*/\1/p' <<<"$err") kB limit, reached after $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"

# 4. The notification queue: NOTIFY needs no right. One transaction of 10,000 notifications of
# 7,900 bytes while a listener of the same login idles in a transaction.
( { echo "LISTEN fill;"; echo "BEGIN;"; echo "SELECT 1;"; sleep 20; } | login >/dev/null 2>&1 ) &
sleep 1
{ echo "BEGIN;"; pad=$(head -c 7900 /dev/zero | tr '\0' x); for i in $(seq 1 10000); do echo "NOTIFY fill, '$pad$i';"; done; echo "COMMIT;"; } >"$PG_SCRATCH/notify.sql"
start=$(date +%s.%N)
login -q -f "$PG_SCRATCH/notify.sql" >/dev/null 2>&1
end=$(date +%s.%N)
usage=$(pg_psql "$PORT" site -tA -c "SELECT round(pg_notification_queue_usage()::numeric * 100, 3)")
echo "notification queue filled by one transaction: $usage % of 8 GB, in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"

# 5. The same strangers at PostgreSQL's own port (the servers' road, 127.0.0.1 under scripts/run):
# connections that send nothing, and client-login start-ups that never answer the password
# request. The servers' account's connects meanwhile.
for mode in silent startup; do
  python3 - "$PORT" "$mode" <<'PY'
import os, socket, struct, subprocess, sys, time
port, mode = int(sys.argv[1]), sys.argv[2]
n = 900 if mode == 'silent' else 450
body = struct.pack('!i', 196608) + b'user\0bench_client_1\0database\0site\0\0'
held = []
for _ in range(n):
    try:
        s = socket.create_connection(('127.0.0.1', port), timeout=5)
    except OSError:
        break
    if mode == 'startup':
        s.sendall(struct.pack('!i', len(body) + 4) + body)
    held.append(s)
time.sleep(5)
env = dict(os.environ, PGCONNECT_TIMEOUT='5')
ok = sum(subprocess.run(['psql', '-h', '127.0.0.1', '-p', str(port), '-U', 'postgres', '-d', 'site', '-tAXc', 'SELECT 1'],
                        capture_output=True, env=env).returncode == 0 for _ in range(10))
print(f"servers' connects while {len(held)} {'silent connections' if mode == 'silent' else 'client-login start-ups'} "
      f"wait at PostgreSQL's port: {ok} of 10")
PY
done
