# The Windows program and its tests, cross-built with cmake/mingw-w64.cmake.
# The product's sources are the same as on Linux; the platform layer's
# *_windows.cpp files replace the *_posix.cpp ones, and where a Linux
# source talks to a library that Windows replaces by its own API (libcrypto
# by BCrypt, libcurl by WinHTTP), the Windows file stands in for it.
set(MORVA_POSIX_ONLY_SOURCES
    crypto/aes.cpp crypto/hmac.cpp crypto/library_error.cpp crypto/sha256.cpp
    httpclient/curl_library.cpp httpclient/curl_transport.cpp httpclient/transfer.cpp)

# windows.h without its old socket header (winsock2.h is included where
# sockets are used) and without the min and max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

enable_language(RC)
add_subdirectory(src)
# The program carries its version information and application manifest
# (src/morvactl.rc.in), and no debug sections: the static runtimes bring
# theirs, nearly half the file.
set(MORVA_MANIFEST ${CMAKE_BINARY_DIR}/src/morvactl.manifest)
configure_file(src/morvactl.manifest.in ${MORVA_MANIFEST} @ONLY)
configure_file(src/morvactl.rc.in ${CMAKE_BINARY_DIR}/src/morvactl.rc @ONLY)
target_sources(morvactl PRIVATE ${CMAKE_BINARY_DIR}/src/morvactl.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/src/morvactl.rc PROPERTIES OBJECT_DEPENDS
                                                                           ${MORVA_MANIFEST})
target_link_options(morvactl PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
# The system libraries behind the Windows files of each module.
target_link_libraries(morva_platform PUBLIC shell32)
target_link_libraries(morva_httpclient PUBLIC winhttp)
target_link_libraries(morva_docker PUBLIC ws2_32)

# Test programs run under Wine, in a Wine prefix of the build tree's own.
find_program(MORVA_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(MORVA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
                                    ${MORVA_WINE})
endif()

if(MORVA_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
  morva_unit_tests_target()
endif()
