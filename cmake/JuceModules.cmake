# Copies Debian's JUCE modules into the build tree, applies the project's patches to the copy
# (never to /usr/share) and compiles the six modules into one static library.

set (JUCE_SYSTEM_MODULES /usr/share/juce/modules CACHE PATH "JUCE modules to build against")
set (CORVANE_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra)
set (juce_copy "${CMAKE_BINARY_DIR}/juce/modules")

file (GLOB corvane_juce_patches "${CMAKE_SOURCE_DIR}/patches/*.patch")
set (patch_stamp "")
foreach (patch IN LISTS corvane_juce_patches)
    file (SHA256 "${patch}" patch_hash)
    string (APPEND patch_stamp "${patch_hash}\n")
endforeach()
set (applied_stamp "")
if (EXISTS "${juce_copy}/.patched")
    file (READ "${juce_copy}/.patched" applied_stamp)
endif()
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvane_juce_patches})

if (NOT applied_stamp STREQUAL patch_stamp)
    file (REMOVE_RECURSE "${juce_copy}")
    foreach (module IN LISTS CORVANE_JUCE_MODULES)
        file (COPY "${JUCE_SYSTEM_MODULES}/${module}" DESTINATION "${juce_copy}")
    endforeach()
    foreach (patch IN LISTS corvane_juce_patches)
        execute_process (COMMAND patch -p1 --quiet -i "${patch}"
                         WORKING_DIRECTORY "${juce_copy}" RESULT_VARIABLE result)
        if (NOT result EQUAL 0)
            message (FATAL_ERROR "Could not apply ${patch} to the JUCE modules")
        endif()
    endforeach()
    file (WRITE "${juce_copy}/.patched" "${patch_stamp}")
endif()

set (juce_sources)
foreach (module IN LISTS CORVANE_JUCE_MODULES)
    list (APPEND juce_sources "${juce_copy}/${module}/${module}.cpp")
endforeach()

add_library (juce_modules STATIC ${juce_sources})
target_include_directories (juce_modules SYSTEM PUBLIC
    "${juce_copy}"
    "${CORVANE_THIRDPARTY_PREFIX}/include")

set (juce_module_flags)
foreach (module IN LISTS CORVANE_JUCE_MODULES)
    list (APPEND juce_module_flags JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

target_compile_definitions (juce_modules PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_DIRECTWRITE=0
    ${juce_module_flags})
target_compile_options (juce_modules PRIVATE -w)

target_link_libraries (juce_modules PUBLIC
    "${CORVANE_THIRDPARTY_PREFIX}/lib/libpng16.a"
    "${CORVANE_THIRDPARTY_PREFIX}/lib/libjpeg.a"
    "/usr/${CORVANE_TRIPLE}/lib/libz.a"
    winmm ole32 oleaut32 imm32 comctl32 comdlg32 shlwapi rpcrt4 version wininet ws2_32 wsock32
    uuid dxgi gdi32 user32 shell32 advapi32)
