# The layers of the tree are held by the compiler: a library puts only its own module on the
# include path of those that link it, so a file sees the modules its library links and no others,
# and an include of a module above fails to compile. The project's root is on nobody's path.
#
# tarvel_module_library(TARGET MODULE [HEADERS header...])
#   Exports the include root of MODULE (a folder of the source tree) from the library TARGET.
#   The root is a folder in the build tree holding one link named after the module, so that
#   "link/serial_port.h" reads the same in every file. With HEADERS the root holds only links to
#   those headers of the module: a library that offers a part of a module (and its users) sees that
#   part only. MODULE may be a folder inside a module's folder ("sim/model"): its root then holds
#   that folder alone, under its path, so its users see "sim/model/..." and nothing else of "sim".
function(tarvel_module_library target module)
  cmake_parse_arguments(arg "" "" "HEADERS" ${ARGN})
  set(source ${PROJECT_SOURCE_DIR}/${module})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "tarvel_module_library(${target}): no module folder ${source}")
  endif()
  if(arg_HEADERS)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${module})
    foreach(header IN LISTS arg_HEADERS)
      if(NOT EXISTS ${source}/${header})
        message(FATAL_ERROR "tarvel_module_library(${target}): no header ${module}/${header}")
      endif()
      file(CREATE_LINK ${source}/${header} ${root}/${module}/${header} SYMBOLIC)
    endforeach()
  else()
    string(REPLACE "/" "_" root_name ${module})
    set(root ${CMAKE_BINARY_DIR}/include-roots/${root_name})
    get_filename_component(parent ${root}/${module} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${module} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
