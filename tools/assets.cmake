# Build-time inputs of the configuration: the shared build settings, the pages' policy, the default window
# icon and the asset table generated from the page's build output (DIST_DIR). Sets TW_GENERATED_SOURCES.

get_filename_component(TW_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(TW_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${TW_GENERATED_DIR}")

# Build settings, shared with the page's build (vite.config.ts reads the same file).
# Tests that talk to the local service stand-in build into a folder of their own with another file.
set(TW_SETTINGS_FILE "${TW_ROOT}/config/build-settings.json" CACHE FILEPATH "The build settings file")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TW_SETTINGS_FILE}")
file(READ "${TW_SETTINGS_FILE}" _tw_settings)
foreach(_key identifier serviceEndpoint updatePubkey googleClientId desktopPlatformId)
  string(JSON _value ERROR_VARIABLE _err GET "${_tw_settings}" ${_key})
  if(_err)
    message(FATAL_ERROR "config/build-settings.json: ${_key}: ${_err}")
  endif()
  string(REPLACE "\\" "\\\\" _value "${_value}")
  string(REPLACE "\"" "\\\"" _value "${_value}")
  set(TW_SETTING_${_key} "${_value}")
endforeach()
if(NOT TW_SETTING_identifier MATCHES "^[a-z][a-z0-9-]*\\.[a-z][a-z0-9-]*\\.[a-z][a-z0-9-]*$")
  message(FATAL_ERROR "config/build-settings.json: identifier must be a reverse-domain name of three labels")
endif()
# Plain http only for a service on the loopback address (the tests' stand-in).
if(NOT TW_SETTING_serviceEndpoint MATCHES "^https://[^/]+$" AND NOT TW_SETTING_serviceEndpoint MATCHES "^http://127\\.0\\.0\\.1:[0-9]+$")
  message(FATAL_ERROR "config/build-settings.json: serviceEndpoint must be an https origin without a path")
endif()
file(CONFIGURE OUTPUT "${TW_GENERATED_DIR}/tw_build_settings.cpp" CONTENT [[
// Generated from config/build-settings.json. Do not edit.
#include "config/app_config.hpp"

namespace tw::config {
std::string_view app_identifier() { return "@TW_SETTING_identifier@"; }
std::string_view service_endpoint() { return "@TW_SETTING_serviceEndpoint@"; }
std::string_view update_pubkey() { return "@TW_SETTING_updatePubkey@"; }
std::string_view google_client_id() { return "@TW_SETTING_googleClientId@"; }
std::string_view desktop_platform_id() { return "@TW_SETTING_desktopPlatformId@"; }
}  // namespace tw::config
]] @ONLY)

# The pages' content security policy: a list of directives, each its name followed by its sources (the
# browser tests read the same file). Sources are plain words: no quotation mark, backslash or blank.
set(TW_POLICY_FILE "${TW_ROOT}/config/content-security-policy.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TW_POLICY_FILE}")
file(READ "${TW_POLICY_FILE}" _tw_policy)
string(JSON _tw_count ERROR_VARIABLE _err LENGTH "${_tw_policy}")
if(_err OR _tw_count EQUAL 0)
  message(FATAL_ERROR "config/content-security-policy.json: a list of directives is expected: ${_err}")
endif()
set(_tw_directives "")
math(EXPR _tw_last "${_tw_count} - 1")
foreach(_i RANGE ${_tw_last})
  string(JSON _tw_words ERROR_VARIABLE _err LENGTH "${_tw_policy}" ${_i})
  if(_err OR _tw_words LESS 1)
    message(FATAL_ERROR "config/content-security-policy.json: directive ${_i} is not a list of words")
  endif()
  math(EXPR _tw_words_last "${_tw_words} - 1")
  set(_tw_line "")
  foreach(_j RANGE ${_tw_words_last})
    string(JSON _tw_word ERROR_VARIABLE _err GET "${_tw_policy}" ${_i} ${_j})
    if(_err OR _tw_word STREQUAL "" OR _tw_word MATCHES "[\" \t\\\\]")
      message(FATAL_ERROR "config/content-security-policy.json: directive ${_i}, word ${_j} is not a plain word")
    endif()
    string(APPEND _tw_line "\"${_tw_word}\", ")
  endforeach()
  string(APPEND _tw_directives "      {${_tw_line}},\n")
endforeach()
file(CONFIGURE OUTPUT "${TW_GENERATED_DIR}/tw_policy.cpp" CONTENT [[
// Generated from config/content-security-policy.json. Do not edit.
#include "config/app_config.hpp"

namespace tw::config {
const std::vector<std::vector<std::string_view>>& policy_directives() {
  static const std::vector<std::vector<std::string_view>> directives = {
@_tw_directives@  };
  return directives;
}
}  // namespace tw::config
]] @ONLY)

# The default window icon: 48 x 48 RGBA bytes.
set(TW_ICON_FILE "${TW_ROOT}/icons/icon-48.rgba")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TW_ICON_FILE}")
file(READ "${TW_ICON_FILE}" _tw_icon HEX)
string(LENGTH "${_tw_icon}" _tw_icon_len)
if(NOT _tw_icon_len EQUAL 18432)
  message(FATAL_ERROR "icons/icon-48.rgba must hold 48 x 48 RGBA bytes (9216)")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _tw_icon "${_tw_icon}")
file(CONFIGURE OUTPUT "${TW_GENERATED_DIR}/tw_window_icon.cpp" CONTENT [[
// Generated from icons/icon-48.rgba. Do not edit.
#include "config/context.hpp"

namespace tw::config {
namespace {
const std::uint8_t kIcon[48 * 48 * 4] = {@_tw_icon@};
}  // namespace
WindowIcon default_window_icon() { return WindowIcon{48, 48, kIcon}; }
}  // namespace tw::config
]] @ONLY)

# The asset table, regenerated whenever a file of the page's build output changes or appears.
find_program(TW_NODE node REQUIRED)
file(GLOB_RECURSE TW_DIST_FILES CONFIGURE_DEPENDS "${DIST_DIR}/*")
add_custom_command(
  OUTPUT "${TW_GENERATED_DIR}/tw_assets.cpp"
  COMMAND "${TW_NODE}" "${TW_ROOT}/tools/embed-assets.mjs" "${DIST_DIR}" "${TW_GENERATED_DIR}/tw_assets.cpp"
  DEPENDS "${TW_ROOT}/tools/embed-assets.mjs" ${TW_DIST_FILES}
  COMMENT "Embedding the page's build output from ${DIST_DIR}"
  VERBATIM)

set(TW_GENERATED_SOURCES
  "${TW_GENERATED_DIR}/tw_build_settings.cpp"
  "${TW_GENERATED_DIR}/tw_policy.cpp"
  "${TW_GENERATED_DIR}/tw_window_icon.cpp"
  "${TW_GENERATED_DIR}/tw_assets.cpp")

# Where the embedded files came from, for the tests that compare each entry with its file.
file(CONFIGURE OUTPUT "${TW_GENERATED_DIR}/tw_dist_dir.hpp" CONTENT [[
// Generated by tools/assets.cmake. Do not edit.
#pragma once
#define TW_DIST_DIR "@DIST_DIR@"
]] @ONLY)
