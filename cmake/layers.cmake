# The program's layers: one static library for each folder of src/, declared
# lowest first (src/CMakeLists.txt). Every layer shows its users only its own
# folder, through an include directory of its own in the build tree that holds
# nothing but a link to that folder. A layer is linked PRIVATE to the layers
# it names and to the layers those use in turn, so its sources see exactly
# those folders: an include of a layer above, or of one the table does not
# put below it, finds no file and fails the build.

set(HALVEX_LAYER_INCLUDE "${CMAKE_BINARY_DIR}/layers")
set_property(GLOBAL PROPERTY HALVEX_LAYERS "")

# halvex_layer_closure(OUT layer...): the layers named and those they use,
# down to base.
function(halvex_layer_closure out)
  set(closure)
  foreach(used IN LISTS ARGN)
    get_property(below TARGET halvex_${used} PROPERTY HALVEX_LAYER_CLOSURE)
    list(APPEND closure ${used} ${below})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# halvex_layer(NAME [USES layer...] [SOURCES file...]): the library
# halvex_NAME of the folder src/NAME. Without SOURCES it holds every .cpp of
# the folder. A layer may only use layers declared before it, so the order of
# the declarations is an order of the layers and no two layers use each other.
function(halvex_layer name)
  cmake_parse_arguments(arg "" "" "USES;SOURCES" ${ARGN})
  set(folder "${PROJECT_SOURCE_DIR}/src/${name}")
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "layer ${name}: no folder src/${name}")
  endif()
  set(sources ${arg_SOURCES})
  if(NOT sources)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  endif()
  foreach(used IN LISTS arg_USES)
    if(NOT TARGET halvex_${used})
      message(FATAL_ERROR "layer ${name} uses ${used}, which is not a layer declared below it")
    endif()
  endforeach()
  halvex_layer_closure(closure ${arg_USES})

  set(include_dir "${HALVEX_LAYER_INCLUDE}/${name}")
  file(MAKE_DIRECTORY "${include_dir}")
  file(CREATE_LINK "${folder}" "${include_dir}/${name}" SYMBOLIC)

  add_library(halvex_${name} STATIC ${sources})
  target_include_directories(halvex_${name} PUBLIC "${include_dir}")
  list(TRANSFORM closure PREPEND halvex_ OUTPUT_VARIABLE used_targets)
  target_link_libraries(halvex_${name} PRIVATE ${used_targets})
  set_target_properties(halvex_${name} PROPERTIES HALVEX_LAYER_CLOSURE "${closure}")
  set_property(GLOBAL APPEND PROPERTY HALVEX_LAYERS ${name})
endfunction()

# halvex_use_layers(TARGET layer...): links a program, test or tool PRIVATE
# to the layers it includes and to those they use.
function(halvex_use_layers target)
  halvex_layer_closure(closure ${ARGN})
  list(TRANSFORM closure PREPEND halvex_ OUTPUT_VARIABLE used_targets)
  target_link_libraries(${target} PRIVATE ${used_targets})
endfunction()
