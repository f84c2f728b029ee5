# Shared by scripts/test and scripts/run: a private PostgreSQL 15 cluster on 127.0.0.1.
# PostgreSQL refuses to run as root, so as root the cluster runs as an unprivileged system user.

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
PG_SYSTEM_USER=${PG_SYSTEM_USER:-tessilpg}

pg_as() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$PG_SYSTEM_USER" -- "$@"
  else
    "$@"
  fi
}

pg_prepare_user() {
  if [ "$(id -u)" -eq 0 ] && ! id "$PG_SYSTEM_USER" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$PG_SYSTEM_USER"
  fi
}

# Gives a directory to the cluster's user.
pg_own() {
  if [ "$(id -u)" -eq 0 ]; then chown -R "$PG_SYSTEM_USER" "$@"; fi
}

pg_port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Below the system's range for outgoing connections (32768-60999 by default): a port a
# connection holds there cannot be listened on, and a test run holds thousands.
pg_free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$(( 20000 + (RANDOM % 12000) ))
    if ! pg_port_busy "$port"; then echo "$port"; return 0; fi
  done
  echo "no free port found" >&2
  return 1
}

# pg_init DATADIR
pg_init() {
  local data=$1
  if [ ! -f "$data/PG_VERSION" ]; then
    mkdir -p "$data"
    pg_own "$data"
    chmod 700 "$data"
    pg_as "$PG_BIN/initdb" -D "$data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 >/dev/null
  fi
}

# The clients' per-user logins (members of tessil_client_logins, scripts/lib/client-role.sql)
# sign in with their password; the cluster trusts its other local users as before.
pg_client_hba() {
  local hba=$1/pg_hba.conf
  grep -q '+tessil_client_logins' "$hba" && return 0
  { printf 'local all +tessil_client_logins scram-sha-256\nhost all +tessil_client_logins all scram-sha-256\n'
    cat "$hba"; } >"$hba.new" && chmod 600 "$hba.new" && pg_own "$hba.new" && mv -f "$hba.new" "$hba"
}

# pg_start DATADIR SOCKDIR PORT LOGFILE [extra -c options...]
pg_start() {
  local data=$1 sock=$2 port=$3 log=$4
  shift 4
  pg_client_hba "$data" || return 1
  mkdir -p "$sock"
  pg_own "$sock"
  touch "$log"
  pg_own "$log"
  local opts="-p $port -k $sock -c listen_addresses=127.0.0.1 -c max_connections=400 -c shared_buffers=256MB"
  for o in "$@"; do opts="$opts -c $o"; done
  pg_as "$PG_BIN/pg_ctl" -D "$data" -l "$log" -w -t 60 -o "$opts" start >/dev/null
}

# pg_start_free DATADIR SOCKDIR LOGFILE [extra -c options...]: pg_start on a free port, another
# one when a port was taken between the check and the start. Sets PG_PORT; the log on failure.
pg_start_free() {
  local data=$1 sock=$2 log=$3
  shift 3
  for _ in 1 2 3 4 5; do
    PG_PORT=$(pg_free_port) || return 1
    if pg_start "$data" "$sock" "$PG_PORT" "$log" "$@"; then
      return 0
    fi
  done
  echo "pg: could not start PostgreSQL" >&2
  cat "$log" >&2
  return 1
}

pg_stop() {
  local data=$1
  if [ -f "$data/postmaster.pid" ]; then
    pg_as "$PG_BIN/pg_ctl" -D "$data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      pg_as "$PG_BIN/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
  fi
}

# pg_scratch_cluster [extra -c options...]: a throwaway cluster for a bench or a check, stopped
# and removed when the script exits. Sets PG_SCRATCH (its folder) and PG_SCRATCH_PORT.
pg_scratch_cluster() {
  pg_prepare_user
  PG_SCRATCH=$(mktemp -d /tmp/tessil-bench.XXXXXX)
  chmod 755 "$PG_SCRATCH"
  trap 'pg_stop "$PG_SCRATCH/data"; rm -rf "$PG_SCRATCH"' EXIT INT TERM
  pg_init "$PG_SCRATCH/data"
  pg_start_free "$PG_SCRATCH/data" "$PG_SCRATCH/sock" "$PG_SCRATCH/postgres.log" "$@" || return 1
  PG_SCRATCH_PORT=$PG_PORT
}

# pg_conninfo_db DB: a connection string naming database DB and nothing else. psql takes a
# database name holding "=" as a connection string of its own (host, user...), so the name goes in
# quoted. A name that is empty, longer than 63 bytes or holds a control character is refused.
pg_conninfo_db() {
  local db=$1 bytes
  bytes=$(LC_ALL=C; echo ${#db})
  if [ -z "$db" ] || [ "$bytes" -gt 63 ] || [[ "$db" == *[[:cntrl:]]* ]]; then
    echo "pg: the database name \"$db\" cannot be used" >&2
    return 1
  fi
  db=${db//\\/\\\\}
  db=${db//\'/\\\'}
  printf "dbname='%s'" "$db"
}

# pg_psql PORT DB [psql args...]
# Quiet: the server's notices ("... already exists, skipping") are left out, warnings and errors
# still show.
pg_psql() {
  local port=$1 db=$2 conninfo
  shift 2
  conninfo=$(pg_conninfo_db "$db") || return 1
  PGOPTIONS="${PGOPTIONS:+$PGOPTIONS }-c client_min_messages=warning" \
    psql -h 127.0.0.1 -p "$port" -U postgres -d "$conninfo" -v ON_ERROR_STOP=1 -q "$@"
}

# pg_create_db PORT DB: creates DB when missing; the name reaches SQL only as a psql variable.
pg_create_db() {
  local port=$1 db=$2 found
  found=$(echo "SELECT 1 FROM pg_database WHERE datname = :'db'" | pg_psql "$port" postgres -v db="$db" -tA) || return 1
  if [ "$found" != "1" ]; then
    echo 'CREATE DATABASE :"db"' | pg_psql "$port" postgres -v db="$db" || return 1
  fi
  # Only the roles given a database connect to it: the clients' logins of one site reach no
  # other site's database, nor the cluster's own ones.
  pg_psql "$port" postgres -v db="$db" <<'SQL' || return 1
REVOKE CONNECT, TEMPORARY ON DATABASE :"db" FROM PUBLIC;
REVOKE CONNECT, TEMPORARY ON DATABASE postgres FROM PUBLIC;
REVOKE CONNECT, TEMPORARY ON DATABASE template1 FROM PUBLIC;
SQL
}

# pg_load_schema PORT DB: creates DB when missing and loads db/schema.sql, then every
# db/schema.d/*.sql in name order (each module keeps its own tables there; all idempotent).
pg_load_schema() {
  local port=$1 db=$2 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  pg_create_db "$port" "$db" || return 1
  pg_psql "$port" "$db" -f "$root/db/schema.sql" >/dev/null || return 1
  local part
  for part in "$root"/db/schema.d/*.sql; do
    [ -f "$part" ] || continue
    pg_psql "$port" "$db" -f "$part" >/dev/null || { echo "pg: loading $part failed" >&2; return 1; }
  done
}

# ---- the clients' door: a pgbouncer in front of the clients' logins. Connections that never
# log in wait there (its own login timeout) and take none of PostgreSQL's slots; the logins'
# server connections are bounded per login and per database. The servers keep their own road
# to PostgreSQL (its port, which "Get_connection" never hands out). pgbouncer reads each login's
# SCRAM verifier from the database (api.client_login_secret, as tessil_client_door over the local
# socket), so no secret is written down here, and passes the client's SCRAM proof on to
# PostgreSQL.
PGB_BIN=${PGB_BIN:-/usr/sbin/pgbouncer}

# pgb_start DIR SOCKDIR PGPORT PORT [LISTEN]: pgbouncer on LISTEN:PORT (127.0.0.1 by default) in
# front of the cluster of SOCKDIR and PGPORT, its files in DIR.
pgb_start() {
  local dir=$1 sock=$2 pgport=$3 port=$4 listen=${5:-127.0.0.1} fds clients
  [ -x "$PGB_BIN" ] || { echo "pg: $PGB_BIN is missing (scripts/setup installs pgbouncer)" >&2; return 1; }
  mkdir -p "$dir"
  pg_own "$dir"
  # Each waiting client costs a descriptor: as many as the system lets pgbouncer have (its own
  # limit only, in a subshell: the caller's stays as it is).
  fds=$( (ulimit -n "$(ulimit -Hn)" 2>/dev/null; ulimit -n) )
  [ "$fds" = unlimited ] && fds=65536
  clients=$(( fds - 200 ))
  [ "$clients" -gt 20000 ] && clients=20000
  [ "$clients" -lt 100 ] && clients=100
  : >"$dir/userlist.txt"
  cat >"$dir/pgbouncer.ini" <<INI
[databases]
* = host=$sock port=$pgport auth_user=tessil_client_door

[pgbouncer]
listen_addr = $listen
listen_port = $port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $dir/userlist.txt
auth_user = tessil_client_door
auth_query = SELECT usename, passwd FROM api.client_login_secret(\$1)
pool_mode = session
max_client_conn = $clients
default_pool_size = 16
max_user_connections = 16
max_db_connections = 100
client_login_timeout = 10
query_wait_timeout = 60
server_idle_timeout = 1
ignore_startup_parameters = extra_float_digits
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
log_connections = 0
log_disconnections = 0
INI
  pg_own "$dir/pgbouncer.ini" "$dir/userlist.txt"
  (ulimit -n "$(ulimit -Hn)" 2>/dev/null; pg_as "$PGB_BIN" -q -d "$dir/pgbouncer.ini") ||
    { cat "$dir/pgbouncer.log" >&2 2>/dev/null; return 1; }
  for _ in $(seq 1 100); do
    pg_port_busy "$port" && return 0
    sleep 0.1
  done
  echo "pg: pgbouncer did not start on port $port" >&2
  cat "$dir/pgbouncer.log" >&2 2>/dev/null
  return 1
}

# pgb_start_free DIR SOCKDIR PGPORT [LISTEN]: pgb_start on a free port; sets PGB_PORT.
pgb_start_free() {
  local dir=$1 sock=$2 pgport=$3 listen=${4:-127.0.0.1}
  for _ in 1 2 3 4 5; do
    PGB_PORT=$(pg_free_port) || return 1
    pgb_start "$dir" "$sock" "$pgport" "$PGB_PORT" "$listen" && return 0
  done
  return 1
}

pgb_stop() {
  local dir=$1 pid
  [ -f "$dir/pgbouncer.pid" ] || return 0
  pid=$(cat "$dir/pgbouncer.pid" 2>/dev/null)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/pgbouncer.pid"
}

# pgb_running DIR: whether the pgbouncer of DIR runs.
pgb_running() {
  local pid
  pid=$(cat "$1/pgbouncer.pid" 2>/dev/null) && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}
