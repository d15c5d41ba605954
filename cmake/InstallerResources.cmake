# The installer's Windows resources: the manifest (administrator rights, supported Windows
# versions, DPI awareness, Common Controls 6), the icon and the version information, the last
# two taken from the payload's metadata whenever the payload changes.
#
# In the folder of the payload, scripts/build leaves output-name.txt (the installer's file name,
# for OriginalFilename) and icon.ico (the maker's icon, or empty: the logo is rendered).
function (corvane_installer_resources zip outdir)
    get_filename_component (inputs "${zip}" DIRECTORY)
    set (manifest "${CMAKE_SOURCE_DIR}/resources/Corvane.manifest")
    foreach (input IN ITEMS output-name.txt icon.ico)
        if (NOT EXISTS "${inputs}/${input}")
            file (WRITE "${inputs}/${input}" "")
        endif()
    endforeach()
    find_package (Python3 REQUIRED COMPONENTS Interpreter)
    add_custom_command (OUTPUT "${outdir}/Installer.rc" "${outdir}/Installer.ico"
        COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/installer_resources.py"
                "${zip}" "${inputs}/output-name.txt" "${inputs}/icon.ico" "${manifest}" "${outdir}"
        DEPENDS "${zip}" "${inputs}/output-name.txt" "${inputs}/icon.ico" "${manifest}"
                "${CMAKE_SOURCE_DIR}/tools/installer_resources.py" "${CMAKE_SOURCE_DIR}/tools/pack_payload.py"
                "${CMAKE_SOURCE_DIR}/resources/NeutralInstaller.ico"
        COMMENT "Writing the installer's resources"
        VERBATIM)
    set_source_files_properties ("${outdir}/Installer.rc" PROPERTIES
        GENERATED TRUE OBJECT_DEPENDS "${outdir}/Installer.ico;${manifest}")
endfunction()
