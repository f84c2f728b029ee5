#!/usr/bin/env bash
# Prepares the application folder of the server side and runs the supervisor in the foreground.
#   start-server-side.sh BUILD_DIR PGPORT DBNAME
# Called by scripts/run once the local database is up. The folder is BUILD_DIR/run/app
# (TESSIL_RUN_DIR names another run folder than BUILD_DIR/run):
#   Settings/keldrun.ini    the supervisor's settings (database keys refreshed on every start)
#   Settings/shema.conf     the default scheme, made once from the programs that are built
#                           (TESSIL_RESET_SCHEME=1 makes it again)
#   Settings/<bus>.ini      one per server instance, on the same database, owner-readable only
#   Certificates/           a local CA and the gateway's certificate (make-certs.sh)
# The first administrator "admin" is created when "Connections" is empty, with the password of
# TESSIL_ADMIN_PASSWORD or a generated one that is printed once. The gateway listens on
# TESSIL_ADMIN_PORT (default 8810). Ctrl-C stops the supervisor and its servers.
# For tests: TESSIL_SERVER_PROGRAMS (bus names, blank-separated) keeps only those servers of the
# default scheme, and TESSIL_PREPARE_ONLY=1 prepares the folder and ends without running it (the
# caller starts APP/Keldrun -e in APP with TMPDIR set to the run folder's tmp/).
set -euo pipefail

BUILD_DIR=$(cd "${1:?usage: start-server-side.sh BUILD_DIR PGPORT DBNAME}" && pwd)
PGPORT=${2:?PGPORT missing}
DBNAME=${3:?DBNAME missing}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BIN="$BUILD_DIR/bin"
RUN_DIR=${TESSIL_RUN_DIR:-$BUILD_DIR/run}
APP="$RUN_DIR/app"
SETTINGS="$APP/Settings"
ADMIN_PORT=${TESSIL_ADMIN_PORT:-8810}
# The clients' database door (pgbouncer, started by scripts/run): the address "Get_connection"
# hands out. The servers keep PGPORT.
CLIENT_PGPORT=${TESSIL_CLIENT_PGPORT:-55433}
HUB=Admin

. "$ROOT/scripts/lib/pg.sh"

# The programs of the default scheme, in start order:
#   program|bus name|links|colour|TCP port|more Main keys (Key=Value;Key=Value)|program file
# "program" is the supervisor's entry (PluginName, the kind the admin panel knows it by); the
# program file (PluginPath) is the entry's name unless the last field names another.
# Receivers share default ports in their templates, so the scheme gives each its own.
# A program joins the scheme when its binary is built; links name only instances in the scheme.
KNOWN_PROGRAMS=(
  "Archive|DOvariro1||#ff8000"
  "Objectkeep|Objectkeep1||#0080ff"
  "Watchserver|Watchserver1||#00b000"
  "Fixsieve|Fixsieve1||#808000"
  "Replayserver|Replayserver_Server1||#a000ff"
  "Formulasense|Formulasense1||#00c0c0"
  "Sightkeeper|Sightkeeper1||#c000c0"
  "Clockmend|Clockmend1||#c0c000"
  "Mailherald|Mailherald1||#ff4080"
  "Gtx0Inlet|Gtx0Inlet1|DOvariro1 Watchserver1|#4040ff|4046"
  "EgtsInlet|EgtsInlet1|DOvariro1 Watchserver1|#4060ff|4051"
  "WialonInlet|WialonInlet1|DOvariro1 Watchserver1|#4080ff|4052"
  "IntelliInlet|IntelliInlet1|DOvariro1 Watchserver1|#40a0ff|4049"
  "CuberInlet|CuberInlet1|DOvariro1 Watchserver1|#40c0ff|9109"
  "S2115Inlet|S2115Inlet1|DOvariro1 Watchserver1|#6040ff|4053"
  "Gos9601Inlet|Gos9601Inlet1|DOvariro1 Watchserver1|#8040ff|4047"
  "Gos7707Inlet|Gos7707Inlet1|DOvariro1 Watchserver1|#a040ff|4050"
  "TransNavigationInlet|TransNavigationInlet1|DOvariro1 Watchserver1|#c040ff|4048"
)
# Modules add programs in scripts/lib/scheme.d/*.list (name order, after the above): one entry a
# line in the same form, or "link BUS TARGET..." to add links to an entry already listed. In the
# Main keys, @DBNAME@ stands for the name of the scheme's database.
# "take BUS TARGET...": links as "link" does, to programs that only take records and keep none
# (relays, notifiers). Which peers a server waits for is not written anywhere: the supervisor
# tells each server, from the programs of the scheme, the peers that store records (the Archive);
# every other peer only takes. So each program that makes records links to the Archive itself.
# The archive links of a folder prepared when the receivers handed records to the Archive through
# the monitoring server and the route check ("through", no longer read) are put back.
for list in "$ROOT"/scripts/lib/scheme.d/*.list; do
  [ -f "$list" ] || continue
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      '' | '#'*) ;;
      'link '* | 'take '*)
        read -r _ bus targets <<<"$line"
        for i in "${!KNOWN_PROGRAMS[@]}"; do
          IFS='|' read -r _ b _ <<<"${KNOWN_PROGRAMS[$i]}"
          if [ "$b" = "$bus" ]; then
            IFS='|' read -r -a f <<<"${KNOWN_PROGRAMS[$i]}"
            f[2]="${f[2]:+${f[2]} }$targets"
            KNOWN_PROGRAMS[$i]=$(IFS='|'; echo "${f[*]}")
          fi
        done
        ;;
      *) KNOWN_PROGRAMS+=("$line") ;;
    esac
  done <"$list"
done
# Used only when none of the above is built: the bus test server as an example.
FALLBACK_PROGRAM="bus_testserver|TestServer1||#808080"

[ -x "$BIN/Keldrun" ] || { echo "start-server-side: $BIN/Keldrun is not built" >&2; exit 1; }
umask 027
mkdir -p "$SETTINGS" "$APP/Logs" "$RUN_DIR/Updates" "$RUN_DIR/tmp"
chmod 700 "$RUN_DIR/tmp"

# The supervisor's application folder is the folder of its program file: a copy, not a link.
install -m 755 "$BIN/Keldrun" "$APP/Keldrun"

# ---- the programs of the scheme
selected=()
for entry in "${KNOWN_PROGRAMS[@]}"; do
  IFS='|' read -r program bus _ _ _ _ file <<<"$entry"
  if [ -n "${TESSIL_SERVER_PROGRAMS:-}" ]; then
    case " $TESSIL_SERVER_PROGRAMS " in *" $bus "*) ;; *) continue ;; esac
  fi
  if [ -x "$BIN/${file:-$program}" ]; then selected+=("$entry"); fi
done
if [ ${#selected[@]} -eq 0 ]; then
  if [ -x "$BIN/bus_testserver" ]; then
    selected=("$FALLBACK_PROGRAM")
    echo "start-server-side: no server program is built yet; the scheme runs the bus test server"
  else
    echo "start-server-side: no server program is built; the supervisor runs with an empty scheme"
  fi
fi
# Hard links (copies across file systems), as the supervisor's: a program finds its installation
# (version.ini, ../Updates/, its translation) from the folder of its program file, which a symbolic
# link would put in the build folder. A rebuild replaces the build's file, never the linked one.
buses=" "
for entry in "${selected[@]}"; do
  IFS='|' read -r program bus _ _ _ _ file <<<"$entry"
  file=${file:-$program}
  buses="$buses$bus "
  # Removed first: a folder prepared before holds links to the build's files.
  rm -f "$APP/$file" "$APP/$file.qm"
  ln -f "$BIN/$file" "$APP/$file" 2>/dev/null || install -m 755 "$BIN/$file" "$APP/$file"
  if [ -f "$BIN/$file.qm" ]; then
    ln -f "$BIN/$file.qm" "$APP/$file.qm" 2>/dev/null || install -m 644 "$BIN/$file.qm" "$APP/$file.qm"
  fi
done
# ---- the client role: the supervisor makes each user's login in it, with a password of its own.
# Roles are the whole cluster's: each site's database has a client role of its own (named after
# the database's oid), so that one site's logins read nothing of another's.
DBOID=$(echo "SELECT oid FROM pg_database WHERE datname = current_database()" | pg_psql "$PGPORT" "$DBNAME" -tA)
CLIENT_ROLE="tessil_client_$DBOID"
pg_psql "$PGPORT" "$DBNAME" -v role="$CLIENT_ROLE" <<'SQL'
SELECT format('CREATE ROLE %I NOLOGIN', :'role')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'role') \gexec
SQL
# Reads only, no password column, no users or rights, only its users' objects (client-role.sql).
{ echo "SET tessil.client_role = '$CLIENT_ROLE';"; cat "$ROOT/scripts/lib/client-role.sql"; } \
  | pg_psql "$PGPORT" "$DBNAME" >/dev/null

# ---- ini files
set_key() { # file key value: replaces "key=..." in the file's first group that has it
  local file=$1 key=$2 value=$3
  if grep -q "^$key=" "$file"; then
    local escaped=${value//\\/\\\\}
    escaped=${escaped//&/\\&}
    escaped=${escaped//|/\\|}
    sed -i "0,/^$key=.*/s|^$key=.*|$key=$escaped|" "$file"
  else
    sed -i "0,/^\[Base\]/s|^\[Base\]|[Base]\n$key=$value|" "$file"
  fi
}

ARCHIVES=" "
for entry in "${selected[@]}"; do
  IFS='|' read -r program bus _ <<<"$entry"
  [ "$program" = Archive ] && ARCHIVES="$ARCHIVES$bus "
done
restore_archive_links() { # ini default-links
  local ini=$1 links current missing="" link
  current=$(sed -n 's/^Connections=//p' "$ini" | head -n1 | tr ',' ' ')
  for link in $2; do
    case " $current " in *" $link "*) continue ;; esac
    case "$ARCHIVES" in *" $link "*) missing="$missing${missing:+ }$link" ;; *) return 0 ;; esac
  done
  [ -n "$missing" ] || return 0
  for link in $current; do
    case " $2 " in *" $link "*) ;; *) return 0 ;; esac
  done
  set_key "$ini" Connections "$2"
  echo "start-server-side: $(basename "$ini" .ini) links to $missing again: its records are stored there"
}

base_keys() {
  cat <<INI
BaseName=$DBNAME
SqlHostName=127.0.0.1
SqlPort=$PGPORT
SqlLogin=postgres
SqlPassword=
DBType=postgres
BDType=postgres
INI
}

if [ "${TESSIL_RESET_SCHEME:-0}" = 1 ] || [ ! -f "$SETTINGS/keldrun.ini" ] || [ ! -f "$SETTINGS/shema.conf" ]; then
  {
    echo "[Base]"
    echo "AdminServerName=$HUB"
    echo "AdminPort=$ADMIN_PORT"
    base_keys
    echo "ClientSqlLogin=$CLIENT_ROLE"
    echo "ClientSqlHostName=127.0.0.1"
    echo "ClientSqlPort=$CLIENT_PGPORT"
    echo "CountPlugins=${#selected[@]}"
    echo "DelayedStartTimeout=60"
    echo "RequestCertificates=1"
    i=0
    for entry in "${selected[@]}"; do
      IFS='|' read -r program bus links colour _ _ file <<<"$entry"
      echo
      echo "[Plugin$i]"
      echo "PluginName=$program"
      echo "PluginPath=./${file:-$program}"
      echo "PluginColor=$colour"
      echo "PluginType=Rect"
      # The panel numbers a newly added server of the program from here on.
      instances=0
      for other in "${selected[@]}"; do
        [ "${other%%|*}" = "$program" ] && instances=$((instances + 1))
      done
      echo "MaxID=$instances"
      i=$((i + 1))
    done
  } >"$SETTINGS/keldrun.ini"
  i=0
  : >"$SETTINGS/shema.conf"
  for entry in "${selected[@]}"; do
    IFS='|' read -r program bus links colour port <<<"$entry"
    x=$((20 + (i % 4) * 250))
    y=$((20 + (i / 4) * 130))
    [ $i -gt 0 ] && printf '\n' >>"$SETTINGS/shema.conf"
    # The box is in the item's own coordinates, centred on its position: 200 x 60 at (x, y), wide
    # enough for the longest default names.
    printf '%s %s -100 -30 200 60 %d %d' "$program" "$bus" $((x + 100)) $((y + 30)) >>"$SETTINGS/shema.conf"
    i=$((i + 1))
  done
  echo "start-server-side: default scheme of ${#selected[@]} server(s) written to $SETTINGS/shema.conf"
else
  for key in BaseName SqlHostName SqlPort SqlLogin; do
    set_key "$SETTINGS/keldrun.ini" "$key" "$(base_keys | sed -n "s/^$key=//p")"
  done
  set_key "$SETTINGS/keldrun.ini" AdminPort "$ADMIN_PORT"
  set_key "$SETTINGS/keldrun.ini" ClientSqlLogin "$CLIENT_ROLE"
  set_key "$SETTINGS/keldrun.ini" ClientSqlHostName 127.0.0.1
  set_key "$SETTINGS/keldrun.ini" ClientSqlPort "$CLIENT_PGPORT"
  # The shared client account of older folders is gone.
  sed -i '/^ClientSqlPassword=/d' "$SETTINGS/keldrun.ini"
fi
chmod 600 "$SETTINGS/keldrun.ini"

for entry in "${selected[@]}"; do
  IFS='|' read -r program bus links colour port extra _ <<<"$entry"
  extra=${extra//@DBNAME@/$DBNAME}
  ini="$SETTINGS/$bus.ini"
  present=""
  for link in $links; do
    case "$buses" in *" $link "*) present="$present${present:+ }$link" ;; esac
  done
  if [ ! -f "$ini" ]; then
    {
      echo "[Base]"
      base_keys
      echo "ServerName=$bus"
      echo "AdminServerName=$HUB"
      echo "Connections=$present"
      echo "Log=1"
      echo "LogName=$APP/Logs/Log_$bus"
      echo
      echo "[Keldrun]"
      echo "Enabled=True"
      if [ -n "$port$extra" ]; then
        echo
        echo "[Main]"
        [ -z "$port" ] || echo "TCP_Port=$port"
        [ -z "$extra" ] || tr ';' '\n' <<<"$extra"
      fi
    } >"$ini"
  else
    for key in BaseName SqlHostName SqlPort SqlLogin; do
      set_key "$ini" "$key" "$(base_keys | sed -n "s/^$key=//p")"
    done
    # The archive links an earlier default scheme left out (its records went through the
    # monitoring server and the route check, which now hold nothing back): a server with all
    # its other default links and none to the Archive gets them again.
    restore_archive_links "$ini" "$present"
  fi
  chmod 600 "$ini"
done

# ---- certificates and the first administrator
"$ROOT/scripts/lib/make-certs.sh" "$APP/Certificates"

admin_password=${TESSIL_ADMIN_PASSWORD:-}
generated=0
if [ -z "$admin_password" ]; then
  admin_password=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16 || true)
  generated=1
fi
set +e
printf '%s\n' "$admin_password" | "$BIN/KeldrunUser" -ini "$SETTINGS/keldrun.ini" -login admin -admin -if-empty \
  -description "First administrator" >/dev/null
rc=$?
set -e
case $rc in
  0)
    if [ $generated -eq 1 ]; then
      echo "start-server-side: administrator \"admin\" created with the password: $admin_password"
      echo "start-server-side: (shown this once; set TESSIL_ADMIN_PASSWORD to choose it)"
    else
      echo "start-server-side: administrator \"admin\" created with the password of TESSIL_ADMIN_PASSWORD"
    fi
    ;;
  3) ;;
  *) echo "start-server-side: the first administrator could not be created" >&2; exit 1 ;;
esac
unset admin_password

# ---- a demo fleet in a database that has no objects yet (TESSIL_NO_DEMO=1 leaves it empty)
if [ "${TESSIL_NO_DEMO:-0}" != 1 ]; then
  # In the language the client is set to (TESSIL_DEMO_LANGUAGE, TESSIL_CLIENT_LANGUAGE or LANG).
  demo_lang=${TESSIL_DEMO_LANGUAGE:-${TESSIL_CLIENT_LANGUAGE:-${LANG:-en}}}
  case "$demo_lang" in ru*) demo_lang=ru ;; *) demo_lang=en ;; esac
  pg_psql "$PGPORT" "$DBNAME" -q -v admin=admin -v lang="$demo_lang" -f "$ROOT/scripts/lib/demo-fleet.sql" >/dev/null \
    || echo "start-server-side: the demo fleet could not be loaded" >&2
fi

if [ "${TESSIL_PREPARE_ONLY:-0}" = 1 ]; then
  echo "start-server-side: prepared in $APP"
  exit 0
fi

# ---- run
# The bus sockets live in a folder of this run, so the server side of one build never meets that
# of another; the pid file and the control socket are in $APP/Run. To stop it from elsewhere:
#   $APP/Keldrun -t
export TMPDIR="$RUN_DIR/tmp"
echo "start-server-side: supervisor in $APP, gateway on port $ADMIN_PORT; Ctrl-C stops it"
# The gateway opens once every server has joined the bus (or after DelayedStartTimeout, 60 s):
# one line says when, for whoever waits to start a client.
started=$SECONDS
(
  for _ in $(seq 1 600); do
    if [ -n "$(ss -Hltn "sport = :$ADMIN_PORT" 2>/dev/null)" ]; then
      echo "start-server-side: the gateway listens on port $ADMIN_PORT ($((SECONDS - started)) s after the start); clients may log in"
      exit 0
    fi
    sleep 1
  done
) &
cd "$APP"
# The service shell's line about its own "dummy settings file" is no news to whoever starts it here.
exec ./Keldrun -e > >(grep --line-buffered -v '^(Example uses dummy settings file: ')
