# The agent's folders are its layers, from the ground up. Each layer may
# include its own headers and those of the layers it builds on, no others.
set(KESTRUM_LAYERS base net account catalog product cart download notices app)
set(KESTRUM_BUILDS_ON_base "")
set(KESTRUM_BUILDS_ON_net base)
set(KESTRUM_BUILDS_ON_account base net)
set(KESTRUM_BUILDS_ON_catalog base net account)
set(KESTRUM_BUILDS_ON_product base net account catalog)
# cart, download and notices stand side by side and do not know each other.
set(KESTRUM_BUILDS_ON_cart base net account catalog product)
set(KESTRUM_BUILDS_ON_download base net account catalog product)
set(KESTRUM_BUILDS_ON_notices base net account catalog product)
set(KESTRUM_BUILDS_ON_app base net account catalog product cart download notices)

# Window-free sources of each layer: they build for Windows and natively
# (sanitized tests, fuzzers, benchmarks).
set(KESTRUM_PORTABLE_base base/message_box_rules.cpp)
set(KESTRUM_PORTABLE_net net/reply_text.cpp net/store_address.cpp)
set(KESTRUM_PORTABLE_account
  account/account_form.cpp
  account/credential_cipher.cpp
  account/purchase_records.cpp)
set(KESTRUM_PORTABLE_catalog
  catalog/catalog_records.cpp
  catalog/money_text.cpp
  catalog/product_list_plan.cpp)
set(KESTRUM_PORTABLE_product product/picture_bytes.cpp product/selected_product.cpp)
set(KESTRUM_PORTABLE_cart cart/cart_rules.cpp cart/checkout_rules.cpp cart/coupon_rules.cpp)
set(KESTRUM_PORTABLE_download
  download/download_files.cpp
  download/download_status.cpp
  download/file_link_rules.cpp)
set(KESTRUM_PORTABLE_notices notices/notification_reply.cpp)
set(KESTRUM_PORTABLE_app "")

set(KESTRUM_PORTABLE_SOURCES "")
foreach(layer IN LISTS KESTRUM_LAYERS)
  foreach(source IN LISTS KESTRUM_PORTABLE_${layer})
    list(APPEND KESTRUM_PORTABLE_SOURCES ${CMAKE_SOURCE_DIR}/src/${source})
  endforeach()
endforeach()

# The vendor the program is built for: a directory holding vendor.ini (its
# name, id, password, servers and version; see README, "Shipping the
# agent"). The environment can still override the servers at start.
set(KESTRUM_VENDOR_DIR "${CMAKE_SOURCE_DIR}/vendors/calder" CACHE PATH
  "Vendor directory (holding vendor.ini) that the program is built for")

# The window-free sources as one native library with the flags of one kind
# of host target; each kind builds them once.
function(kestrum_portable_library name)
  cmake_parse_arguments(ARG "" "" "COMPILE_OPTIONS;LINK_OPTIONS" ${ARGN})
  add_library(${name} STATIC ${KESTRUM_PORTABLE_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  target_compile_options(${name} PUBLIC ${ARG_COMPILE_OPTIONS})
  target_link_options(${name} PUBLIC ${ARG_LINK_OPTIONS})
endfunction()
