# The desktop identity and the Debian package. Included from the top level (CPack reads its
# settings from that scope), before app/ so the application can use ZERDAN_APP_ID too.

# The name the desktop knows the application by: the launcher, the AppStream component and the
# window's desktop file name all carry it.
set(ZERDAN_APP_ID "org.zerdan.Zerdan")
set(ZERDAN_HOMEPAGE "https://zerdan.example.org/" CACHE STRING "Home page named by the package and the metainfo")
set(ZERDAN_MAINTAINER "Zerdan maintainers <zerdan@example.org>" CACHE STRING
    "Maintainer named by the Debian package")
# The screenshot a software centre shows; AppStream takes web addresses only.
set(ZERDAN_SCREENSHOT_URL "${ZERDAN_HOMEPAGE}screenshots/main-window.png")

# The date of this version, in the changelog, the metainfo and the manual page. Fixed here rather
# than taken from the clock, so that two builds of one version give the same files.
set(ZERDAN_RELEASE_DATE "2026-12-15")
string(SUBSTRING "${ZERDAN_RELEASE_DATE}" 0 4 ZERDAN_RELEASE_YEAR)
execute_process(COMMAND date -u -R -d "${ZERDAN_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE ZERDAN_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

# Installed directories get these whatever the umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Values reach CPackConfig.cmake escaped, quotes in the description included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "zerdan")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Zerdan authors")
set(CPACK_PACKAGE_CONTACT "${ZERDAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scientific calculator with typed formulas")
set(CPACK_PACKAGE_DESCRIPTION
"Zerdan 3.0 is a single-window scientific calculator: a display above a keypad
of 56 keys with 36 operations, among them powers and roots, logarithms,
factorial, rounding, range sums, trigonometric and hyperbolic functions.
The key \"pars\" evaluates a whole typed expression with operator precedence,
parentheses, constants and 18 functions; the key \"Excel\" has LibreOffice Calc
evaluate an expression when it is installed. Numbers are computed in 80-bit
extended precision and shown with up to 15 significant digits.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "math")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZERDAN_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries come from the binary; the window-system plugins Qt loads at run time do not show
# there, and without them no window opens. Qt's own texts (context menus, dialog buttons) come in
# the user's language only from the translations package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
# Only the spreadsheet key needs an office.
# The Wayland platform plugin lets the window run natively under a Wayland session; without it
# Qt goes through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc | libreoffice-calc-nogui, qt6-wayland")

set(CPACK_SOURCE_GENERATOR "TXZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/" "/\\\\.cache/" "\\\\.swp$")

include(CPack)
