#!/bin/sh
# com_registration.sh register|unregister GLW.dll
# Registers GLW.dll with Wine's regsvr32 (/s) and checks that its class,
# ProgIDs and type library are in the registry, or unregisters it (/u /s)
# and checks that they are gone.
set -eu
action=$1
dll=$2
run=${GLW_WINE_RUN:?}
clsid='{41B3BBED-C837-4ED0-BB1E-D6975D7D6E79}'
libid='{6577C02B-04B6-4787-AB31-92CB8E390182}'
keys="HKCR\\GLW.Application\\CLSID HKCR\\GLW.Application\\CurVer HKCR\\GLW.Application.1\\CLSID
HKCR\\CLSID\\$clsid\\InprocServer32 HKCR\\TypeLib\\$libid"

query() { "$run" reg query "$1" >/dev/null 2>&1; }

case "$action" in
register)
    "$run" regsvr32 /s "Z:$dll"
    for key in $keys; do
        query "$key" || { echo "clé absente après l'enregistrement : $key" >&2; exit 1; }
    done
    # The server is the built DLL, in an apartment.
    server=$("$run" reg query "HKCR\\CLSID\\$clsid\\InprocServer32" | tr -d '\r')
    echo "$server"
    printf '%s\n' "$server" | grep -qiF "$(basename "$dll")" ||
        { echo "InprocServer32 ne nomme pas $dll" >&2; exit 1; }
    printf '%s\n' "$server" | grep -q 'ThreadingModel.*Apartment' ||
        { echo "ThreadingModel n'est pas Apartment" >&2; exit 1; }
    "$run" reg query "HKCR\\GLW.Application\\CurVer" | tr -d '\r' | grep -q 'GLW\.Application\.1' ||
        { echo "CurVer ne nomme pas GLW.Application.1" >&2; exit 1; }
    ;;
unregister)
    "$run" regsvr32 /u /s "Z:$dll"
    for key in $keys; do
        if query "$key"; then
            echo "clé restée après la désinscription : $key" >&2
            exit 1
        fi
    done
    ;;
*)
    echo "usage : $0 register|unregister DLL" >&2
    exit 2
    ;;
esac
echo OK
