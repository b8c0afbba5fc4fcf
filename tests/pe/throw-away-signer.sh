# Sourced by the signing checks: a throw-away CA and code-signing certificate
# made in KEYS (a folder of the caller's, removed by it; nothing secret is
# kept): KEYS/ca.pem, KEYS/signer.p12, and its password in $password.
# usage: . throw-away-signer.sh KEYS
signer_keys=$1
echo "making a throw-away CA and code-signing certificate"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throw-away Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$signer_keys/ca.key" -out "$signer_keys/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Throw-away Publisher" \
    -keyout "$signer_keys/signer.key" -out "$signer_keys/signer.csr" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
    >"$signer_keys/signer.ext"
openssl x509 -req -days 2 -in "$signer_keys/signer.csr" -CA "$signer_keys/ca.pem" -CAkey "$signer_keys/ca.key" \
    -CAcreateserial -extfile "$signer_keys/signer.ext" -out "$signer_keys/signer.pem" 2>/dev/null
password=$(openssl rand -hex 16)
openssl pkcs12 -export -inkey "$signer_keys/signer.key" -in "$signer_keys/signer.pem" -certfile "$signer_keys/ca.pem" \
    -passout "pass:$password" -out "$signer_keys/signer.p12"
