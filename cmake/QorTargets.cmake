# The 64-bit edition's executables export dlopen and dlmopen, so that the libraries' loads reach
# its guard (platform/linux/load_guard.cpp) before the C library's own.
function(qor_guard_library_loads target)
  set(list ${PROJECT_SOURCE_DIR}/platform/linux/load_guard.list)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${list}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
endfunction()

# Settings shared by every target of the project.
function(qor_target_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QOR_TEST_HOOKS)
    target_compile_definitions(${target} PRIVATE QOR_TEST_HOOKS=1)
  endif()
endfunction()

if(QOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The folders below `folder` in cmake/layers.txt, into `out`.
function(qor_layers_below folder out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt rows REGEX "^${folder}:")
  string(REGEX REPLACE "^${folder}:[ ]*" "" below "${rows}")
  separate_arguments(below)
  set(${out} ${below} PARENT_SCOPE)
endfunction()

# One static library per source folder, qor_<folder>, from every .cpp directly inside it,
# linking the libraries of the layers below it and nothing else of the project.
function(qor_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  qor_layers_below(${folder} below)
  foreach(layer ${below})
    target_link_libraries(${name} PUBLIC qor_${layer})
  endforeach()
  qor_target_settings(${name})
endfunction()
