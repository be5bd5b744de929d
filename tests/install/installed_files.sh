# The files that installing Tonkelo puts under its prefix, one a line,
# relative to the prefix. Source it; needs $id, the application id.
# shellcheck shell=bash
icon_sizes=(48 64 128 256)
installed_files() {
    echo bin/tonkelo
    echo "share/applications/$id.desktop"
    for n in "${icon_sizes[@]}"; do echo "share/icons/hicolor/${n}x$n/apps/$id.png"; done
    echo "share/icons/hicolor/scalable/apps/$id.svg"
    echo share/man/man1/tonkelo.1.gz
    echo "share/metainfo/$id.metainfo.xml"
}
