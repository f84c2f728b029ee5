# Sourced by scripts/run (admin) and the admin panel's end-to-end rig: the panel's folder.
#   admin_prepare BUILD_DIR     makes BUILD_DIR/run/admin from the same build and prints its path
#   admin_issue_certificate SERVER_CERT_DIR TARGET_CERT_DIR LOGIN
#                               ca.pem, client.crt and client.key in TARGET_CERT_DIR: a certificate
#                               for LOGIN issued by the local CA of the server side
# The folder holds a copy of the program Morvane (its folder is its application directory), its
# translation, plugins/ with the built plug-ins (the panel loads only the admin ones),
# Settings/Morvane.ini with the gateway of the local supervisor, and Certificates/.

. "$(dirname "${BASH_SOURCE[0]}")/certificates.sh"

admin_issue_certificate() { issue_client_certificate "$@"; }

admin_prepare() {
  local build=$1
  local bin="$build/bin" dir="$build/run/admin"
  [ -x "$bin/Morvane" ] || { echo "admin: $bin/Morvane is not built" >&2; return 1; }
  mkdir -p "$dir/plugins" "$dir/Settings" "$dir/Certificates"
  install -m 755 "$bin/Morvane" "$dir/Morvane"
  find "$dir/plugins" -maxdepth 1 -type f \( -name '*.so' -o -name '*.qm' \) -delete
  local f
  for f in "$bin"/plugins/*.so "$bin"/plugins/*.qm; do
    [ -f "$f" ] && install -m 644 "$f" "$dir/plugins/"
  done
  for f in "$bin"/*.qm; do
    [ -f "$f" ] && install -m 644 "$f" "$dir/"
  done
  local ini="$dir/Settings/Morvane.ini" port=${TESSIL_ADMIN_PORT:-8810}
  if [ ! -f "$ini" ]; then
    printf '[Base]\nConnection=127.0.0.1:%s\n' "$port" >"$ini"
  else
    sed -i "s|^Connection=.*|Connection=127.0.0.1:$port|" "$ini"
  fi
  admin_issue_certificate "$build/run/app/Certificates" "$dir/Certificates" "${TESSIL_ADMIN_LOGIN:-admin}" ||
    echo "admin: the server side has no local CA yet; start it with scripts/run first" >&2
  echo "$dir"
}
