# Sanitizers apply to every target, JUCE included, so that instrumented and
# uninstrumented code never meet inside one process.
if(QUILLOMATIC_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(QUILLOMATIC_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT QUILLOMATIC_SANITIZER STREQUAL "")
    message(FATAL_ERROR "QUILLOMATIC_SANITIZER must be empty, 'address' or 'thread'")
endif()

if(QUILLOMATIC_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLOMATIC_FUZZ needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # JUCE's assertions reach the logger in this optimised build too, where the
    # fuzz targets treat them as findings.
    add_compile_definitions(JUCE_LOG_ASSERTIONS=1)
endif()

# The sanitizer builds are Debug builds: JUCE's assertions and leak detector are
# live there, and -O1 keeps the instrumented tests quick.
set(CMAKE_CXX_FLAGS_DEBUG "-g -O1" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_DEBUG "-g -O1" CACHE STRING "" FORCE)
