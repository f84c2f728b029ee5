# Sourced by scripts/lib/client.sh and scripts/lib/admin.sh: client certificates of the local CA.
#   issue_client_certificate SERVER_CERT_DIR TARGET_CERT_DIR LOGIN
#       ca.pem, client.crt and client.key in TARGET_CERT_DIR: a certificate for LOGIN issued by the
#       local CA of the server side; a certificate that still verifies is kept. Returns 1 when the
#       server side has no CA yet.

issue_client_certificate() {
  local certs=$1 target=$2 login=$3
  [ -s "$certs/ca.pem" ] && [ -s "$certs/private/ca-key.pem" ] || return 1
  mkdir -p "$target"
  cp "$certs/ca.pem" "$target/ca.pem"
  if [ -s "$target/client.crt" ] && [ -s "$target/client.key" ] &&
    openssl verify -CAfile "$certs/ca.pem" "$target/client.crt" >/dev/null 2>&1; then
    return 0
  fi
  ( umask 077
    local work
    work=$(mktemp -d)
    openssl genrsa -traditional -out "$target/client.key" 2048 2>/dev/null
    openssl req -new -key "$target/client.key" -subj "/CN=$login" -out "$work/client.csr"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=clientAuth\n' >"$work/client.ext"
    openssl x509 -req -in "$work/client.csr" -CA "$certs/ca.pem" -CAkey "$certs/private/ca-key.pem" \
      -CAcreateserial -CAserial "$work/ca.srl" -days 825 -sha256 -extfile "$work/client.ext" \
      -out "$target/client.crt" 2>/dev/null
    rm -rf "$work" )
}
