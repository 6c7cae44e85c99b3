# The vendor a program is built for: vendors/<name>/vendor.ini, read and
# checked when the build is configured, and the one source that carries it
# into the program. The layers never see it, so another vendor relinks the
# program and compiles nothing else.

# Reads DIR/vendor.ini (one key=value a line, "#" starts a comment line) into
# the caller's KESTRUM_VENDOR_NAME, _ID, _PASSWORD, _STORE, _FILES1, _FILES2
# and _VERSION, and derives _PRODUCT_VERSION (the first three numbers, all
# that Windows Installer compares), _FILE_NAME (the name without blanks) and
# _UPGRADE_CODE (one per vendor id, so a newer package replaces an older one).
# A missing, malformed or over-long field stops the build with the file, the
# key and the reason.
function(kestrum_read_vendor dir)
  get_filename_component(dir "${dir}" ABSOLUTE)
  set(file "${dir}/vendor.ini")
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "Vendor configuration ${file}: no such file (a vendor directory holds vendor.ini)")
  endif()
  file(READ "${file}" content)
  string(REPLACE "\r" "" content "${content}")
  # Comment lines become empty lines, so that line numbers stay right.
  string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" content "${content}")
  # A ";" in a value would split it: CMake keeps lists as ";"-joined text.
  if(content MATCHES ";")
    message(FATAL_ERROR "Vendor configuration ${file}: \";\" is not allowed in vendor.ini")
  endif()
  string(REPLACE "\n" ";" lines "${content}")

  set(keys name id password store files1 files2 version)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([^=]*)=(.*)$")
      message(FATAL_ERROR "Vendor configuration ${file}, line ${number}: \"${line}\" is not key=value")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" key)
    string(STRIP "${CMAKE_MATCH_2}" value)
    list(FIND keys "${key}" known)
    if(known LESS 0)
      message(FATAL_ERROR
        "Vendor configuration ${file}, line ${number}: unknown key \"${key}\" (keys: name, id, password, "
        "store, files1, files2, version)")
    endif()
    if(DEFINED value_${key})
      message(FATAL_ERROR "Vendor configuration ${file}, line ${number}: \"${key}\" is given twice")
    endif()
    set(value_${key} "${value}")
  endforeach()

  foreach(key IN LISTS keys)
    if(NOT DEFINED value_${key})
      message(FATAL_ERROR "Vendor configuration ${file}: \"${key}\" is missing")
    endif()
    if(value_${key} STREQUAL "")
      message(FATAL_ERROR "Vendor configuration ${file}: \"${key}\" is empty")
    endif()
    string(LENGTH "${value_${key}}" length_${key})
  endforeach()

  # The name is the window title's, the folder's under Program Files and the
  # shortcut's: printable ASCII that a Windows file name can hold.
  if(length_name GREATER 34)
    message(FATAL_ERROR
      "Vendor configuration ${file}: \"name\" is ${length_name} bytes long, at most 34 fit its field")
  endif()
  if(NOT value_name MATCHES "^[ -~]+$" OR value_name MATCHES "[\\/:*?\"<>|]" OR value_name MATCHES "\\.$")
    message(FATAL_ERROR
      "Vendor configuration ${file}: \"name\" must be printable ASCII without \\ / : * ? \" < > | "
      "and must not end with a dot")
  endif()
  # Id and password go into request bodies as they stand, unescaped.
  if(NOT length_id EQUAL 6)
    message(FATAL_ERROR
      "Vendor configuration ${file}: \"id\" is ${length_id} characters long, its field holds exactly 6")
  endif()
  if(NOT value_id MATCHES "^[A-Za-z0-9_-]+$")
    message(FATAL_ERROR "Vendor configuration ${file}: \"id\" may hold only letters, digits, - and _")
  endif()
  if(length_password GREATER 8)
    message(FATAL_ERROR
      "Vendor configuration ${file}: \"password\" is ${length_password} bytes long, at most 8 fit its field")
  endif()
  if(NOT value_password MATCHES "^[A-Za-z0-9._~-]+$")
    message(FATAL_ERROR "Vendor configuration ${file}: \"password\" may hold only letters, digits, . _ ~ and -")
  endif()

  set(host "[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?")
  if(NOT value_store MATCHES "^${host}$" OR length_store GREATER 255)
    message(FATAL_ERROR "Vendor configuration ${file}: \"store\" must be a host name")
  endif()
  foreach(key files1 files2)
    set(port 1)
    if(value_${key} MATCHES "^${host}:([0-9]+)$")
      set(port "${CMAKE_MATCH_2}")
    endif()
    string(LENGTH "${port}" port_digits)
    if(NOT value_${key} MATCHES "^${host}(:[0-9]+)?$" OR length_${key} GREATER 255 OR port_digits GREATER 5
       OR port LESS 1 OR port GREATER 65535)
      message(FATAL_ERROR
        "Vendor configuration ${file}: \"${key}\" must be host[:port] with a port from 1 to 65535")
    endif()
  endforeach()

  # Windows Installer reads major.minor.build with limits 255, 255 and 65535.
  set(number_format "(0|[1-9][0-9]*)")
  if(NOT value_version MATCHES "^${number_format}\\.${number_format}\\.${number_format}\\.${number_format}$")
    message(FATAL_ERROR
      "Vendor configuration ${file}: \"version\" must be four numbers such as 2.0.2.9, without leading zeros")
  endif()
  set(parts "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
  set(limits 255 255 65535 65535)
  foreach(index RANGE 3)
    list(GET parts ${index} part)
    list(GET limits ${index} limit)
    string(LENGTH "${part}" digits)
    if(digits GREATER 5 OR part GREATER limit)
      message(FATAL_ERROR
        "Vendor configuration ${file}: \"version\" ${value_version}: the numbers may be at most 255, 255, "
        "65535 and 65535")
    endif()
  endforeach()
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 build)

  foreach(key IN LISTS keys)
    string(TOUPPER "${key}" upper)
    set(KESTRUM_VENDOR_${upper} "${value_${key}}" PARENT_SCOPE)
  endforeach()
  set(KESTRUM_VENDOR_INI "${file}" PARENT_SCOPE)
  set(KESTRUM_VENDOR_PRODUCT_VERSION "${major}.${minor}.${build}" PARENT_SCOPE)
  string(REPLACE " " "" file_name "${value_name}")
  set(KESTRUM_VENDOR_FILE_NAME "${file_name}" PARENT_SCOPE)
  string(UUID upgrade_code NAMESPACE a6c143e5-0dc2-426c-a7f9-98e3b327cffd NAME "upgrade:${value_id}"
         TYPE SHA1 UPPER)
  set(KESTRUM_VENDOR_UPGRADE_CODE "${upgrade_code}" PARENT_SCOPE)
endfunction()

# A text as a C++ list of character literals, for a fixed-length field that
# need not end with a NUL.
function(kestrum_vendor_field_bytes text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "'\\\\x\\1', " bytes "${hex}")
  string(STRIP "${bytes}" bytes)
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# Writes OUTPUT, the source that defines kVendorConfiguration for the vendor
# of DIR. It is rewritten only when its text changes, so only a new vendor
# compiles it again.
function(kestrum_vendor_source dir output)
  kestrum_read_vendor("${dir}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRUM_VENDOR_INI}")
  kestrum_vendor_field_bytes("${KESTRUM_VENDOR_NAME}" NAME_BYTES)
  kestrum_vendor_field_bytes("${KESTRUM_VENDOR_ID}" ID_BYTES)
  kestrum_vendor_field_bytes("${KESTRUM_VENDOR_PASSWORD}" PASSWORD_BYTES)
  configure_file("${CMAKE_SOURCE_DIR}/cmake/vendor_configuration.cpp.in" "${output}" @ONLY)
endfunction()

# Writes DIRECTORY/agent.wxs, the installer of the vendor of DIR (wixl reads
# it; ./run package fills in the signed program), and DIRECTORY/msi_name.txt,
# the package's file name.
function(kestrum_vendor_installer dir directory)
  kestrum_read_vendor("${dir}")
  set(NAME_XML "${KESTRUM_VENDOR_NAME}")
  string(REPLACE "&" "&amp;" NAME_XML "${NAME_XML}")
  string(REPLACE "'" "&apos;" NAME_XML "${NAME_XML}")
  string(UUID PROGRAM_GUID NAMESPACE a6c143e5-0dc2-426c-a7f9-98e3b327cffd NAME "program:${KESTRUM_VENDOR_ID}"
         TYPE SHA1 UPPER)
  string(UUID SETTINGS_GUID NAMESPACE a6c143e5-0dc2-426c-a7f9-98e3b327cffd NAME "settings:${KESTRUM_VENDOR_ID}"
         TYPE SHA1 UPPER)
  configure_file("${CMAKE_SOURCE_DIR}/packaging/agent.wxs.in" "${directory}/agent.wxs" @ONLY)
  file(WRITE "${directory}/msi_name.txt" "${KESTRUM_VENDOR_FILE_NAME}-Agent-${KESTRUM_VENDOR_VERSION}.msi")
endfunction()

# cmake -DVENDOR_DIR=DIR -P vendor.cmake checks DIR/vendor.ini before a build
# is pointed at it (./run package), and names its package.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kestrum_read_vendor("${VENDOR_DIR}")
  message("${KESTRUM_VENDOR_FILE_NAME}-Agent-${KESTRUM_VENDOR_VERSION}.msi")
endif()
