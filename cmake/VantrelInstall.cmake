# The install is one program folder, the install prefix itself, which its user can write: the program
# makes "My Videos" beside its own file. The program sits at the top of the folder; its desktop entry,
# metainfo and icons lie under share/; `register` adds the entry and icons to the user's menu and icon
# theme, `uninstall` takes all of it back. The CPack TGZ is the same folder.
#
#   cmake --install build --prefix ~/.local/opt/vantrel     # installs and registers
#   cmake --install build --prefix DIR --component Program  # the folder alone (run DIR/register later)
#
# With VANTREL_SYSTEM_INSTALL the program goes into bin/ of the prefix and the same files into its share/,
# for every user (the Debian package installs into /usr); no register, no uninstall: the package manager
# puts the entry into the menu and takes it all back. The program, whose folder its users cannot write,
# saves into each user's Videos folder then (jobs/SaveFolders.h).
if(VANTREL_CORE_ONLY)
    return()
endif()

# The day 1.2.1.0 was made; with a new project version comes a new date.
set(VANTREL_RELEASE_DATE "2026-12-16")
set(VANTREL_INSTALLED_FILES "")
set(install_staging "${PROJECT_BINARY_DIR}/install")
set(resources "${PROJECT_SOURCE_DIR}/resources")

# Installs `source` as `destination` (relative to the program folder) and notes it for the uninstall.
function(vantrel_install kind source destination)
    get_filename_component(dir "${destination}" DIRECTORY)
    get_filename_component(name "${destination}" NAME)
    if(dir STREQUAL "")
        set(dir ".")
    endif()
    install(${kind} "${source}" DESTINATION "${dir}" RENAME "${name}" COMPONENT Program)
    set(VANTREL_INSTALLED_FILES "${VANTREL_INSTALLED_FILES}${destination}\n" PARENT_SCOPE)
endfunction()

if(VANTREL_SYSTEM_INSTALL)
    install(TARGETS vantrel RUNTIME DESTINATION bin COMPONENT Program)
else()
    install(TARGETS vantrel RUNTIME DESTINATION . COMPONENT Program)
    set(VANTREL_INSTALLED_FILES "vantrel\n")
endif()

configure_file("${resources}/${VANTREL_APP_ID}.desktop.in" "${install_staging}/${VANTREL_APP_ID}.desktop" @ONLY)
vantrel_install(FILES "${install_staging}/${VANTREL_APP_ID}.desktop" "share/applications/${VANTREL_APP_ID}.desktop")
configure_file("${resources}/${VANTREL_APP_ID}.metainfo.xml.in" "${install_staging}/${VANTREL_APP_ID}.metainfo.xml"
               @ONLY)
vantrel_install(FILES "${install_staging}/${VANTREL_APP_ID}.metainfo.xml"
                "share/metainfo/${VANTREL_APP_ID}.metainfo.xml")
foreach(pixels 48 128 256)
    vantrel_install(FILES "${resources}/icons/vantrel-${pixels}.png"
                    "share/icons/hicolor/${pixels}x${pixels}/apps/${VANTREL_APP_ID}.png")
endforeach()
vantrel_install(FILES "${resources}/icons/vantrel.svg" "share/icons/hicolor/scalable/apps/${VANTREL_APP_ID}.svg")
if(VANTREL_SYSTEM_INSTALL)
    return()
endif()
configure_file("${resources}/desktop/register.in" "${install_staging}/register" @ONLY)
vantrel_install(PROGRAMS "${install_staging}/register" "register")
# Last, so that it lists every file above and itself.
set(VANTREL_INSTALLED_FILES "${VANTREL_INSTALLED_FILES}uninstall")
configure_file("${resources}/desktop/uninstall.in" "${install_staging}/uninstall" @ONLY)
install(PROGRAMS "${install_staging}/uninstall" DESTINATION . COMPONENT Program)

# Registration only where the files are really going: not into a staging DESTDIR, not for CPack (which
# installs the Program component alone).
install(CODE [[
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
        message(STATUS "Staged install into DESTDIR: run register in the program folder once it is in place")
    else()
        execute_process(COMMAND "${CMAKE_INSTALL_PREFIX}/register" RESULT_VARIABLE registered)
        if(NOT registered EQUAL 0)
            message(FATAL_ERROR "Could not register the program in the user's menu")
        endif()
    endif()
]] COMPONENT Menu)

# The portable archive: the program folder, to be unpacked anywhere its user can write, then registered.
set(CPACK_GENERATOR "TGZ")
set(CPACK_PACKAGE_NAME "vantrel")
set(CPACK_PACKAGE_VENDOR "Vantrel Soft")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Download videos by dropping their links on the logo")
set(CPACK_PACKAGE_FILE_NAME "vantrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Program;/")
include(CPack)
