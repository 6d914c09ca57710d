#!/bin/sh
# Makes the certificates the network tests use, into the directory given:
#   root.pem            test root CA
#   inter.pem           intermediate CA under the root
#   leaf.pem/.key       127.0.0.1 and localhost, issued by the intermediate
#   chain.pem           leaf + intermediate (what a server presents)
#   other.pem/.key      "other.example" only, issued by the intermediate (+ inter)
#   expired.pem/.key    127.0.0.1/localhost, expired in 2020 (+ inter)
#   self.pem/.key       self-signed 127.0.0.1/localhost
#   given_root.pem      a second root that no system store holds
#   given_chain.pem/given_leaf.key  127.0.0.1/localhost issued by given_root
#   given_wild.pem      only "w*.example.com" (a partial wildcard), by given_root
#   given_cn_only.pem   "cn.example" only as Common Name, no subjectAltName,
#                       by given_root
#   given_star.pem      "*.example.com", by given_root
set -eu
out=$1
mkdir -p "$out"
cd "$out"
ossl() { openssl "$@" 2>/dev/null; }

cat > ca.ext <<'X'
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
X
cat > leaf.ext <<'X'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
X
cat > other.ext <<'X'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:other.example
X

key() { ossl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }

# Wine's crypt32 misreads an ECDSA signature whose r or s has fewer than 32
# significant bytes (about 1 signature in 128), so the Windows tests would
# see such a certificate's signature as bad now and then. A certificate is
# signed again (ECDSA signatures are random) until both numbers are full.
full_sig() {  # pem
  python3 - "$1" <<'P'
import base64, re, sys
pem = open(sys.argv[1]).read()
der = base64.b64decode("".join(re.search(r"-----BEGIN CERTIFICATE-----(.*?)-----END", pem, re.S).group(1).split()))
def tlv(b, i):
    t, l, i = b[i], b[i + 1], i + 2
    if l & 0x80:
        n = l & 0x7F
        l, i = int.from_bytes(b[i:i + n], "big"), i + n
    return l, i
_, i = tlv(der, 0)
l, j = tlv(der, i); i = j + l  # tbsCertificate
l, j = tlv(der, i); i = j + l  # signatureAlgorithm
l, j = tlv(der, i)
sig = der[j + 1:j + l]  # past the unused-bits byte
_, k = tlv(sig, 0)
for _ in range(2):
    l, m = tlv(sig, k)
    if len(sig[m:m + l].lstrip(b"\0")) != 32:
        sys.exit(1)
    k = m + l
P
}
signed() {  # pem command...
  out=$1
  shift
  i=0
  until "$@" && full_sig "$out"; do
    i=$((i + 1))
    [ $i -lt 50 ] || { echo "cannot sign $out" >&2; exit 1; }
  done
}

key root.key
ossl req -x509 -new -key root.key -subj "/CN=Orvane Test Root" -days 3650 -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign -out root.pem

key inter.key
ossl req -new -key inter.key -subj "/CN=Orvane Test Intermediate" -out inter.csr
signed inter.pem ossl x509 -req -in inter.csr -CA root.pem -CAkey root.key -CAcreateserial -days 3650 -extfile ca.ext -out inter.pem

issue() {  # name extfile
  key "$1.key"
  ossl req -new -key "$1.key" -subj "/CN=$1" -out "$1.csr"
  signed "$1.crt" ossl x509 -req -in "$1.csr" -CA inter.pem -CAkey inter.key -CAcreateserial -days 825 -extfile "$2" \
    -out "$1.crt"
  cat "$1.crt" inter.pem > "$1.pem"
}
issue leaf leaf.ext
cp leaf.pem chain.pem
cp leaf.crt leaf.pem
issue other other.ext

# An expired leaf needs explicit dates, which only "openssl ca" takes here.
mkdir -p ca-db
: > ca-db/index.txt
echo 1000 > ca-db/serial
cat > ca.cnf <<'X'
[ca]
default_ca = test
[test]
dir = ca-db
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
X
key expired.key
ossl req -new -key expired.key -subj "/CN=expired" -out expired.csr
signed expired.crt ossl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in expired.csr \
  -startdate 20200101000000Z -enddate 20200201000000Z -extfile leaf.ext -out expired.crt
cat expired.crt inter.pem > expired.pem

key self.key
ossl req -x509 -new -key self.key -subj "/CN=self-signed" -days 825 -addext subjectAltName=IP:127.0.0.1,DNS:localhost \
  -addext extendedKeyUsage=serverAuth -out self.pem

key given_root.key
ossl req -x509 -new -key given_root.key -subj "/CN=Orvane Given Root" -days 3650 -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign -out given_root.pem
key given_leaf.key
ossl req -new -key given_leaf.key -subj "/CN=given" -out given_leaf.csr
signed given_chain.pem ossl x509 -req -in given_leaf.csr -CA given_root.pem -CAkey given_root.key -CAcreateserial \
  -days 825 -extfile leaf.ext -out given_chain.pem
cat > wild.ext <<'X'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:w*.example.com
X
cat > cn_only.ext <<'X'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
X
given_issue() {  # name subject extfile
  key "$1.key"
  ossl req -new -key "$1.key" -subj "$2" -out "$1.csr"
  signed "$1.pem" ossl x509 -req -in "$1.csr" -CA given_root.pem -CAkey given_root.key -CAcreateserial -days 825 \
    -extfile "$3" -out "$1.pem"
}
given_issue given_wild "/CN=wild" wild.ext
given_issue given_cn_only "/CN=cn.example" cn_only.ext
sed 's/DNS:w\*/DNS:*/' wild.ext > star.ext
given_issue given_star "/CN=star" star.ext
echo ok > done
