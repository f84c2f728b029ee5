# Sourced by scripts/run (client) and scripts/screenshot: the client's application folder.
#   client_prepare BUILD_DIR    makes BUILD_DIR/run/client from the same build and prints its path
# The folder holds a copy of the program MainWindow (its folder is its application directory),
# plugins/ with the built client plug-ins and their translations, the translations and Sounds/ of
# the build beside the program, Settings/Linkgate.ini with the gateway address and login,
# Settings/Find.ini with the find plug-in's address source, and in
# Certificates/ a client certificate issued by the local CA of the server side (when the server
# side has been prepared by scripts/run) and that CA. With TESSIL_CLIENT_PASSWORD set, the client
# logs in by itself.

. "$(dirname "${BASH_SOURCE[0]}")/certificates.sh"

# client_set_language DIR LANGUAGE   Settings/Kalmo.ini [Main] Language of the client folder DIR.
client_set_language() {
  local ini="$1/Settings/Kalmo.ini"
  mkdir -p "$1/Settings"
  [ -f "$ini" ] && sed -i '/^Language=/d' "$ini"
  if [ -f "$ini" ] && grep -q '^\[Main\]' "$ini"; then
    sed -i "s/^\[Main\]\$/[Main]\nLanguage=$2/" "$ini"
  else
    printf '[Main]\nLanguage=%s\n' "$2" >>"$ini"
  fi
}

client_prepare() {
  local build=$1
  local bin="$build/bin" dir="$build/run/client"
  [ -x "$bin/MainWindow" ] || { echo "client: $bin/MainWindow is not built" >&2; return 1; }
  mkdir -p "$dir/plugins" "$dir/Settings" "$dir/Certificates"
  install -m 755 "$bin/MainWindow" "$dir/MainWindow"
  # The plug-ins of this build only: stale ones from an earlier build are removed.
  find "$dir/plugins" -maxdepth 1 -type f \( -name '*.so' -o -name '*.qm' \) -delete
  local f
  for f in "$bin"/plugins/*.so "$bin"/plugins/*.qm; do
    [ -f "$f" ] && install -m 644 "$f" "$dir/plugins/"
  done
  for f in "$bin"/*.qm; do
    [ -f "$f" ] && install -m 644 "$f" "$dir/"
  done
  # The map plug-in's folders: a small generated map, the web page and local tiles (kept when
  # they are there already; Settings/Lumo.ini gets the map path unless it names one).
  if [ -x "$bin/lumo_mapshot" ]; then
    QT_QPA_PLATFORM=offscreen "$bin/lumo_mapshot" --prepare "$dir" >/dev/null 2>&1 ||
      echo "client: the map folders could not be written" >&2
  fi
  if [ -d "$bin/Sounds" ]; then
    mkdir -p "$dir/Sounds"
    cp -r "$bin/Sounds/." "$dir/Sounds/"
  fi

  # The report plug-in's reports and work day, unless the folder has its own choice.
  if [ ! -f "$dir/Settings/Report.ini" ]; then
    printf '[MapSettings]\nMapIndex=0\n\n[ReportsByRoutes]\nviewEmpty=false\n\n[ResolveSettings]\nResolvedReports="%s"\nTimeBeginWork=00:00:00\n' \
      "1,2,3,4,5,6,7,8,9,12,13,16,17,18,19,20,21,23,24,25,26,27,28,29,30,31,32,33" >"$dir/Settings/Report.ini"
  fi

  # The find plug-in: addresses from the map store, the geocoding wait of 350 pauses of 1 ms,
  # unless the folder has its own choice (its option page writes the same keys).
  if [ ! -f "$dir/Settings/Find.ini" ]; then
    printf '[Main]\nUseOsmInfo=false\nTimeout=350\n' >"$dir/Settings/Find.ini"
  fi

  # The gateway of the local supervisor.
  local ini="$dir/Settings/Linkgate.ini" port=${TESSIL_ADMIN_PORT:-8810}
  local login=${TESSIL_CLIENT_LOGIN:-admin}
  if [ ! -f "$ini" ]; then
    printf '[Base]\nConnection=127.0.0.1:%s\nLogin=%s\n' "$port" "$login" >"$ini"
  else
    sed -i "s|^Connection=.*|Connection=127.0.0.1:$port|" "$ini"
    if [ -n "${TESSIL_CLIENT_LOGIN:-}" ]; then
      if grep -q '^Login=' "$ini"; then
        sed -i "s|^Login=.*|Login=$login|" "$ini"
      else
        sed -i "0,/^\[Base\]/s|^\[Base\]|[Base]\nLogin=$login|" "$ini"
      fi
    fi
  fi

  # Automatic login for unattended runs (scripts/screenshot): the password of
  # TESSIL_CLIENT_PASSWORD, sealed as the client seals what it saves (never in the clear), in this
  # run folder only, readable by its owner only.
  if [ -n "${TESSIL_CLIENT_PASSWORD:-}" ]; then
    local sealed
    chmod 600 "$ini"
    sealed=$(printf '%s\n' "$TESSIL_CLIENT_PASSWORD" | "$bin/linkgate_storepassword" "$dir") ||
      { echo "client: the password could not be sealed; the client will ask for it" >&2; sealed=""; }
    sed -i '/^Password=/d; /^AuthorizationAtStartUp=/d' "$ini"
    if [ -n "$sealed" ]; then
      sed -i "0,/^\[Base\]/s|^\[Base\]|[Base]\nAuthorizationAtStartUp=true\nPassword=$sealed|" "$ini"
    fi
  fi

  issue_client_certificate "$build/run/app/Certificates" "$dir/Certificates" "$login" || true
  echo "$dir"
}
