# Run by CPack while it stages the package: Debian's copyright file and
# changelog, which a plain `cmake --install` leaves out. file(INSTALL) puts
# them under the staging DESTDIR that CPack sets.
file(INSTALL ${CPACK_TONKELO_DEBIAN_DOCS}
    DESTINATION ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_TONKELO_DEBIAN_DOCDIR}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
