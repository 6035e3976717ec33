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
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # Debug builds are the sanitizer builds: assertions go to the logger there,
    # where the tests turn them into failures.
    $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

find_library(QUILLOMATIC_FFTW3F fftw3f REQUIRED)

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
