# How the build keeps the layers apart.
#
# Every library publishes the source root as its include folder (headers are included as
# "trawlix/engine/...", "testing/..."), so a target sees headers only through what it links.
# The core libraries link Qt Core and Network only, so <QWidget> is not on their include path.
# Qt's own include root is, though (every Qt module's headers also sit under it as
# <QtWidgets/...>), so wst_forbid_widgets() puts a folder in front of it in which every Qt Widgets
# header name is a header that stops the build.
# scripts/check-layers.sh checks the same rule, and the headers of the shell and the reports, by
# reading the includes.

set(WST_NO_WIDGETS_DIR ${CMAKE_BINARY_DIR}/no-widgets)

# Makes the folder of stopping headers once Qt is found (one file per public Qt Widgets header).
function(wst_make_no_widgets_folder)
  get_target_property(dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  set(widgets_dir "")
  foreach(dir ${dirs})
    if(dir MATCHES "/QtWidgets$")
      set(widgets_dir ${dir})
    endif()
  endforeach()
  if(NOT widgets_dir)
    message(FATAL_ERROR "Qt Widgets headers not found: cannot fence the core libraries off them")
  endif()
  file(GLOB headers RELATIVE ${widgets_dir} ${widgets_dir}/*)
  foreach(name ${headers})
    if(IS_DIRECTORY ${widgets_dir}/${name})
      continue()
    endif()
    set(file ${WST_NO_WIDGETS_DIR}/QtWidgets/${name})
    if(NOT EXISTS ${file})
      file(WRITE ${file}
        "#error \"QtWidgets/${name}: a core library does not use Qt Widgets (see docs/ARCHITECTURE.md)\"\n")
    endif()
  endforeach()
endfunction()

# wst_forbid_widgets(<targets...>): the targets' own sources cannot include Qt Widgets headers.
# For the core libraries and their test programs; targets that do not exist are passed over.
function(wst_forbid_widgets)
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_include_directories(${target} BEFORE PRIVATE ${WST_NO_WIDGETS_DIR})
    endif()
  endforeach()
endfunction()
