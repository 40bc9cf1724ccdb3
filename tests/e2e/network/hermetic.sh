#!/usr/bin/env bash
# Runs a command inside a private network and mount namespace where every
# host name reaches the stand-in product server with a valid certificate:
#   tests/e2e/network/hermetic.sh <command...>
# (root; as CI runs). lo comes up, a throwaway CA is appended to a copy of the
# CA bundle bind-mounted over the system one (WebKit and libcurl both trust
# it), the stand-in listens on 127.0.0.1:443 and a CONNECT proxy on :3128
# takes every https request there; no_proxy keeps the driver's local traffic.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ "${NORVU_HERMETIC_INSIDE:-}" != 1 ]]; then
  exec unshare --mount --net env NORVU_HERMETIC_INSIDE=1 bash "$0" "$@"
fi

work="$(mktemp -d /tmp/norvu-hermetic-XXXXXX)"
cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n "${proxy_pid:-}" ]] && kill "$proxy_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
mount --make-rprivate /

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=NV test CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
hosts="${NORVU_HERMETIC_HOSTS:-www.norvu.cn files.norvu.cn oss.norvu.cn example.com www.norvu.cn.evil.test evil.www.norvu.cn}"
san=""
for h in $hosts; do san+="DNS:$h,"; done
openssl req -newkey rsa:2048 -nodes -subj "/CN=stand-in" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=%s\n' "${san%,}" > "$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null

bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$work/ca.pem" > "$work/bundle.crt"
mount --bind "$work/bundle.crt" "$bundle"

export NORVU_PROXY_LOG="$work/proxy.log"
: > "$NORVU_PROXY_LOG"
node "$here/../servers/product.mjs" "$work/server.pem" "$work/server.key" > "$work/server.out" 2>&1 &
server_pid=$!
node "$here/proxy.mjs" 3128 "$NORVU_PROXY_LOG" > "$work/proxy.out" 2>&1 &
proxy_pid=$!
for _ in $(seq 50); do
  grep -q ready "$work/server.out" 2>/dev/null && grep -q ready "$work/proxy.out" 2>/dev/null && break
  sleep 0.1
done

export https_proxy=http://127.0.0.1:3128 http_proxy=http://127.0.0.1:3128
export HTTPS_PROXY="$https_proxy" HTTP_PROXY="$http_proxy"
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
export NORVU_HERMETIC=1
"$@"
