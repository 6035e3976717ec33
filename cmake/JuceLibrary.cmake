# JUCE's modules are compiled once per configuration into a static library that
# the engine, the UI, the plug-in, the tests and the benchmarks all share.
# juce_add_plugin's shared-code target links no module of its own, so the
# module code is never compiled twice into one binary.

set(QUILLOMATIC_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_dsp)

set(QUILLOMATIC_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    # JUCE 8 has no splash screen, and its modules warn of the flag that turned it off.
    $<$<VERSION_LESS:${JUCE_VERSION},8>:JUCE_DISPLAY_SPLASH_SCREEN=0>
    JUCE_REPORT_APP_USAGE=0
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Debug builds are the sanitizer builds: assertions go to the logger there,
    # where the tests turn them into failures.
    $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

find_library(QUILLOMATIC_FFTW3F fftw3f REQUIRED)

# Debian's JUCE compiles none of its bundled image and compression libraries. On
# Linux its package brings the system's; the Windows build links the static
# MinGW builds of scripts/build-mingw-deps.sh (and zlib from Debian's MinGW package).
if(WIN32)
    find_path(QUILLOMATIC_FFTW3_INCLUDE_DIR fftw3.h REQUIRED)
    find_path(QUILLOMATIC_PNG_INCLUDE_DIR png.h REQUIRED)
    find_path(QUILLOMATIC_JPEG_INCLUDE_DIR jpeglib.h REQUIRED)
    find_path(QUILLOMATIC_ZLIB_INCLUDE_DIR zlib.h REQUIRED)
    find_library(QUILLOMATIC_PNG png16 REQUIRED)
    find_library(QUILLOMATIC_JPEG jpeg REQUIRED)
    find_library(QUILLOMATIC_ZLIB z REQUIRED)
    add_library(quillomatic_mingw_libraries INTERFACE)
    target_include_directories(quillomatic_mingw_libraries SYSTEM INTERFACE
        ${QUILLOMATIC_FFTW3_INCLUDE_DIR} ${QUILLOMATIC_PNG_INCLUDE_DIR}
        ${QUILLOMATIC_JPEG_INCLUDE_DIR} ${QUILLOMATIC_ZLIB_INCLUDE_DIR})
    target_link_libraries(quillomatic_mingw_libraries INTERFACE
        ${QUILLOMATIC_PNG} ${QUILLOMATIC_JPEG} ${QUILLOMATIC_ZLIB})
endif()

# quillomatic_add_juce_library(<target> [DEFINITIONS defs...])
function(quillomatic_add_juce_library target)
    cmake_parse_arguments(ARG "" "" "DEFINITIONS" ${ARGN})

    add_library(${target} STATIC)
    target_link_libraries(${target}
        PRIVATE ${QUILLOMATIC_JUCE_MODULES}
        PUBLIC ${QUILLOMATIC_FFTW3F})
    # Debian's JUCE takes libpng and libjpeg from the system through this target;
    # JUCE's own releases compile their bundled copies and have no such target.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${target} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    elseif(WIN32)
        target_link_libraries(${target} PUBLIC quillomatic_mingw_libraries)
    endif()
    target_compile_definitions(${target} PUBLIC ${QUILLOMATIC_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})

    # Re-export the modules' include paths and flags without their sources; the
    # private link already hands their system libraries on, link-only.
    target_include_directories(${target} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()

# Our own code builds without warnings under JUCE's recommended flags, plus
# -Wfloat-equal, which JUCE 8's set adds: an exact float comparison says so.
function(quillomatic_warnings target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
    target_compile_options(${target} PRIVATE -Werror -Wfloat-equal)
endfunction()
