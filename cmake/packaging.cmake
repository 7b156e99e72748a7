# `cpack` in a build folder makes pagehaul_VERSION_ARCH.deb, which
# `apt install ./pagehaul_*.deb` installs on Debian 12 with what it needs to run.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagehaul)
set(CPACK_PACKAGE_VENDOR "pagehaul")
set(CPACK_PACKAGE_CONTACT "pagehaul <pagehaul@pagehaul.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "web page downloader with a Chinese desktop interface")
set(CPACK_PACKAGE_DESCRIPTION
    "pagehaul (蓝莓枝网页下载器) downloads web pages with their pictures, texts and linked pages
so that they can be read offline: a Qt desktop program, pagehaul, and a command-line
program, pagehaul-cli, on the same engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://pagehaul.example/")
# The shared libraries the two programs link come from dpkg-shlibdeps; what
# they load at run time is named here: the X11 platform plugin and the web
# engine's helper process and resources, Qt's Chinese translations and the
# Chinese font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6gui6, libqt6webenginecore6-bin, libqt6webengine6-data, qt6-translations-l10n, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# Debian's place for the package's copyright statement.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
