#!/usr/bin/env bash
# Makes a local CA and a server certificate for the supervisor's gateway, when none exist:
#   make-certs.sh CERT_DIR [extra DNS name or IP ...]
# Writes CERT_DIR/ca.pem, CERT_DIR/server.pem and CERT_DIR/server-key.pem (RSA, PEM, no pass
# phrase), the files the supervisor reads; the CA's own key stays in CERT_DIR/private/. Existing
# files are left alone. Keys are readable by their owner only and never belong in the repository.
set -euo pipefail

DIR=${1:?usage: make-certs.sh CERT_DIR [name ...]}
shift
mkdir -p "$DIR"
if [ -s "$DIR/ca.pem" ] && [ -s "$DIR/server.pem" ] && [ -s "$DIR/server-key.pem" ]; then
  exit 0
fi
command -v openssl >/dev/null || { echo "make-certs: openssl is needed" >&2; exit 1; }

umask 077
mkdir -p "$DIR/private"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

SAN="DNS:localhost,IP:127.0.0.1"
host=$(hostname -f 2>/dev/null || hostname 2>/dev/null || true)
if [ -n "$host" ] && [ "$host" != "localhost" ]; then SAN="$SAN,DNS:$host"; fi
for name in "$@"; do
  if [[ "$name" =~ ^[0-9.]+$ || "$name" == *:* ]]; then SAN="$SAN,IP:$name"; else SAN="$SAN,DNS:$name"; fi
done

if [ ! -s "$DIR/ca.pem" ] || [ ! -s "$DIR/private/ca-key.pem" ]; then
  openssl genrsa -traditional -out "$DIR/private/ca-key.pem" 3072 2>/dev/null
  openssl req -x509 -new -key "$DIR/private/ca-key.pem" -sha256 -days 3650 \
    -subj "/CN=Tessil local CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$DIR/ca.pem"
fi

openssl genrsa -traditional -out "$WORK/server-key.pem" 2048 2>/dev/null
openssl req -new -key "$WORK/server-key.pem" -subj "/CN=${host:-localhost}" -out "$WORK/server.csr"
cat > "$WORK/server.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$SAN
EXT
openssl x509 -req -in "$WORK/server.csr" -CA "$DIR/ca.pem" -CAkey "$DIR/private/ca-key.pem" \
  -CAcreateserial -CAserial "$DIR/private/ca.srl" -sha256 -days 825 -extfile "$WORK/server.ext" \
  -out "$WORK/server.pem" 2>/dev/null
install -m 600 "$WORK/server-key.pem" "$DIR/server-key.pem"
install -m 644 "$WORK/server.pem" "$DIR/server.pem"
chmod 644 "$DIR/ca.pem"
echo "make-certs: CA and server certificate written to $DIR ($SAN)"
