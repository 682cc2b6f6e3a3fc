# The free TrueType families Debian ships, copied beside a program under the
# family names the canvas opens ("<Family>.ttf"). A family without a free
# TrueType file (Amble, Cantarell, Corbel, Lora, Montserrat) gets no file:
# the font-path resolver gives it OpenSans. Candidate files follow the family
# name, all split by "|" (a ";" would split the list entry itself).
set(RAVOLIN_FONT_FAMILIES
  "NotoSans|noto/NotoSans-Regular.ttf"
  "NotoSerif|noto/NotoSerif-Regular.ttf"
  "OpenSans|open-sans/OpenSans-Regular.ttf"
  "Roboto|roboto/unhinted/RobotoTTF/Roboto-Regular.ttf|roboto/unhinted/Roboto-Regular.ttf"
  "RobotoCondensed|roboto/unhinted/RobotoCondensed-Regular.ttf|roboto/unhinted/RobotoTTF/RobotoCondensed-Regular.ttf")

set(RAVOLIN_FONT_FILES "")
foreach(entry IN LISTS RAVOLIN_FONT_FAMILIES)
  string(REPLACE "|" ";" parts "${entry}")
  list(POP_FRONT parts family)
  set(found "")
  foreach(candidate IN LISTS parts)
    if(NOT found AND EXISTS "/usr/share/fonts/truetype/${candidate}")
      set(found "/usr/share/fonts/truetype/${candidate}")
    endif()
  endforeach()
  if(found)
    list(APPEND RAVOLIN_FONT_FILES "${found}|${family}.ttf")
  else()
    message(STATUS "Font family ${family}: no TrueType file installed; OpenSans stands in")
  endif()
endforeach()

# ravolin_ship_fonts(<target>): copies the font files into the target's folder
# after every build of it.
function(ravolin_ship_fonts target)
  foreach(entry IN LISTS RAVOLIN_FONT_FILES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 source)
    list(GET parts 1 name)
    # Programs of one folder link at once: each copies under a name of its
    # own and renames, so no copy ever writes into another's file.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "$<TARGET_FILE_DIR:${target}>/${name}.${target}.part"
      COMMAND ${CMAKE_COMMAND} -E rename "$<TARGET_FILE_DIR:${target}>/${name}.${target}.part"
              "$<TARGET_FILE_DIR:${target}>/${name}"
      VERBATIM)
  endforeach()
endfunction()
