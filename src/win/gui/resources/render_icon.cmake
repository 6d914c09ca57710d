# Renders one icon group to a .ico file:
#   cmake -DGROUP=<id> -DOUT=<file.ico> -DWORK_DIR=<dir>
#         [-DRSVG_CONVERT=<path>] [-DICOTOOL=<path>] -P render_icon.cmake
# Every size is rendered from SVG as 32-bit RGBA; the 256 px image goes into
# the .ico as PNG, the others as 32-bit bitmaps (what Windows 7 reads best).
# With -DLIST=1 it prints "<id> <name>" for every group instead.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/icons.cmake)

if(LIST)
  foreach(entry IN LISTS ORVANE_ICON_GROUPS)
    orvane_icon_entry("${entry}" icon)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${icon_ID} ${icon_NAME}")
  endforeach()
  return()
endif()

foreach(var GROUP OUT WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render_icon.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT RSVG_CONVERT)
  set(RSVG_CONVERT rsvg-convert)
endif()
if(NOT ICOTOOL)
  set(ICOTOOL icotool)
endif()

set(found "")
foreach(entry IN LISTS ORVANE_ICON_GROUPS)
  orvane_icon_entry("${entry}" icon)
  if(icon_ID STREQUAL GROUP)
    set(found 1)
    break()
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "render_icon.cmake: no icon group ${GROUP}")
endif()

set(icons_dir ${CMAKE_CURRENT_LIST_DIR}/icons)
set(style_args "")
if(NOT icon_THEME STREQUAL "-")
  set(style_args --stylesheet ${icons_dir}/${icon_THEME}.css)
endif()

file(MAKE_DIRECTORY ${WORK_DIR})
set(bitmaps "")
set(raw "")
foreach(size IN LISTS ORVANE_ICON_SIZES)
  if(size EQUAL 16)
    set(svg ${icons_dir}/${icon_PICTURE}-16.svg)
  else()
    set(svg ${icons_dir}/${icon_PICTURE}.svg)
  endif()
  set(png ${WORK_DIR}/${icon_NAME}-${size}.png)
  execute_process(
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} ${style_args}
            --format png --output ${png} ${svg}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "render_icon.cmake: ${RSVG_CONVERT} failed on ${svg} at ${size} px: ${rc}")
  endif()
  if(size EQUAL 256)
    list(APPEND raw --raw=${png})
  else()
    list(APPEND bitmaps ${png})
  endif()
endforeach()

execute_process(
  COMMAND ${ICOTOOL} --create --bit-depth=32 --output=${OUT} ${bitmaps} ${raw}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render_icon.cmake: ${ICOTOOL} failed for ${OUT}: ${rc}")
endif()
