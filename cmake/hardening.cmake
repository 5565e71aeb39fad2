# Release builds on Linux take the flags Debian builds its packages with (dpkg-buildflags, all
# hardening features: fortified libc calls, stack protector, read-only relocations bound at
# start, -z relro -z now), so that what `make package` ships is hardened as a distribution's
# own package is. The mingw build gets the PE equivalents its linker has: address-space layout
# randomisation with high entropy and a non-executable stack and heap.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
    find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
    if(NOT DPKG_BUILDFLAGS_EXECUTABLE)
        message(STATUS "dpkg-buildflags not found: release build without hardening flags")
        return()
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
                        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # The build type's -O2 and the stripping of the package decide these.
        list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?)$")
        if(kind STREQUAL "LDFLAGS")
            add_link_options(${flags})
        else()
            add_compile_options(${flags})
        endif()
    endforeach()
elseif(MINGW)
    add_link_options(-Wl,--dynamicbase,--nxcompat,--high-entropy-va)
endif()
