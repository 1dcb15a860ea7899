#!/usr/bin/env bats
# SPDX-FileCopyrightText: The kx_Updater authors
# SPDX-License-Identifier: MIT
#
# kx-package key and sign, as a user starts them. Every key is made here and gone with the test.

load package

# archive FILE: a package whose content does not matter.
archive() {
    python3 -B - "$1" <<'END'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
    package.writestr(zipfile.ZipInfo("a"), "one\n")
    package.writestr(zipfile.ZipInfo("b/c"), "two\n" * 1000)
END
}

# id FILE: a public key's identifier, as openssl tells it.
id() {
    openssl pkey -pubin -in "$1" -outform DER | sha256sum | cut -d ' ' -f 1
}

# refuses STATUS TEXT ARGUMENT...: kx-package ends so, says just that and leaves all as it was.
refuses() {
    local before
    before=$(find . -type f ! -name out ! -name err -exec sha256sum {} + | sort)
    kx "${@:3}"
    expect "$1" '' "kx-package: $2"$'\n'
    [ "$(find . -type f ! -name out ! -name err -exec sha256sum {} + | sort)" = "$before" ]
}

@test "key new makes a pair of keys, the private one for its owner alone" {
    (
        umask 022
        kx key new release
        expect 0 "Made the key $(id release.pub.pem):
  release.key.pem  signs packages; keep it secret, as it has no passphrase
  release.pub.pem  is for panels, which it tells whose packages to trust
" ''
    )

    [ "$(stat -c %a release.key.pem release.pub.pem)" = $'600\n644' ]
    [ "$(head -n 1 release.key.pem)" = '-----BEGIN PRIVATE KEY-----' ]
    openssl pkey -in release.key.pem -noout -text | grep -q '^ED25519 Private-Key'
    diff <(openssl pkey -in release.key.pem -pubout) release.pub.pem
    kx key new --type p256 other --json
    jq -e --arg id "$(id other.pub.pem)" '. == {"formatVersion": 1, "private": "other.key.pem",
        "public": "other.pub.pem", "type": "p256", "keyId": $id, "isEncrypted": false}' out
    openssl pkey -in other.key.pem -noout -text | grep -q '^NIST CURVE: P-256'
}

@test "key new overwrites neither file" {
    kx key new a
    [ "$status" -eq 0 ]
    cp a.pub.pem b.pub.pem
    ln -s nowhere c.key.pem

    local remedy='is there already; choose another name: a key that is lost cannot be made again'
    refuses 2 "a.key.pem: $remedy" key new a
    refuses 2 "b.pub.pem: $remedy" key new b
    refuses 2 "c.key.pem: $remedy" key new c
    [ ! -e b.key.pem ]
}

@test "key new takes the names of packages only, and the two types" {
    for name in a/b ../a -- '' 'a b' .a; do
        kx key new -- "$name"
        [ "$status" -eq 2 ]
        grep -q 'is no name for a key' err
    done
    refuses 2 "--type: there are no keys of the type 'rsa'; write ed25519 or p256" \
        key new --type rsa a
    refuses 2 "key: cannot do 'old'; write: kx-package key new NAME" key old a
}

@test "a key with a passphrase signs when it is told" {
    archive demo.kx-update
    printf 'open sesame\n' >word
    "$KX_PACKAGE" key new --passphrase release <word >out
    [ "$(grep -c 'no passphrase' out)" -eq 0 ]
    [ "$(head -n 1 release.key.pem)" = '-----BEGIN ENCRYPTED PRIVATE KEY-----' ]
    openssl pkey -in release.key.pem -passin file:word -pubout | diff - release.pub.pem
    openssl asn1parse -in release.key.pem | grep -q 'INTEGER *:0927C0$' # 600000 rounds

    refuses 2 'the passphrase is empty; write it to standard input, as a line' \
        sign --key release.key.pem demo.kx-update
    printf 'open\n' | "$KX_PACKAGE" sign --key release.key.pem demo.kx-update 2>err && return 1
    [ "$(cat err)" = 'kx-package: release.key.pem: cannot be decrypted by this passphrase; give the passphrase that it was made with' ]
    "$KX_PACKAGE" sign --key release.key.pem demo.kx-update <word
    refuses 2 'the passphrase is empty; write it to standard input, as a line' \
        key new --passphrase other
}

@test "on a terminal a passphrase is asked for, twice when it is new, and never shown" {
    archive demo.kx-update
    python3 -B - "$KX_PACKAGE" >seen <<'END'
import os, pty, sys, time

def talk(answers, *words):
    """Starts the program on a terminal and answers each of its questions."""
    process, terminal = pty.fork()
    if process == 0:
        os.execv(sys.argv[1], [sys.argv[1], *words])
    seen = b""
    while True:
        try:
            piece = os.read(terminal, 4096)
        except OSError:
            piece = b""
        if not piece:
            break
        seen += piece
        if answers and seen.endswith(b": "):
            os.write(terminal, answers.pop(0) + b"\n")
    print(os.waitstatus_to_exitcode(os.waitpid(process, 0)[1]))
    print(seen.decode().replace("\r", ""), end="")

talk([b"word", b"Word"], "key", "new", "--passphrase", "k")
talk([b"word", b"word"], "key", "new", "--passphrase", "k")
talk([b"word"], "sign", "--key", "k.key.pem", "demo.kx-update")
END
    diff - seen <<END
2
Passphrase of k.key.pem: 
The same again: 
kx-package: the passphrase was typed in two ways; try again
0
Passphrase of k.key.pem: 
The same again: 
Made the key $(id k.pub.pem):
  k.key.pem  signs packages; keep it secret
  k.pub.pem  is for panels, which it tells whose packages to trust
0
Passphrase of k.key.pem: 
demo.kx-update: signed as 'demo' by the key $(id k.pub.pem), 1 signature
END
}

@test "a signed package is an archive to every program" {
    archive demo.kx-update
    cp demo.kx-update plain.zip
    kx key new release
    kx key new --type p256 other

    kx sign --key release.key.pem demo.kx-update
    expect 0 "demo.kx-update: signed as 'demo' by the key $(id release.pub.pem), 1 signature"$'\n' ''
    kx sign --key other.key.pem demo.kx-update
    expect 0 "demo.kx-update: signed as 'demo' by the key $(id other.pub.pem), 2 signatures"$'\n' ''

    mkdir unzip 7z bsdtar python
    unzip -q demo.kx-update -d unzip >said 2>&1
    [ ! -s said ]
    bsdtar -xf demo.kx-update -C bsdtar >said 2>&1
    [ ! -s said ]
    python3 -m zipfile -e demo.kx-update python >said 2>&1
    [ ! -s said ]
    7z x -o7z demo.kx-update >said 2>&1
    grep -q '^Everything is Ok' said
    [ "$(grep -ciE 'warning|error' said)" -eq 0 ]
    zip -qT demo.kx-update >said 2>&1
    [ "$(grep -ciE 'warning|error' said)" -eq 0 ]
    for folder in 7z bsdtar python; do
        diff -r unzip "$folder"
    done
    kx sign --remove demo.kx-update
    expect 0 $'demo.kx-update: signatures removed\n' ''
    cmp demo.kx-update plain.zip
    kx sign --remove demo.kx-update
    expect 0 $'demo.kx-update: has no signatures\n' ''
}

@test "signing twice with one key is signing once" {
    kx key new --type ed25519 a
    kx key new --type p256 b
    for key in a b; do
        archive demo.kx-update
        kx sign --key $key.key.pem demo.kx-update -o once.kx-update
        kx sign --key $key.key.pem once.kx-update -o twice.kx-update --json
        [ "$status" -eq 0 ]
        jq -e --arg id "$(id $key.pub.pem)" '.isChanged == false and .keyIds == [$id]' out
        cmp once.kx-update twice.kx-update
    done
    archive demo.kx-update
    cp demo.kx-update other.kx-update
    kx sign --key a.key.pem demo.kx-update
    kx sign --key a.key.pem other.kx-update --name demo
    cmp demo.kx-update other.kx-update
    # The order of signing does not matter: Ed25519 signatures are the same each time.
    kx key new c
    archive other.kx-update
    kx sign --key c.key.pem other.kx-update --name demo
    kx sign --key a.key.pem other.kx-update
    kx sign --key c.key.pem demo.kx-update
    cmp demo.kx-update other.kx-update
}

@test "the name is the file's own, or another that is safe" {
    kx key new k
    kx key new l
    archive 'Hello (1).kx-update'
    refuses 2 "Hello (1).kx-update: 'Hello (1)' is no name that can be signed; give --name: 1 to 100 letters, digits, '.', '_' and '-', a letter or digit first, without '.temp'" \
        sign --key k.key.pem 'Hello (1).kx-update'
    kx sign --key k.key.pem 'Hello (1).kx-update' --name Hello --json
    jq -e '.name == "Hello" and .length == ($size | tonumber)' \
        --arg size "$(archive x && stat -c %s x)" out
    refuses 2 "Hello (1).kx-update: is signed as 'Hello' already; sign --remove takes the signatures off" \
        sign --key l.key.pem 'Hello (1).kx-update' --name World
    kx sign --key l.key.pem 'Hello (1).kx-update'
    [ "$status" -eq 0 ]
    grep -q "signed as 'Hello'" out
}

@test "a package is signed in its place, or to another one" {
    kx key new k
    archive demo.kx-update
    chmod 640 demo.kx-update
    cp demo.kx-update plain
    mkdir folder

    kx sign --key k.key.pem demo.kx-update -o folder
    [ "$(cut -d : -f 1 out)" = folder/demo.kx-update ]
    kx sign --key k.key.pem demo.kx-update -o new.kx-update
    cmp demo.kx-update plain
    cmp new.kx-update folder/demo.kx-update
    kx sign --key k.key.pem demo.kx-update
    cmp demo.kx-update new.kx-update
    [ "$(stat -c %a demo.kx-update)" = 640 ]
    refuses 2 'new.zip: the name does not end in .kx-update; the panel would not find the package' \
        sign --key k.key.pem demo.kx-update -o new.zip
    [ "$(ls -A folder)" = demo.kx-update ]
}

@test "a program signs: openssl, with both types of key" {
    kx key new ed
    kx key new --type p256 ec
    archive demo.kx-update
    kx sign --key ed.key.pem demo.kx-update -o by-key.kx-update --name demo

    kx sign --with 'openssl pkeyutl -sign -rawin -inkey ed.key.pem -in' --public ed.pub.pem \
        demo.kx-update
    [ "$status" -eq 0 ]
    cmp demo.kx-update by-key.kx-update
    # Half of all signatures come with the larger s.
    for _ in 1 2 3 4 5 6; do
        archive ec.kx-update
        kx sign --with 'openssl dgst -sha256 -sign ec.key.pem' --public ec.pub.pem ec.kx-update
        expect 0 "ec.kx-update: signed as 'ec' by the key $(id ec.pub.pem), 1 signature"$'\n' ''
    done
    # shellcheck disable=SC2016 # for the program's own shell
    kx sign --with 'one() { cat "$1" >seen; openssl pkeyutl -sign -rawin -inkey ed.key.pem -in "$1"; }; one' \
        --public ed.pub.pem ec.kx-update
    [ "$status" -eq 0 ]
    diff - seen <<END
kx-update package signature, version 1
name: ec
length: $(archive x && stat -c %s x)
sha256: $(sha256sum <x | cut -d ' ' -f 1)
END
}

@test "a program that does not sign is told about" {
    kx key new ed
    kx key new other
    kx key new --type p256 ec
    archive demo.kx-update
    local with='wrote 3 bytes, which are no signature by the public key'
    local key='and sign with the key that --public names'

    refuses 1 'echo no >&2; exit 3;: ended with status 3\n  no' \
        sign --with 'echo no >&2; exit 3;' --public ed.pub.pem demo.kx-update
    refuses 1 "printf abc;:: $with; it must write the 64 bytes of an Ed25519 signature to standard output, $key" \
        sign --with 'printf abc;:' --public ed.pub.pem demo.kx-update
    refuses 1 "printf abc;:: $with; it must write the DER of an ECDSA signature to standard output, $key; --raw takes r and s" \
        sign --with 'printf abc;:' --public ec.pub.pem demo.kx-update
    refuses 1 "printf abc;:: $with; it must write r and s, 32 bytes each to standard output, $key" \
        sign --with 'printf abc;:' --public ec.pub.pem --raw demo.kx-update
    kx sign --with 'openssl pkeyutl -sign -rawin -inkey other.key.pem -in' --public ed.pub.pem \
        demo.kx-update
    [ "$status" -eq 1 ]
    grep -q 'wrote 64 bytes, which are no signature by the public key' err
    kx sign --with 'kill -9 $$;' --public ed.pub.pem demo.kx-update
    [ "$status" -eq 1 ]
    grep -q 'ended with status 137' err
    kx sign --with 'head -c 3000000 /dev/zero; :' --public ed.pub.pem demo.kx-update
    [ "$status" -eq 1 ]
}

@test "a token signs the hash of the bytes" {
    kx key new k
    archive demo.kx-update
    mkdir tokens
    echo "directories.tokendir = $PWD/tokens" >softhsm2.conf
    export SOFTHSM2_CONF=$PWD/softhsm2.conf
    softhsm2-util --init-token --free --label signing --pin 1234 --so-pin 1234 >/dev/null
    local module
    module=$(dpkg -L libsofthsm2 | grep -m 1 '/libsofthsm2.so$')
    token() {
        pkcs11-tool --module "$module" --token-label signing --login --pin 1234 "$@" 2>/dev/null
    }
    token --keypairgen --key-type EC:prime256v1 --id 01 --label release >/dev/null
    token --read-object --type pubkey --id 01 >token.der
    openssl pkey -pubin -inform DER -in token.der -out token.pub.pem
    cat >sign.sh <<END
#!/bin/sh
openssl dgst -sha256 -binary "\$1" |
    pkcs11-tool --module $module --token-label signing --login --pin 1234 --id 01 \\
        --sign --mechanism ECDSA
END
    chmod +x sign.sh

    kx sign --with ./sign.sh --public token.pub.pem --raw demo.kx-update

    expect 0 "demo.kx-update: signed as 'demo' by the key $(id token.pub.pem), 1 signature"$'\n' ''
    kx sign --key k.key.pem demo.kx-update
    [ "$status" -eq 0 ]
    # The same, asked by openssl's own words for it.
    archive other.kx-update
    kx sign --with ./sign.sh --public token.pub.pem other.kx-update
    [ "$status" -eq 1 ]
    grep -q -- '--raw takes r and s' err
}

@test "what cannot be signed is told, and left as it is" {
    kx key new k
    archive demo.kx-update
    { cat demo.kx-update && echo more; } >behind.kx-update
    { echo more && cat demo.kx-update; } >front.kx-update
    printf 'PK' >short.kx-update
    cp demo.kx-update comment.kx-update
    zip -qz comment.kx-update <<<'a comment'

    local no_end='does not end in an archive'\''s end record without a comment; build the package with kx-package'
    refuses 1 "behind.kx-update: $no_end" sign --key k.key.pem behind.kx-update
    refuses 1 "comment.kx-update: $no_end" sign --key k.key.pem comment.kx-update
    refuses 1 'front.kx-update: its directory does not stand where its end record says; build the package with kx-package' \
        sign --key k.key.pem front.kx-update
    refuses 1 'short.kx-update: is too short for an archive; build the package with kx-package' \
        sign --key k.key.pem short.kx-update
    refuses 1 'none.kx-update: cannot open: No such file or directory' \
        sign --key k.key.pem none.kx-update
    refuses 1 'k.pub.pem: is not the PEM text of a private key; name the file NAME.key.pem that kx-package key new has made' \
        sign --key k.pub.pem demo.kx-update
    refuses 1 'k.key.pem: holds a private key, which belongs to whoever signs and nowhere else; name the public key' \
        sign --with true --public k.key.pem demo.kx-update
}

@test "a package that was changed after it was signed is not signed once more" {
    kx key new k
    kx key new l
    archive demo.kx-update
    kx sign --key k.key.pem demo.kx-update
    printf 'X' | dd of=demo.kx-update bs=1 seek=10 conv=notrunc status=none

    refuses 1 'demo.kx-update: was changed after it was signed; get it again, or take the signatures off with sign --remove' \
        sign --key l.key.pem demo.kx-update
}

@test "entries that the directory does not name keep a package from being signed" {
    kx key new k
    archive demo.kx-update
    python3 -B - <<'END'
import struct
zip = bytearray(open("demo.kx-update", "rb").read())
directory = struct.unpack_from("<I", zip, len(zip) - 6)[0]
hidden = b"PK\3\4" + bytes(22) + struct.pack("<HH", 4, 0) + b"evil"
struct.pack_into("<I", zip, len(zip) - 6, directory + len(hidden))
zip[directory:directory] = hidden
open("demo.kx-update", "wb").write(zip)
END
    refuses 1 "demo.kx-update: its archive holds more than its directory tells, or contradicts itself; kx-package check tells where; build the package again" \
        sign --key k.key.pem demo.kx-update
}

@test "a package that the block would push over 4 GiB is refused at once" {
    kx key new k
    python3 -B - <<'END'
import struct
# An archive without zip64 whose directory just fits: one entry, most of it a hole in the file.
size = 0xfffffffe - 31
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 33, 0, size, size, 1, 0) + b"a"
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 788, 20, 0, 0, 0, 33, 0, size, size, 1, 0, 0,
                      0, 0, 0o100644 << 16, 0) + b"a"
with open("demo.kx-update", "wb") as file:
    file.write(local)
    file.seek(size + 31)
    file.write(central + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(central), size + 31, 0))
END
    kx sign --key k.key.pem demo.kx-update
    expect 1 '' 'kx-package: demo.kx-update: is too large to be signed: its archive can tell no place beyond 4 GiB; leave something out of the package
'
    rm demo.kx-update
}

@test "sixteen keys sign a package, and no seventeenth" {
    archive demo.kx-update
    for i in {1..17}; do
        kx key new "k$i"
        kx sign --key "k$i.key.pem" demo.kx-update
        [ "$status" -eq "$((i == 17))" ]
    done
    [ "$(cat err)" = 'kx-package: demo.kx-update: has 16 signatures already; sign --remove takes them off' ]
}

@test "the ways to sign are not mixed" {
    archive demo.kx-update
    refuses 2 'sign: there is nothing to sign with; give one of --key, --with and --remove' \
        sign demo.kx-update
    refuses 2 'sign: signs in one way; give one of --key, --with and --remove' \
        sign --key a --remove demo.kx-update
    refuses 2 'sign: --with and --public need each other; name the program that signs, and the file with its public key' \
        sign --with a demo.kx-update
    refuses 2 'sign: --with and --public need each other; name the program that signs, and the file with its public key' \
        sign --key a --public b demo.kx-update
    refuses 2 'sign: --raw says what a program writes; give --with, too' \
        sign --key a --raw demo.kx-update
    refuses 2 'sign: --remove needs no name; leave --name out' \
        sign --remove --name a demo.kx-update
}
