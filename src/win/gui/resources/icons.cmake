# The icon groups of orvane-ipn.exe and how each is drawn. Shared by the build
# (CMakeLists.txt) and by render_icon.cmake, which scripts/icon-sheet also runs.
#
# Each entry: "<group id>:<name>:<picture>:<theme>".
#   picture  icons/<picture>-16.svg draws the 16 px image (pixel-aligned on a
#            16-unit grid); icons/<picture>.svg draws every larger size on a
#            32-unit grid.
#   theme    icons/<theme>.css colours the picture: dark (a dark picture for a
#            light taskbar), light (a light picture for a dark taskbar) or
#            fallback (theme unknown: reads on both); "-" keeps the SVG's own
#            colours.
# Names and ids match orvane-ipn.rc.in and src/win/resources/resource_ids.h.
set(ORVANE_ICON_GROUPS
  "1:program:program:-"
  "2:up-dark:up:dark"
  "3:working-dark:working:dark"
  "4:down-dark:down:dark"
  "5:up-light:up:light"
  "6:working-light:working:light"
  "7:down-light:down:light"
  "8:up-fallback:up:fallback"
  "9:working-fallback:working:fallback"
  "10:down-fallback:down:fallback"
  "11:tunnel-dark:tunnel:dark"
  "12:tunnel-error-dark:tunnel-error:dark"
  "13:tunnel-light:tunnel:light"
  "14:tunnel-error-light:tunnel-error:light"
  "15:tunnel-fallback:tunnel:fallback"
  "16:tunnel-error-fallback:tunnel-error:fallback")

# Every .ico holds these sizes; the largest is stored PNG-compressed.
set(ORVANE_ICON_SIZES 16 32 48 64 128 256)

# Splits one entry of ORVANE_ICON_GROUPS into <prefix>_ID, _NAME, _PICTURE, _THEME.
function(orvane_icon_entry entry prefix)
  string(REPLACE ":" ";" fields "${entry}")
  list(GET fields 0 id)
  list(GET fields 1 name)
  list(GET fields 2 picture)
  list(GET fields 3 theme)
  set(${prefix}_ID ${id} PARENT_SCOPE)
  set(${prefix}_NAME ${name} PARENT_SCOPE)
  set(${prefix}_PICTURE ${picture} PARENT_SCOPE)
  set(${prefix}_THEME ${theme} PARENT_SCOPE)
endfunction()
