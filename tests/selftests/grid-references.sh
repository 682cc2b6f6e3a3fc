#!/bin/sh
# The Basic grid check's systems written as PROJ strings from the same
# parameters, and cs2cs's forward transform of each case's WGS84 point.
# Prints "case easting northing height", one line per case, in the check's
# case numbering; the self tests compare the check's own transform with it.
# A system given no datum shift takes the WGS84 latitude and longitude as
# they are (+nadgrids=@null), as the check's grid does; the Hotine case is
# variant B with no rectification (gamma 0), as its parameters say.
set -eu
command -v cs2cs >/dev/null || { echo "cs2cs (proj-bin) is missing" >&2; exit 2; }

wgs84='+proj=longlat +datum=WGS84 +no_defs'
run() {
    # case, lon lat height, target system
    printf '%s ' "$1"
    echo "$2" | cs2cs -f '%.4f' $wgs84 +to $3 +no_defs | awk '{ print $1, $2, $3 }'
}

run 1 '16.5764 47.67996666667 100' '+proj=somerc +lat_0=47.14439372 +lon_0=19.04857178 +k_0=0.99993 +x_0=650000 +y_0=200000 +a=6378160 +rf=298.247167 +towgs84=52.684,-71.194,-13.975,-0.312,-0.1063,-0.3729,1.0191'
run 3 '15.4870971 46.4944569 100' '+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9999 +x_0=500000 +y_0=-5000000 +a=6377397.155 +rf=299.1528 +towgs84=426.947,142.584,460.089,4.908,4.488,-12.423,17.113'
run 4 '1 52 0' '+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.999601272 +x_0=400000 +y_0=-100000 +a=6377563.396 +rf=299.3249 +towgs84=375,-111,431,0,0,0,0'
run 5 '8 47 100' '+proj=somerc +lat_0=46.95240556 +lon_0=7.43958333 +k_0=1 +x_0=600000 +y_0=200000 +a=6377397.155 +rf=299.1528 +towgs84=674.374,15.056,405.346,0,0,0,0'
run 6 '8.48641977778 47.0580435 100' '+proj=somerc +lat_0=46.95240556 +lon_0=7.43958333 +k_0=1 +x_0=600000 +y_0=200000 +a=6377397.155 +rf=299.1528 +towgs84=674.374,15.056,405.346,0,0,0,0'
run 7 '-135 58.5 100' '+proj=omerc +lat_0=57 +lonc=-133.66666667 +alpha=-36.86989764584402 +gamma=0 +k=0.9999 +x_0=818585.567 +y_0=575219.245 +a=6378206.4 +rf=294.9786 +nadgrids=@null'
run 8 '22.0698440833 46.4962601667 100' '+proj=sterea +lat_0=46 +lon_0=25 +k=0.99975 +x_0=500000 +y_0=500000 +a=6378245 +rf=298.3 +towgs84=28,-121,-77,0,0,0,0'
run 9 '-76.94368333333334 17.932166666666667 100' '+proj=lcc +lat_1=18 +lat_0=18 +lon_0=-77 +k_0=1 +x_0=250000 +y_0=150000 +a=6378206.4 +rf=294.9789 +nadgrids=@null'
run 10 '16.5 47.5 100' '+proj=lcc +lat_0=44 +lat_1=48 +lat_2=46 +lon_0=19.5 +x_0=0 +y_0=0 +a=6378137 +rf=298.25722 +nadgrids=@null'
run 11 '16.84977194444444 50.20901155555556 100' '+proj=krovak +lat_0=49.5 +lon_0=24.83333333 +alpha=30.28813975 +k=0.9999 +x_0=0 +y_0=0 +a=6377397.155 +rf=299.15281 +nadgrids=@null'
# The check's fixed EOV to web Mercator pair (HD72 with its 7 parameters).
printf 'eov '
echo '588024.847 199516.352 100' | cs2cs -f '%.4f' +proj=somerc +lat_0=47.14439372222222 +lon_0=19.04857177777778 \
    +k_0=0.99993 +x_0=650000 +y_0=200000 +a=6378160 +rf=298.247167 \
    +towgs84=52.684,-71.194,-13.975,-0.312,-0.1063,-0.3729,1.0191 +no_defs \
    +to +proj=merc +a=6378137 +b=6378137 +nadgrids=@null +no_defs | awk '{ print $1, $2, $3 }'
