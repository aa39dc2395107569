#!/bin/sh
# com_registration.sh register|unregister GLW.dll
# Registers GLW.dll with Wine's regsvr32 (/s) and checks that its classes
# (GLW.Application, GLW.Video), their ProgIDs and the type library are in
# the registry, or unregisters it (/u /s) and checks that they are gone.
set -eu
action=$1
dll=$2
run=${GLW_WINE_RUN:?}
libid='{6577C02B-04B6-4787-AB31-92CB8E390182}'
# Each class: its name and its CLSID.
classes="Application:{41B3BBED-C837-4ED0-BB1E-D6975D7D6E79} Video:{2B8B6441-7979-42EC-97D0-1947A820DA60}"
keys="HKCR\\TypeLib\\$libid"
for class in $classes; do
    name=GLW.${class%%:*}
    clsid=${class#*:}
    keys="$keys HKCR\\$name\\CLSID HKCR\\$name\\CurVer HKCR\\$name.1\\CLSID
HKCR\\CLSID\\$clsid\\InprocServer32 HKCR\\CLSID\\$clsid\\ProgID"
done

query() { "$run" reg query "$1" >/dev/null 2>&1; }

case "$action" in
register)
    "$run" regsvr32 /s "Z:$dll"
    for key in $keys; do
        query "$key" || { echo "clé absente après l'enregistrement : $key" >&2; exit 1; }
    done
    for class in $classes; do
        name=GLW.${class%%:*}
        clsid=${class#*:}
        # The server is the built DLL, in an apartment.
        server=$("$run" reg query "HKCR\\CLSID\\$clsid\\InprocServer32" | tr -d '\r')
        echo "$server"
        printf '%s\n' "$server" | grep -qiF "$(basename "$dll")" ||
            { echo "$name : InprocServer32 ne nomme pas $dll" >&2; exit 1; }
        printf '%s\n' "$server" | grep -q 'ThreadingModel.*Apartment' ||
            { echo "$name : ThreadingModel n'est pas Apartment" >&2; exit 1; }
        "$run" reg query "HKCR\\$name\\CurVer" | tr -d '\r' | grep -qF "$name.1" ||
            { echo "CurVer ne nomme pas $name.1" >&2; exit 1; }
        # Both ProgIDs name the class.
        for progid in "$name" "$name.1"; do
            "$run" reg query "HKCR\\$progid\\CLSID" | tr -d '\r' | grep -qiF "$clsid" ||
                { echo "$progid\\CLSID ne nomme pas $clsid" >&2; exit 1; }
        done
    done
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
