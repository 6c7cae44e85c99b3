# vendor.ini as the build reads it: every case is a vendor.ini text and what
# configuring with it prints, the values read or the error that stops it.
#   cmake -P vendor_ini_test.cmake                     runs the cases
#   cmake -DVENDOR_DIR=DIR -P vendor_ini_test.cmake    reads one directory
cmake_minimum_required(VERSION 3.16)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
include("${root}/cmake/vendor.cmake")

if(DEFINED VENDOR_DIR)
  kestrum_read_vendor("${VENDOR_DIR}")
  kestrum_vendor_field_bytes("${KESTRUM_VENDOR_ID}" id_bytes)
  message("read: [${KESTRUM_VENDOR_NAME}] [${KESTRUM_VENDOR_ID}] [${KESTRUM_VENDOR_PASSWORD}] "
          "[${KESTRUM_VENDOR_STORE}] [${KESTRUM_VENDOR_FILES1}] [${KESTRUM_VENDOR_FILES2}] "
          "[${KESTRUM_VENDOR_VERSION}] product [${KESTRUM_VENDOR_PRODUCT_VERSION}] "
          "file [${KESTRUM_VENDOR_FILE_NAME}] id bytes [${id_bytes}]")
  return()
endif()

set(work "${CMAKE_CURRENT_BINARY_DIR}/vendor_ini_test")
file(REMOVE_RECURSE "${work}")
set(good "name=Calder Simulation Studios
id=calder
password=Rt5kW2pq
store=store.kestrum.com
files1=files1.kestrum.com
files2=files2.kestrum.com:8080
version=2.0.2.9
")

# Writes TEXT as a vendor.ini (or nothing when TEXT is "<none>"), reads it and
# checks that the output matches EXPECTED and that the read failed or not.
function(check name text expected should_fail)
  set(dir "${work}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  if(NOT text STREQUAL "<none>")
    file(WRITE "${dir}/vendor.ini" "${text}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DVENDOR_DIR=${dir} -P "${CMAKE_CURRENT_LIST_FILE}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  set_property(GLOBAL APPEND PROPERTY vendor_ini_cases ${name})
  if(result EQUAL 0)
    set(failed_read NO)
  else()
    set(failed_read YES)
  endif()
  if(NOT failed_read STREQUAL should_fail OR NOT out MATCHES "${expected}")
    string(SUBSTRING "${out}" 0 400 out)
    message("FAILED ${name}: expected failure ${should_fail} matching \"${expected}\", got (${result}) ${out}")
    set_property(GLOBAL APPEND PROPERTY vendor_ini_failures ${name})
  endif()
endfunction()

function(good_with name from to expected)
  string(REPLACE "${from}" "${to}" text "${good}")
  check(${name} "${text}" "${expected}" NO)
endfunction()
function(bad_with name from to expected)
  string(REPLACE "${from}" "${to}" text "${good}")
  check(${name} "${text}" "${expected}" YES)
endfunction()

# What a good file gives; the product version is the first three numbers.
check(good "${good}"
  "read: \\[Calder Simulation Studios\\] \\[calder\\] \\[Rt5kW2pq\\] \\[store.kestrum.com\\] \\[files1.kestrum.com\\] \\[files2.kestrum.com:8080\\] \\[2.0.2.9\\] product \\[2.0.2\\] file \\[CalderSimulationStudios\\] id bytes \\['\\\\x63', '\\\\x61', '\\\\x6c', '\\\\x64', '\\\\x65', '\\\\x72',\\]"
  NO)
# Comments, blank lines, CR LF and blanks around key and value are allowed.
check(layout "# vendor; a comment\r\n  # another\r\n\r\n name = Calder Simulation Studios \r\nid=calder\r\npassword=Rt5kW2pq\r\nstore=s.example\r\nfiles1=f1.example\r\nfiles2=f2.example\r\nversion=10.20.300.4000\r\n"
  "read: \\[Calder Simulation Studios\\] \\[calder\\].*\\[10.20.300.4000\\] product \\[10.20.300\\]" NO)
# The widths: a name of 34 bytes and a password of 8 fill their fields.
good_with(name_34 "Calder Simulation Studios" "Ferncastle Rail & Harbour Workshop" "\\[Ferncastle Rail & Harbour Workshop\\]")
bad_with(name_35 "Calder Simulation Studios" "Ferncastle Rail & Harbour Workshops" "\"name\" is 35 bytes long, at most 34")
bad_with(id_5 "id=calder" "id=calde" "\"id\" is 5 characters long, its field holds exactly 6")
bad_with(id_7 "id=calder" "id=calder1" "\"id\" is 7 characters long")
good_with(password_8 "Rt5kW2pq" "Rt5k-2.q" "\\[Rt5k-2.q\\]")
bad_with(password_9 "Rt5kW2pq" "Rt5kW2pq9" "\"password\" is 9 bytes long, at most 8")
# Missing, empty, unknown, repeated or shapeless lines.
check(no_file "<none>" "vendor.ini: no such file" YES)
bad_with(missing "files2=files2.kestrum.com:8080\n" "" "\"files2\" is missing")
bad_with(empty "password=Rt5kW2pq" "password=" "\"password\" is empty")
bad_with(unknown "id=calder" "id=calder\nchannel=1" "line 3: unknown key \"channel\"")
bad_with(twice "id=calder" "id=calder\nid=calder" "line 3: \"id\" is given twice")
bad_with(no_equals "id=calder" "id=calder\nid calder" "line 3: \"id calder\" is not key=value")
bad_with(semicolon "Rt5kW2pq" "Rt5k;2pq" "\";\" is not allowed")
# Values that would break a request body, a file name or an address.
bad_with(id_ampersand "id=calder" "id=cal&er" "\"id\" may hold only letters, digits")
bad_with(password_ampersand "Rt5kW2pq" "Rt5k&v=1" "\"password\" may hold only letters")
bad_with(password_blank "Rt5kW2pq" "Rt5k W2p" "\"password\" may hold only letters")
bad_with(name_slash "Calder Simulation Studios" "Calder/Simulation" "\"name\" must be printable ASCII")
bad_with(name_tab "Calder Simulation Studios" "Calder\tSimulation" "\"name\" must be printable ASCII")
bad_with(name_dot "Calder Simulation Studios" "Calder Inc." "must not end with a dot")
bad_with(store_port "store=store.kestrum.com" "store=store.kestrum.com:443" "\"store\" must be a host name")
bad_with(store_scheme "store=store.kestrum.com" "store=https://store.kestrum.com" "\"store\" must be a host name")
bad_with(files_port_0 "files2.kestrum.com:8080" "files2.kestrum.com:0" "\"files2\" must be host\\[:port\\]")
bad_with(files_port_high "files2.kestrum.com:8080" "files2.kestrum.com:65536" "\"files2\" must be host\\[:port\\]")
bad_with(files_port_text "files1=files1.kestrum.com" "files1=files1.kestrum.com:http" "\"files1\" must be host")
# Versions: four numbers within Windows Installer's limits.
bad_with(version_three "2.0.2.9" "2.0.2" "\"version\" must be four numbers")
bad_with(version_text "2.0.2.9" "2.0.2.9b" "\"version\" must be four numbers")
bad_with(version_zero "2.0.2.9" "2.00.2.9" "without leading zeros")
bad_with(version_major "2.0.2.9" "256.0.2.9" "at most 255, 255, 65535 and 65535")
bad_with(version_build "2.0.2.9" "2.0.65536.9" "at most 255, 255, 65535 and 65535")
good_with(version_limits "2.0.2.9" "255.255.65535.65535" "product \\[255.255.65535\\]")

get_property(cases GLOBAL PROPERTY vendor_ini_cases)
get_property(failures GLOBAL PROPERTY vendor_ini_failures)
list(LENGTH cases count)
if(failures)
  message(FATAL_ERROR "vendor.ini cases failed: ${failures}")
endif()
message("${count} vendor.ini cases passed")
