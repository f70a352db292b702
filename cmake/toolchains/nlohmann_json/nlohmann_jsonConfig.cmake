# The header-only JSON library for a cross build: the build machine's headers,
# reached through a folder of the build tree that holds only them.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_pelagon_json_include ${CMAKE_BINARY_DIR}/cross-include)
  file(MAKE_DIRECTORY ${_pelagon_json_include})
  if(NOT EXISTS ${_pelagon_json_include}/nlohmann/json.hpp)
    file(CREATE_LINK /usr/include/nlohmann ${_pelagon_json_include}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_pelagon_json_include})
  unset(_pelagon_json_include)
endif()
