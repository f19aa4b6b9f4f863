# 64-bit Windows with Debian's MinGW-w64, POSIX-thread variant (std::thread and
# std::mutex need it). Used by every CMake build of scripts/windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VE_MINGW_TRIPLET}-windres)
# Named here because CMake cannot always derive the prefix from a "-posix" compiler name.
set(CMAKE_AR ${VE_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VE_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Headers, libraries and packages only from MinGW's tree and from the prefixes given in
# CMAKE_PREFIX_PATH (the cached dependencies); never the host's Linux ones.
set(CMAKE_FIND_ROOT_PATH /usr/${VE_MINGW_TRIPLET})
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config likewise: the .pc files of MinGW and of those prefixes, not /usr/lib's.
set(_ve_pc_dirs "/usr/${VE_MINGW_TRIPLET}/lib/pkgconfig")
foreach(_ve_prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND _ve_pc_dirs "${_ve_prefix}/lib/pkgconfig")
endforeach()
list(JOIN _ve_pc_dirs ":" _ve_pc_dirs)
set(ENV{PKG_CONFIG_LIBDIR} "${_ve_pc_dirs}")
unset(ENV{PKG_CONFIG_PATH})
