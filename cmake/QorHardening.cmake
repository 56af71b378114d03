# The hardening Debian's packages carry (QOR_HARDENING, on in the release preset): fortified
# library calls, a stack protector, stack clash and control-flow protection, position-independent
# executables and full RELRO. A packager's own flags (CXXFLAGS, CPPFLAGS, LDFLAGS) come first; a
# _FORTIFY_SOURCE level they or the compiler already set is left as it is.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported()

add_compile_options(-fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "QOR_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()

set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("#include <cstdio>
#ifdef _FORTIFY_SOURCE
#error already set
#endif
int main() { return 0; }" QOR_FORTIFY_UNSET)
unset(CMAKE_REQUIRED_FLAGS)
if(QOR_FORTIFY_UNSET)
  # Level 3 (sizes known only at run time) from GCC 12 and Clang 12; 2 before them.
  set(level 2)
  if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
     AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    set(level 3)
  endif()
  # Fortification needs an optimised build: a Debug build would only warn.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=${level}>)
endif()

add_link_options(-Wl,-z,relro,-z,now)
